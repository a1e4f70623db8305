#include "QuarvelBackup/ExpiredBackup.h"

namespace quarvel {

std::int64_t ExpiredBackup::bytes() const {
  std::int64_t total = 0;
  for (const BackupEntry& entry : manifest.entries) {
    if (entry.kind == "file") total += entry.bytes;
  }
  return total;
}

}  // namespace quarvel
