/*
 * Leaves the size to the manifest, so no second total is kept here.
 */
#include "QuarvelBackup/ExpiredBackup.h"

namespace quarvel {

std::int64_t ExpiredBackup::bytes() const {
  return manifest.fileBytes();
}

}  // namespace quarvel
