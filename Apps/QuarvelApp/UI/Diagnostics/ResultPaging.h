#pragma once

#include <cstddef>

namespace quarvel {

// Both lists of the diagnostics page show 50 rows at a time.
inline constexpr std::size_t diagnosticsPageSize = 50;

// The page bar of the candidate list. The stored index may lie beyond the last
// page (the list shrank under a new filter); the bar draws the last page then
// and never writes the clamped index back.
struct CandidatePaging {
  std::size_t pageCount = 1;  // at least 1, also for an empty list
  std::size_t shownPage = 0;
  std::size_t first = 0;  // index of the first row of the shown page
  std::size_t count = 0;  // rows on the shown page
  bool previousEnabled = false;
  bool nextEnabled = false;
  std::size_t previousPage = 0;  // what "Previous" stores
  std::size_t nextPage = 0;      // what "Next" stores
  bool operator==(const CandidatePaging&) const = default;

  static CandidatePaging of(std::size_t visibleCount, std::size_t storedPage);
};

// The page row of the files directly in an explored folder. Unlike the
// candidate bar it labels and steps from the stored index; only the rows
// shown are clamped to the last page.
struct DirectFilePaging {
  bool rowShown = false;  // only past one page of files
  std::size_t pageCount = 0;
  std::size_t labelPage = 1;  // stored index + 1
  std::size_t first = 0;
  std::size_t count = 0;
  bool previousEnabled = false;
  bool nextEnabled = false;
  std::size_t previousPage = 0;
  std::size_t nextPage = 0;
  bool operator==(const DirectFilePaging&) const = default;

  static DirectFilePaging of(std::size_t fileCount, std::size_t storedPage, bool busy);
};

}  // namespace quarvel
