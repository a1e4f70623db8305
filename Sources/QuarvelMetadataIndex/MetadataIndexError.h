#pragma once

#include <optional>
#include <string_view>

namespace quarvel {

// The one error of every index operation. It carries no text: callers turn
// it into their own words.
enum class MetadataIndexError {
  notInitialized,  // the index folder (or a parent) is missing and may not be made
  unavailable,     // a system call failed, or an analysis did not finish
  unsafeStorage,   // the folder or a file is not private, local, single and link-free
  busy,            // another holder has the index lock in a conflicting mode
  corrupt,         // the index file cannot be trusted, opened or decoded
  keyUnavailable,  // the key store did not hand out a 32-byte key
  capacity,        // a size or count limit would be exceeded
  invalidQuery,    // an argument is out of range, unsafe, or names nothing stored
};

// The case's name, as written above.
const char* toString(MetadataIndexError error);

}  // namespace quarvel
