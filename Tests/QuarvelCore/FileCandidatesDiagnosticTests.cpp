/*
 * Checks how a scan of files becomes a report of large or long-unmodified candidates. Most tests
 * build a snapshot by hand and give it to the static evaluation with a fixed current time, so
 * results don't depend on the real clock or disk. The last two go through run() with a fake
 * scanner and compare the complete JSON text. Together they pin the thresholds, path rules,
 * ordering, the limit of twenty, and the choice of status and message.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "QuarvelCore/FileCandidatesDiagnostic.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using WallClock = std::chrono::system_clock;

constexpr std::int64_t mib100 = 104'857'600;
// Ages are subtracted from this same value, so the fraction of a second cancels out and an age of
// 180 * 24h is exact to the tick.
const WallClock::time_point now = WallClock::time_point(1'700'000'000s) + 123456789ns;

// These texts are compared character by character, so a change of wording, accent or punctuation
// in the library has to be repeated here.
constexpr const char* completeMessage =
    "Análisis completado dentro del alcance definido. Los candidatos requieren revisión: tamaño y "
    "fecha de modificación no determinan si un archivo es innecesario.";
constexpr const char* partialMessage =
    "Análisis parcial; revisa los límites y omisiones. Los candidatos no son archivos "
    "innecesarios ni espacio recuperable garantizado.";
constexpr const char* cancelledMessage =
    "Análisis cancelado por el usuario. Se conservan candidatos parciales; no implican que los "
    "archivos sean innecesarios.";

// A negative age puts the modification time after now, which is how the future case is built.
FileObservation file(std::string path, std::int64_t bytes, WallClock::duration age) {
  return FileObservation{std::move(path), bytes, now - age};
}

// The count is taken before the vector is moved from; swapping the two lines would lose it. The
// other fields keep their defaults, and tests that need an omission, truncation or cancellation
// set it afterwards.
FileScanSnapshot snapshotOf(std::vector<FileObservation> files) {
  FileScanSnapshot snapshot;
  snapshot.visitedEntries = static_cast<std::int64_t>(files.size());
  snapshot.files = std::move(files);
  return snapshot;
}

// Hands back the same stored result, a snapshot or an error, on each scan and counts the calls.
// Tests keep their own shared pointer to it so they can read the count after the diagnostic has
// run.
class FakeScanner : public FileScanning {
 public:
  explicit FakeScanner(std::expected<FileScanSnapshot, ReaderError> result) : result(result) {}
  std::expected<FileScanSnapshot, ReaderError> scan() override {
    ++calls;
    return result;
  }
  std::expected<FileScanSnapshot, ReaderError> result;
  int calls = 0;
};

TEST(FileCandidatesDiagnostic, AppliesSizeAndAgeThresholdsInclusively) {
  struct Case {
    const char* name;
    std::int64_t bytes;
    WallClock::duration age;
    std::int64_t ageDays;  // -1: not a candidate
    std::vector<std::string> reasons;
  };
  // Age is cut to whole days, never rounded up: 180 days less one second is 179, and 400 days plus
  // 5 hours is 400. A future modification time counts as 0 days instead of a negative age. Either
  // reason is enough, so an empty file still qualifies by age, and when both apply "large" comes
  // first.
  const Case cases[] = {
      {"exactly 100 MiB", mib100, 1h, 0, {"large"}},
      {"one byte under", mib100 - 1, 1h, -1, {}},
      {"exactly 180 days", 1, 180 * 24h, 180, {"oldModification"}},
      {"one second younger", 1, 180 * 24h - 1s, -1, {}},
      {"one second younger but large", mib100, 180 * 24h - 1s, 179, {"large"}},
      {"large and old", mib100, 400 * 24h + 5h, 400, {"large", "oldModification"}},
      {"modified in the future", mib100, -30 * 24h, 0, {"large"}},
      {"empty file, very old", 0, 20000 * 24h, 20000, {"oldModification"}},
  };
  for (const auto& c : cases) {
    const auto report =
        FileCandidatesDiagnostic::evaluate(snapshotOf({file("f", c.bytes, c.age)}), now);
    if (c.ageDays < 0) {
      EXPECT_TRUE(report.candidates.empty()) << c.name;
      EXPECT_EQ(report.matchingCount, 0) << c.name;
    } else {
      // ASSERT stops the test here on a wrong size, before the next line indexes the list.
      ASSERT_EQ(report.candidates.size(), 1u) << c.name;
      EXPECT_EQ(report.candidates[0], (FileCandidate{"f", c.bytes, c.ageDays, c.reasons}))
          << c.name;
    }
  }
}

TEST(FileCandidatesDiagnostic, ExtremeModificationTimesDoNotOverflow) {
  FileScanSnapshot snapshot;
  // "ancient" has 1 byte and can qualify by age alone; "far-future" can qualify by size alone.
  // With nanosecond ticks the earliest time lies about 106,752 days before 1970 and now about
  // 19,675 days after it, some 126,427 days in total, which a 64-bit tick difference can't hold.
  snapshot.files = {FileObservation{"ancient", 1, WallClock::time_point::min()},
                    FileObservation{"far-future", mib100, WallClock::time_point::max()}};
  const auto report = FileCandidatesDiagnostic::evaluate(snapshot, now);
  ASSERT_EQ(report.candidates.size(), 2u);
  EXPECT_EQ(report.candidates[0].relativePath, "far-future");
  EXPECT_EQ(report.candidates[0].ageDays, 0);
  EXPECT_EQ(report.candidates[1].relativePath, "ancient");
  // now − min exceeds the tick range: about 126,000 days, not a wrapped value.
  EXPECT_GT(report.candidates[1].ageDays, 126'000);
  EXPECT_LT(report.candidates[1].ageDays, 127'000);
}

TEST(FileCandidatesDiagnostic, SkipsUnusablePathsAndNegativeSizesWithoutCountingThem) {
  // These files are 100 MiB, so the path alone keeps them out: empty, absolute, with a trailing
  // slash or empty component, with a "." or ".." component, or not valid UTF-8. The accepted names
  // merely begin with dots, and no component equals "." or "..".
  const std::vector<std::string> skipped = {"",   "/abs", "dir/",   "a//b", ".",
                                            "..", "./a",  "a/../b", "a/.",  "bad\xff name"};
  const std::vector<std::string> accepted = {".hidden", "...", "a/.b/c", "..data"};
  std::vector<FileObservation> files;
  for (const auto& path : skipped) files.push_back(file(path, mib100, 1h));
  for (const auto& path : accepted) files.push_back(file(path, mib100, 1h));
  // At 400 days this file would qualify by age; its negative size is what excludes it.
  files.push_back(file("negative", -1, 400 * 24h));
  auto snapshot = snapshotOf(files);

  // The four accepted files share one size, so the expected order comes from the paths alone.
  const auto report = FileCandidatesDiagnostic::evaluate(snapshot, now);
  std::vector<std::string> paths;
  for (const auto& candidate : report.candidates) paths.push_back(candidate.relativePath);
  EXPECT_EQ(paths, (std::vector<std::string>{"...", "..data", ".hidden", "a/.b/c"}));
  EXPECT_EQ(report.matchingCount, 4);
  // The scanner's counts are copied, not corrected for skipped observations.
  EXPECT_EQ(report.visitedEntries, snapshot.visitedEntries);
  EXPECT_EQ(report.omittedEntries, 0);
  EXPECT_EQ(report.status, DiagnosticStatus::ok);
}

TEST(FileCandidatesDiagnostic, KeepsTheTwentyLargestWithPathTieBreak) {
  std::vector<FileObservation> files;
  // 25 qualifying files: sizes 100 MiB + i for i in 0..24, except five that
  // share the top size so the path decides among them.
  for (int i = 0; i < 20; ++i) files.push_back(file('f' + std::to_string(i), mib100 + i, 1h));
  for (const char* path : {"tie-c", "tie-a", "Tie-z", "tie-b", "tie-\u00e9"})
    files.push_back(file(path, mib100 + 100, 1h));
  // Neither large nor old, so it must not raise the matching count from 25 to 26.
  files.push_back(file("small", 10, 1h));
  const auto report = FileCandidatesDiagnostic::evaluate(snapshotOf(files), now);

  // The count is taken before the cut, so it can exceed the length of the list. The twenty kept
  // are the five ties followed by f19 down to f5.
  EXPECT_EQ(report.matchingCount, 25);
  ASSERT_EQ(report.candidates.size(), 20u);
  std::vector<std::string> head;
  for (int i = 0; i < 6; ++i) head.push_back(report.candidates[i].relativePath);
  // Capital letters sort before small ones; "é" after every ASCII letter.
  EXPECT_EQ(head,
            (std::vector<std::string>{"Tie-z", "tie-a", "tie-b", "tie-c", "tie-\u00e9", "f19"}));
  EXPECT_EQ(report.candidates.back().relativePath, "f5");  // f0 … f4 were cut
}

TEST(FileCandidatesDiagnostic, ComposedAndDecomposedPathsSortByTheirComposedForm) {
  // "e" + combining acute is "é" once composed, so it sorts after "f"; raw
  // bytes would put it before.
  const auto report = FileCandidatesDiagnostic::evaluate(
      snapshotOf({file("e\u0301", mib100, 1h), file("f", mib100, 1h), file("e", mib100, 1h)}), now);
  // Equal sizes leave the path as the deciding key.
  ASSERT_EQ(report.candidates.size(), 3u);
  EXPECT_EQ(report.candidates[0].relativePath, "e");
  EXPECT_EQ(report.candidates[1].relativePath, "f");
  EXPECT_EQ(report.candidates[2].relativePath, "e\u0301");  // the path itself is kept as found
}

TEST(FileCandidatesDiagnostic, StatusFollowsCancelThenPartialThenComplete) {
  struct Case {
    const char* name;
    std::int64_t omitted;
    bool truncated, cancelled;
    DiagnosticStatus status;
    const char* message;
  };
  // Cancellation wins over the other flags: the last case also has omissions and truncation, yet
  // gets the cancelled message. One omitted entry or the truncated flag is enough on its own to
  // turn ok into unavailable.
  const Case cases[] = {
      {"complete", 0, false, false, DiagnosticStatus::ok, completeMessage},
      {"one omitted", 1, false, false, DiagnosticStatus::unavailable, partialMessage},
      {"truncated", 0, true, false, DiagnosticStatus::unavailable, partialMessage},
      {"cancelled and truncated", 3, true, true, DiagnosticStatus::unavailable, cancelledMessage},
  };
  for (const auto& c : cases) {
    auto snapshot = snapshotOf({file("big", mib100, 1h)});
    snapshot.omittedEntries = c.omitted;
    snapshot.truncated = c.truncated;
    snapshot.cancelled = c.cancelled;
    const auto report = FileCandidatesDiagnostic::evaluate(snapshot, now);
    EXPECT_EQ(report.status, c.status) << c.name;
    EXPECT_EQ(report.message, c.message) << c.name;
    EXPECT_EQ(report.candidates.size(), 1u) << c.name;  // partial results are still shown
    EXPECT_EQ(report.omittedEntries, c.omitted) << c.name;
    EXPECT_EQ(report.truncated, c.truncated) << c.name;
    // The report's field is either true or absent. A false flag in the snapshot becomes no value,
    // which is why the JSON key is missing too.
    EXPECT_EQ(report.cancelled, c.cancelled ? std::optional<bool>(true) : std::nullopt) << c.name;
    EXPECT_EQ(report.toJSON().contains("cancelled"), c.cancelled) << c.name;
  }
}

TEST(FileCandidatesDiagnostic, RunEncodesExactReports) {
  // The clip is 200 days and one second old, which reports as 200, and has both reasons. The notes
  // file has neither, so the matching count is 1 while the visited count stays at the 7 set below.
  auto snapshot =
      snapshotOf({file("Movies/clip.mov", mib100, 200 * 24h + 1s), file("notes.txt", 5, 1h)});
  snapshot.visitedEntries = 7;
  snapshot.truncated = true;
  snapshot.cancelled = true;
  auto scanner = std::make_shared<FakeScanner>(snapshot);
  FileCandidatesDiagnostic diagnostic(scanner);
  // Comparing the dumped text also fixes the key order, which is not alphabetical, so toJSON() has
  // to keep insertion order.
  EXPECT_EQ(diagnostic.run(now).toJSON().dump(),
            std::string(R"({"schemaVersion":1,"diagnosticID":"files.candidates",)"
                        R"("status":"unavailable","message":")") +
                cancelledMessage +
                R"(","visitedEntries":7,"omittedEntries":0,"truncated":true,"matchingCount":1,)"
                R"("candidates":[{"relativePath":"Movies/clip.mov","logicalBytes":104857600,)"
                R"("ageDays":200,"reasons":["large","oldModification"]}],"cancelled":true})");
  EXPECT_EQ(scanner->calls, 1);
}

TEST(FileCandidatesDiagnostic, FailingScannerGivesUnavailableReportWithoutCancelledKey) {
  // Two different errors must give the same text: the report doesn't reveal which one occurred.
  // Its counts are zero and its list empty, but both are still written.
  for (auto error : {ReaderError::fileReadInvalidFileName, ReaderError::fileReadNoPermission}) {
    auto scanner = std::make_shared<FakeScanner>(std::unexpected(error));
    EXPECT_EQ(
        FileCandidatesDiagnostic(scanner).run(now).toJSON().dump(),
        R"({"schemaVersion":1,"diagnosticID":"files.candidates","status":"unavailable",)"
        R"("message":"No fue posible analizar la carpeta. Usa una ruta absoluta accesible, sin )"
        R"(enlaces simbólicos ni componentes ..; no se admite la raíz del sistema.",)"
        R"("visitedEntries":0,"omittedEntries":0,"truncated":false,"matchingCount":0,)"
        R"("candidates":[]})");
    EXPECT_EQ(scanner->calls, 1);
  }
}

}  // namespace
}  // namespace quarvel
