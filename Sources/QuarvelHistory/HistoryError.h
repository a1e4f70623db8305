#pragma once

#include <string_view>

namespace quarvel {

// Failures of the reading history. The values are the platform's file error
// codes, which the history screens show as one message.
enum class HistoryError {
  fileReadCorruptFile = 259,       // the history file is not one we accept
  fileWriteUnknown = 512,          // any failure of the file store
  fileWriteInvalidFileName = 514,  // an entry refused before the file is touched
  coderReadCorrupt = 4864,         // the file's JSON does not decode into entries
};

std::string_view toString(HistoryError error);

}  // namespace quarvel
