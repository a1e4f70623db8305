#pragma once

#include <string_view>

namespace quarvel {

// Why a tree no longer holds what its manifest entries describe, where the
// item itself is found and readable. Every other refusal of the checks is a
// BackupError. No text: each screen turns a case into its own message.
enum class BackupVerificationFailure {
  sizeOrType,       // not the recorded kind, or a file of another size
  digest,           // a file's contents differ
  attributes,       // the extended attributes differ
  metadataChanged,  // the item changed while it was read
};

// The case's name, for test output and diagnostics; never shown to the user.
std::string_view toString(BackupVerificationFailure failure);

}  // namespace quarvel
