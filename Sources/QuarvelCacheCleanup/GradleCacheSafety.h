#pragma once

#include <expected>
#include <string_view>

#include "QuarvelTrash/CacheCleanupError.h"
#include "QuarvelTrash/TrashReviewItem.h"

namespace quarvel {

// The content rule of a Gradle cache folder: the path rule admits the folder,
// this one admits only what Gradle itself puts there.
class GradleCacheSafety {
 public:
  GradleCacheSafety() = delete;

  // `protected_` unless every entry below the item is a regular file directly
  // inside it with a name Gradle gives: content hashes and the cache's own
  // files in "build-cache-1"; the version's jars (the version being the
  // parent folder's name) in "generated-gradle-jars".
  static std::expected<void, CacheCleanupError> validate(const TrashReviewItem& item,
                                                         std::string_view cachePath);
};

}  // namespace quarvel
