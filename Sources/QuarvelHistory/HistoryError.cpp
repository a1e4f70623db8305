/*
 * Gives each history error its enumerator's name as text; a value outside the enumeration,
 * possible through a cast, reads as fileWriteUnknown.
 */
#include "QuarvelHistory/HistoryError.h"

namespace quarvel {

std::string_view toString(HistoryError error) {
  switch (error) {
    case HistoryError::fileReadCorruptFile: return "fileReadCorruptFile";
    case HistoryError::fileWriteUnknown: return "fileWriteUnknown";
    case HistoryError::fileWriteInvalidFileName: return "fileWriteInvalidFileName";
    case HistoryError::coderReadCorrupt: return "coderReadCorrupt";
  }
  return "fileWriteUnknown";
}

}  // namespace quarvel
