#pragma once

#include <QString>

#include "QuarvelCacheCleanup/CacheCleanupBlock.h"
#include "QuarvelCacheCleanup/CacheCleanupPlan.h"
#include "QuarvelStorageAreas/StorageAreaRow.h"
#include "QuarvelTrash/CacheCleanupError.h"
#include "UI/Shell/CleaningCategory.h"

// The texts of the clean-up screens that depend on what was read.
namespace quarvel::cleanup_texts {

// The English or the Spanish text of a pair.
inline QString pick(bool english, const char* en, const char* es) {
  return QString::fromUtf8(english ? en : es);
}

// What a person calls a cache plan: by its provider and the measured
// folder's name; a browser's also names its profile.
QString title(const CacheCleanupPlan& plan, bool english);

// Why nothing could be moved, in the words of the category's screen.
QString blockReason(CacheCleanupError reason, CleaningCategory category, bool english);

// Why a row of a reviewed batch is blocked, as the review sheet says it.
QString reviewReason(CacheCleanupError reason, bool english);

// A block's reason on a screen: a staging folder left by an interrupted
// move is named by its path; every other reason as `blockReason` gives it.
QString blockReason(const CacheCleanupBlock& block, CleaningCategory category, bool english);
QString reviewReason(const CacheCleanupBlock& block, bool english);

// "owner · name", with the Spanish name of the user's caches.
QString rowHeading(const StorageAreaRow& row, bool english);

}  // namespace quarvel::cleanup_texts
