/*
 * Checks the code that filters and reorders an already built list of file candidates for display,
 * along with the text forms of the filter and order choices. Most tests fill a report by hand,
 * pass it through a presentation made of one filter and one order, and compare the resulting
 * paths. One test takes its report from the diagnostic's evaluation instead, tying the two sort
 * orders together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuarvelCore/FileCandidatePresentation.h"
#include "QuarvelCore/FileCandidatesDiagnostic.h"

namespace quarvel {
namespace {

std::vector<std::string> paths(const std::vector<FileCandidate>& candidates) {
  std::vector<std::string> result;
  for (const auto& candidate : candidates) result.push_back(candidate.relativePath);
  return result;
}

FileCandidatesReport reportWith(std::vector<FileCandidate> candidates) {
  FileCandidatesReport report;
  report.candidates = std::move(candidates);
  return report;
}

TEST(CandidateChoices, RawValuesIdentifiersAndTitleKeys) {
  std::vector<std::string> filters, filterKeys, orders, orderKeys;
  for (auto filter : allCandidateFilters) {
    filters.emplace_back(toString(filter));
    filterKeys.push_back(titleKey(filter));
    // The parser returns an optional, so an unrecognised identifier would compare unequal here
    // instead of passing by accident.
    EXPECT_EQ(candidateFilterFromString(toString(filter)), filter);
  }
  for (auto order : allCandidateOrders) {
    orders.emplace_back(toString(order));
    orderKeys.push_back(titleKey(order));
    EXPECT_EQ(candidateOrderFromString(toString(order)), order);
  }
  EXPECT_EQ(filters, (std::vector<std::string>{"all", "large", "oldModification"}));
  EXPECT_EQ(filterKeys,
            (std::vector<std::string>{"candidates.filter.all", "candidates.filter.large",
                                      "candidates.filter.oldModification"}));
  EXPECT_EQ(orders, (std::vector<std::string>{"size", "age"}));
  EXPECT_EQ(orderKeys, (std::vector<std::string>{"candidates.order.size", "candidates.order.age"}));
  // Parsing is an exact match: a different capital or a shortened form of "oldModification" gives
  // no value, not a nearest guess.
  EXPECT_FALSE(candidateFilterFromString("Large"));
  EXPECT_FALSE(candidateFilterFromString("old"));
  EXPECT_FALSE(candidateOrderFromString("Size"));
}

TEST(FileCandidatePresentation, FiltersByReasonAndSortsWithPathThenReportOrder) {
  // Two "dup" entries equal in every key keep their report order (marked by size in
  // the age order and by age in the size order).
  const auto report = reportWith({
      {"b-old", 10, 400, {"oldModification"}},
      {"both", 200'000'000, 400, {"large", "oldModification"}},
      {"a-old", 20, 400, {"oldModification"}},
      {"big", 300'000'000, 3, {"large"}},
      {"dup", 150'000'000, 500, {"large", "oldModification"}},
      {"dup", 150'000'000, 500, {"large", "oldModification"}},
  });
  struct Case {
    CandidateFilter filter;
    CandidateOrder order;
    std::vector<std::string> expected;
  };
  // By size the list runs 300,000,000, 200,000,000, 150,000,000 twice, 20, 10. By age it runs 500
  // twice, then 400 three times, then 3. "both" carries two reasons, so it must appear under
  // either filter.
  const Case cases[] = {
      {CandidateFilter::all, CandidateOrder::size, {"big", "both", "dup", "dup", "a-old", "b-old"}},
      {CandidateFilter::large, CandidateOrder::size, {"big", "both", "dup", "dup"}},
      // 400 days three times: the smaller path first, whatever the size.
      {CandidateFilter::oldModification,
       CandidateOrder::age,
       {"dup", "dup", "a-old", "b-old", "both"}},
      {CandidateFilter::all, CandidateOrder::age, {"dup", "dup", "a-old", "b-old", "both", "big"}},
  };
  for (const auto& c : cases) {
    const auto result = FileCandidatePresentation{c.filter, c.order}.candidates(report);
    EXPECT_EQ(paths(result), c.expected) << toString(c.filter) << " " << toString(c.order);
  }
  EXPECT_EQ(report.candidates.size(), 6u);  // the report is left alone

  // The single candidate has no "large" reason, so filtering leaves nothing; the result is an
  // empty list, not a fallback to the unfiltered one.
  const auto onlyOld = reportWith({{"x", 1, 200, {"oldModification"}}});
  const FileCandidatePresentation largeFirst{CandidateFilter::large, CandidateOrder::size};
  EXPECT_TRUE(largeFirst.candidates(onlyOld).empty());
}

TEST(FileCandidatePresentation, SizeOrderKeepsTheReadingsOwnOrder) {
  using namespace std::chrono_literals;
  const auto now = std::chrono::system_clock::time_point(1'700'000'000s);
  FileScanSnapshot snapshot;
  for (const char* path : {"b", "a", "\u00e9", "e\u0301x", "c/d"}) {
    snapshot.files.push_back({path, 104'857'600, now - 1h});
    snapshot.files.push_back({std::string(path) + "-old", 5, now - 365 * 24h});
  }
  const auto report = FileCandidatesDiagnostic::evaluate(snapshot, now);
  const auto result =
      FileCandidatePresentation{CandidateFilter::all, CandidateOrder::size}.candidates(report);
  // Ten candidates stay below the evaluation's limit of twenty, so nothing is cut and whole lists
  // can be compared. The test breaks if the path comparison changes on one side alone.
  EXPECT_EQ(result, report.candidates);
}

TEST(FileCandidatePresentation, EmptyReportGivesEmptyListForEveryChoice) {
  for (auto filter : allCandidateFilters) {
    for (auto order : allCandidateOrders) {
      const FileCandidatePresentation presentation{filter, order};
      EXPECT_TRUE(presentation.candidates(FileCandidatesReport{}).empty());
    }
  }
}

}  // namespace
}  // namespace quarvel
