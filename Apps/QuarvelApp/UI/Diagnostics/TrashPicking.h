#pragma once

#include <QSet>
#include <QString>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelEngine/FolderScanProgress.h"
#include "QuarvelTrash/TrashAdvancedOptions.h"
#include "QuarvelTrash/TrashDemoScope.h"
#include "QuarvelTrash/TrashReviewFailure.h"
#include "QuarvelTrash/TrashReviewPlan.h"

namespace quarvel {

// Which entries of a finished exploration may be picked for a Trash review,
// and which picked names become the review's entries. Names are held as
// QString, so a name that is not valid UTF-8 could not come back whole:
// such an entry is never pickable.
struct TrashPicking {
  // Picking is open only after a walk that ended on its own, without
  // hitting the folder limit and without staging folders of an interrupted
  // operation, while nothing runs and nothing is being prepared.
  static bool canSelect(bool scopeExists, bool busy, bool preparing,
                        const std::optional<FolderScanProgress>& progress);

  static bool pickable(const std::string& name);
  static bool pickable(const FolderSize& folder);

  // The names on screen that may be picked: every subfolder with an
  // identity and every file of the shown page.
  static QSet<QString> shownNames(const std::optional<FolderScanProgress>& progress,
                                  std::size_t directFilePage, bool busy);

  struct Entries {
    std::vector<FolderSize> folders;   // in list order
    std::vector<ImmediateFile> files;  // in list order, every page
  };
  // The listed entries of the picked names; none when a picked name is no
  // longer listed.
  static std::optional<Entries> entries(const FolderScanProgress& progress,
                                        const QSet<QString>& selected);

  // The engine's review of the picked entries; a failure is named after
  // the scope's folder.
  static std::expected<TrashReviewPlan, TrashReviewFailure> review(
      const TrashDemoScope& scope, const FileIdentity& rootIdentity,
      const std::vector<FolderSize>& folders, const std::vector<ImmediateFile>& files,
      const TrashAdvancedOptions& options);
};

}  // namespace quarvel
