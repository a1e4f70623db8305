#pragma once

#include <string_view>

namespace quarvel {

// Why the disk summary could not be read. The Docker page never shows these:
// they only leave the summary out of the reading.
enum class DockerProbeError {
  noSuchFile,    // the tool is not an executable file, or nothing is at the socket
  readUnknown,   // stopped for time or output size, a status other than 0, or not started
  readTooLarge,  // more output than the limit after a clean exit
  invalid,       // a negative count in a row
  decode,        // a line that is not a well-formed row
};

std::string_view toString(DockerProbeError error);

}  // namespace quarvel
