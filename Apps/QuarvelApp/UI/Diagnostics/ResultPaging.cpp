/*
 * Works out page bars from a row count and a stored page index, with no state of its own. Both
 * versions round the page count up and clamp the rows to the last page, so a stale index still
 * yields a valid range.
 */
#include "UI/Diagnostics/ResultPaging.h"

#include <algorithm>

namespace quarvel {

// With 120 rows and stored page 5 there are (120 + 49) / 50 = 3 pages; page 2 is shown, from row
// 100, with 20 rows.
CandidatePaging CandidatePaging::of(std::size_t visibleCount, std::size_t storedPage) {
  CandidatePaging paging;
  paging.pageCount =
      std::max<std::size_t>(1, (visibleCount + diagnosticsPageSize - 1) / diagnosticsPageSize);
  paging.shownPage = std::min(storedPage, paging.pageCount - 1);
  paging.first = std::min(paging.shownPage * diagnosticsPageSize, visibleCount);
  paging.count = std::min(diagnosticsPageSize, visibleCount - paging.first);
  paging.previousEnabled = paging.shownPage > 0;
  paging.nextEnabled = paging.shownPage + 1 < paging.pageCount;
  paging.previousPage = paging.shownPage > 0 ? paging.shownPage - 1 : 0;
  paging.nextPage = std::min(paging.shownPage + 1, paging.pageCount - 1);
  return paging;
}

DirectFilePaging DirectFilePaging::of(std::size_t fileCount, std::size_t storedPage, bool busy) {
  DirectFilePaging paging;
  paging.rowShown = fileCount > diagnosticsPageSize;
  paging.pageCount = (fileCount + diagnosticsPageSize - 1) / diagnosticsPageSize;
  paging.labelPage = storedPage + 1;
  // The empty case is split off because 0 - 1 would wrap around in an unsigned type.
  const std::size_t lastPage = fileCount == 0 ? 0 : (fileCount - 1) / diagnosticsPageSize;
  const std::size_t effective = std::min(storedPage, lastPage);
  paging.first = std::min(effective * diagnosticsPageSize, fileCount);
  paging.count = std::min(diagnosticsPageSize, fileCount - paging.first);
  paging.previousEnabled = !busy && storedPage > 0;
  paging.nextEnabled = !busy && (storedPage + 1) * diagnosticsPageSize < fileCount;
  paging.previousPage = storedPage > 0 ? storedPage - 1 : 0;
  paging.nextPage = storedPage + 1;
  return paging;
}

}  // namespace quarvel
