#pragma once

#include <ostream>

#include "QuarvelBackup/BackupError.h"

namespace quarvel {

// Shows failures by case name in test output.
inline void PrintTo(BackupError error, std::ostream* out) {
  *out << toString(error);
}

}  // namespace quarvel
