#pragma once

#include <string>
#include <vector>

#include "QuarvelEngine/FolderScanProgress.h"
#include "QuarvelLocalization/Localizer.h"

namespace quarvel {

// The texts of a large-folder exploration, live and after it ended.

// Status title of the progress section.
std::string explorationStatusTitle(const Localizer& localizer, const FolderScanProgress& progress,
                                   bool busy);
// "Visited: 812 · Candidates: 67 · Elapsed seconds: 8"
std::string progressSummary(const Localizer& localizer, const FolderScanProgress& progress);
// The four coverage counts, zeros included.
std::string coverageSummary(const Localizer& localizer, const FolderScanProgress& progress);
// Title and explanation of an exploration's result.
std::string folderResultTitle(const Localizer& localizer, const FolderScanProgress& progress);
std::string folderResultSummary(const Localizer& localizer, const FolderScanProgress& progress);
// The note under the files list, with the observed and the listed counts.
std::string directFilesNote(const Localizer& localizer, const FolderScanProgress& progress);

}  // namespace quarvel
