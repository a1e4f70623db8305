/*
 * Checks how a finished reading and a section become a state and four texts: title, summary, next
 * step and glossary. A cancelled walk is expected to win over truncation; after that an
 * unavailable status, too few samples, omitted entries or truncation gives incomplete, even beside
 * a warning, and the remaining cases are normal or attention according to the status. The section,
 * not the kind of result, picks the review, retry and glossary keys. The table compares texts
 * looked up by key in the same localizer, while the second test spells out the English wording.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "QuarvelDiagnostics/LocalDashboardService.h"
#include "QuarvelDiagnostics/ResultFixtures.h"
#include "QuarvelDiagnostics/ResultGuidance.h"
#include "QuarvelLocalization/Localizer.h"

namespace quarvel {
namespace {

using State = ResultGuidance::State;

using testing::english;

// The fixture it starts from has full coverage: three samples, nothing omitted and no truncation.
// The arguments replace those fields, so a case can lower one aspect of coverage at a time.
ProcessReport sampling(DiagnosticStatus status, std::int64_t samples, std::int64_t omitted,
                       bool truncated = false) {
  ProcessReport report = testing::processReport();
  report.status = status;
  report.sampleCount = samples;
  report.omittedReadCount = omitted;
  report.truncated = truncated;
  return report;
}

// The fixture has three omitted entries and is truncated, so it would count as incomplete by
// itself; both fields have to be overwritten to get a walk with full coverage. An empty cancelled
// flag is passed on as absent.
FileCandidatesReport walk(DiagnosticStatus status, std::int64_t omitted, bool truncated,
                          std::optional<bool> cancelled) {
  FileCandidatesReport report = testing::filesReport();
  report.status = status;
  report.omittedEntries = omitted;
  report.truncated = truncated;
  report.cancelled = cancelled;
  return report;
}

TEST(ResultGuidance, ReadsEachOutcomeAndAdvisesAfterTheSection) {
  struct Case {
    const char* name;
    DashboardResult result;
    // Kept apart from the result because the two can disagree: the last row gives a process result
    // the files section and expects the files texts.
    DiagnosticSection section;
    State state;
    const char* titleKey;
    const char* summaryKey;
    // Storage and memory have a separate review text for a warning, while processes keep the same
    // one whatever the status.
    const char* reviewKey;
    const char* retryKey;  // null: the next step is the review text alone
    const char* glossaryKey;
  };
  using enum DiagnosticStatus;
  // Neighbouring rows mark the borders. With status ok, two samples are incomplete and three are
  // normal. With a warning and three samples, one omitted read changes attention to incomplete and
  // selects guidance.partialWarning. For files, an absent cancelled flag reads the same as false,
  // and true wins even though the walk is also truncated. The refused reading is a system result,
  // yet under the files section it gets retry.files and not retry.other.
  const Case cases[] = {
      {"storage ok", DashboardResult::system(testing::storageReport(ok)),
       DiagnosticSection::storage, State::normal, "guidance.normal", "guidance.normal.summary",
       "storage.review", nullptr, "storage.glossary"},
      {"storage warning", DashboardResult::system(testing::storageReport(warning)),
       DiagnosticSection::storage, State::attention, "guidance.attention",
       "guidance.attention.summary", "storage.reviewWarning", nullptr, "storage.glossary"},
      {"storage unavailable", DashboardResult::system(testing::storageReport(unavailable)),
       DiagnosticSection::storage, State::incomplete, "guidance.incomplete", "guidance.partial",
       "storage.review", "retry.other", "storage.glossary"},
      {"memory warning", DashboardResult::system(testing::memoryReport(warning)),
       DiagnosticSection::memory, State::attention, "guidance.attention",
       "guidance.attention.summary", "memory.reviewWarning", nullptr, "memory.glossary"},
      {"memory unavailable", DashboardResult::system(testing::memoryReport(unavailable)),
       DiagnosticSection::memory, State::incomplete, "guidance.incomplete", "guidance.partial",
       "memory.review", "retry.other", "memory.glossary"},
      {"processes two samples", DashboardResult::processes(sampling(ok, 2, 0)),
       DiagnosticSection::processes, State::incomplete, "guidance.incomplete", "guidance.partial",
       "processes.review", "retry.other", "processes.glossary"},
      {"processes three samples", DashboardResult::processes(sampling(ok, 3, 0)),
       DiagnosticSection::processes, State::normal, "guidance.normal", "guidance.normal.summary",
       "processes.review", nullptr, "processes.glossary"},
      {"processes truncated", DashboardResult::processes(sampling(ok, 3, 0, true)),
       DiagnosticSection::processes, State::incomplete, "guidance.incomplete", "guidance.partial",
       "processes.review", "retry.other", "processes.glossary"},
      {"processes warning with an omitted read",
       DashboardResult::processes(sampling(warning, 3, 1)), DiagnosticSection::processes,
       State::incomplete, "guidance.incomplete", "guidance.partialWarning", "processes.review",
       "retry.other", "processes.glossary"},
      {"processes warning, full coverage", DashboardResult::processes(sampling(warning, 3, 0)),
       DiagnosticSection::processes, State::attention, "guidance.attention",
       "guidance.attention.summary", "processes.review", nullptr, "processes.glossary"},
      {"files cancelled and truncated", DashboardResult::files(walk(ok, 0, true, true)),
       DiagnosticSection::files, State::cancelled, "guidance.cancelled",
       "guidance.cancelled.summary", "files.review", "retry.files", "files.glossary"},
      {"files cancelled flag absent, full coverage",
       DashboardResult::files(walk(ok, 0, false, std::nullopt)), DiagnosticSection::files,
       State::normal, "guidance.normal", "guidance.normal.summary", "files.review", nullptr,
       "files.glossary"},
      {"files cancelled flag false", DashboardResult::files(walk(ok, 0, false, false)),
       DiagnosticSection::files, State::normal, "guidance.normal", "guidance.normal.summary",
       "files.review", nullptr, "files.glossary"},
      {"files with omitted entries", DashboardResult::files(walk(ok, 1, false, std::nullopt)),
       DiagnosticSection::files, State::incomplete, "guidance.incomplete", "guidance.partial",
       "files.review", "retry.files", "files.glossary"},
      {"refused files reading",
       DashboardResult::system(LocalDashboardService::refusedFilesReport()),
       DiagnosticSection::files, State::incomplete, "guidance.incomplete", "guidance.partial",
       "files.review", "retry.files", "files.glossary"},
      {"process result given the files section", DashboardResult::processes(sampling(ok, 2, 0)),
       DiagnosticSection::files, State::incomplete, "guidance.incomplete", "guidance.partial",
       "files.review", "retry.files", "files.glossary"},
  };
  for (const Case& entry : cases) {
    // Adds the row's name to any failure in this pass, since the checks below are shared by all
    // rows.
    SCOPED_TRACE(entry.name);
    const ResultGuidance guidance(entry.result, entry.section, english);
    EXPECT_EQ(guidance.state, entry.state);
    EXPECT_EQ(guidance.title, english.text(entry.titleKey));
    EXPECT_EQ(guidance.summary, english.text(entry.summaryKey));
    const std::string review = english.text(entry.reviewKey);
    // The review text is handed to the retry text as its argument, so a retry key gives one
    // combined sentence run; with a null key the review stands alone.
    EXPECT_EQ(guidance.nextStep, entry.retryKey ? english.text(entry.retryKey, {review}) : review);
    EXPECT_EQ(guidance.glossary, english.text(entry.glossaryKey));
  }
}

TEST(ResultGuidance, PutsTheReviewAfterTheRetrySentence) {
  // An unavailable reading is used because it needs a retry, so the next step contains both the
  // retry advice and the review.
  const ResultGuidance guidance(
      DashboardResult::system(testing::memoryReport(DiagnosticStatus::unavailable)),
      DiagnosticSection::memory, english);
  EXPECT_EQ(guidance.title, "Incomplete assessment");
  // The first two sentences come from the retry text and the rest is the memory review. Adjacent
  // literals join into one string, so the spaces at their ends are part of the expected wording.
  EXPECT_EQ(guidance.nextStep,
            "You can repeat the manual reading. Limits are not expanded automatically. If you "
            "notice slowdowns, review memory status in the system monitor and "
            "repeat the manual reading as needed.");
  EXPECT_EQ(guidance.summary,
            "Data is missing or part of the scope was not observed. A partial result does not "
            "confirm that everything is normal.");
  // All three samples are there, but one read was omitted. That is enough to replace the plain
  // partial summary with the one that also mentions the warning.
  const ResultGuidance warned(DashboardResult::processes(sampling(DiagnosticStatus::warning, 3, 1)),
                              DiagnosticSection::processes, english);
  EXPECT_EQ(warned.summary,
            "There is a warning in the observed portion, but coverage is partial. It does not "
            "establish the overall state.");
  // With status ok there is nothing to retry, so the next step begins directly with the review
  // text.
  const ResultGuidance storage(
      DashboardResult::system(testing::storageReport(DiagnosticStatus::ok)),
      DiagnosticSection::storage, english);
  EXPECT_EQ(storage.title, "No alerts within this scope");
  EXPECT_EQ(
      storage.nextStep,
      "Check disk usage in the system's settings if you need to review what occupies the volume.");
}

}  // namespace
}  // namespace quarvel
