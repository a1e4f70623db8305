/*
 * Covers the path from a chosen section to the sentence shown for its result.
 * LocalDashboardService is run on a temporary home with a log in place of real folder access,
 * which shows when access starts and stops and which folders are refused before that. Further
 * tests follow a cancelled token through each kind of reading, and through a service that cannot
 * be interrupted. The last test builds reports by hand and checks the one-line summary chosen for
 * them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelDiagnostics/DashboardResultMessage.h"
#include "QuarvelDiagnostics/DashboardService.h"
#include "QuarvelDiagnostics/LocalDashboardService.h"
#include "QuarvelDiagnostics/ResultFixtures.h"
#include "QuarvelLocalization/Localizer.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using std::filesystem::path;

using testing::spanish;
using testing::english;

// Gives null when the result holds another kind of report, so callers assert on the pointer before
// using it. It points at the stored report, so the result has to stay alive meanwhile.
template <typename Report>
const Report* payloadOf(const DashboardResult& result) {
  return std::get_if<Report>(&result.report());
}

// Records what the service asked of the folder access.
struct AccessLog {
  // What start answers; false stands for access that was not granted.
  bool grant = false;
  std::vector<path> started;
  std::vector<path> stopped;

  // Both callbacks capture this object, so the log has to outlive the service built from it and
  // must not be moved meanwhile.
  SecurityScopedFolderAccess access() {
    return {.start =
                [this](const path& folder) {
                  // Recorded whatever the answer is, so a denied request shows up in the log too.
                  started.push_back(folder);
                  return grant;
                },
            .stop = [this](const path& folder) { stopped.push_back(folder); }};
  }
};

// Gives each test a home folder of its own and an empty environment, so the settings of the user
// running the tests do not decide which paths are allowed.
class LocalDashboardServiceTest : public ::testing::Test {
 protected:
  // The log is taken by reference because the service calls back into it during diagnose. A test
  // passes a memory function when it needs a fixed reading.
  LocalDashboardService service(AccessLog& log,
                                std::function<DiagnosticReport()> memory = nullptr) {
    return LocalDashboardService(LocationContext{.home = home.path(), .environment = {}},
                                 {.memory = std::move(memory), .folderAccess = log.access()});
  }

  testing::TemporaryFolder home;
};

TEST_F(LocalDashboardServiceTest, RefusesAFilesReadingWithoutAFolderOrOutsideThePathGate) {
  // Covers a missing folder, system locations, a relative path, the root, the parent of all homes
  // and a cache folder inside a home. The path with two dots starts inside the permitted home and
  // is refused all the same.
  const std::vector<std::optional<path>> refused = {
      std::nullopt,          path("/System"),
      path("/usr/share"),    path("/etc"),
      path("relative/dir"),  path("/"),
      path("/home"),         path(home.path().string() + "/../x"),
      path("/proc/self/fd"), path("/Users/someone/Library/Caches")};
  for (const auto& folder : refused) {
    SCOPED_TRACE(folder ? folder->native() : "no folder");
    AccessLog log;
    // Access would be granted if asked for, so an empty log shows that the path check comes first
    // and is what refused the folder.
    log.grant = true;
    const DashboardResult result = service(log).diagnose(DiagnosticSection::files, folder);
    const auto* report = payloadOf<DiagnosticReport>(result);
    ASSERT_NE(report, nullptr);
    // A refusal is a plain DiagnosticReport, not a FileCandidatesReport, which is how it differs
    // from a folder that was accepted but could not be opened.
    EXPECT_EQ(*report, DiagnosticReport("files.candidates", DiagnosticStatus::unavailable, {},
                                        "Elige una carpeta antes de analizar."));
    EXPECT_EQ(report->schemaVersion, 1);
    EXPECT_FALSE(result.wasCancelled());
    // The user sees a general localized sentence chosen for the result, not the report's own
    // Spanish message.
    EXPECT_EQ(localizedMessage(result, english),
              "This reading could not be completed. Review the scope and permissions before "
              "trying again.");
    EXPECT_TRUE(log.started.empty()) << "access must not start for a refused folder";
    EXPECT_TRUE(log.stopped.empty());
  }
}

TEST_F(LocalDashboardServiceTest, ReadsAnAllowedFolderInsideItsAccessBracket) {
  const std::string folder = home.folder("Documents");
  // A sparse file of 100 MiB is large without using the disk; the other one
  // was last modified 200 days ago.
  const std::string large = home.file("Documents/large.bin");
  ASSERT_EQ(::truncate(large.c_str(), 100 * (off_t{1} << 20)), 0);
  const std::string old = home.file("Documents/old.txt", "kept");
  const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::days(200);
  std::filesystem::last_write_time(old, longAgo);
  home.file("Documents/fresh.txt", "new");

  // The reading must succeed either way: a start that answers false does not stop the walk, it
  // just means there is nothing to end afterwards.
  for (const bool granted : {true, false}) {
    SCOPED_TRACE(granted ? "access granted" : "access not granted");
    AccessLog log;
    log.grant = granted;
    const DashboardResult result = service(log).diagnose(DiagnosticSection::files, path(folder));
    const auto* report = payloadOf<FileCandidatesReport>(result);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->schemaVersion, 1);
    EXPECT_EQ(report->status, DiagnosticStatus::ok);
    // The three files are counted, but not the chosen folder itself.
    EXPECT_EQ(report->visitedEntries, 3);
    // The large file and the old file match; fresh.txt is neither and is counted as visited only.
    EXPECT_EQ(report->matchingCount, 2);
    ASSERT_EQ(report->candidates.size(), 2u);
    // Paths are relative to the chosen folder, so the location of the home does not appear in the
    // report.
    EXPECT_EQ(report->candidates[0].relativePath, "large.bin");
    EXPECT_EQ(report->candidates[1].relativePath, "old.txt");
    EXPECT_FALSE(report->cancelled.has_value());
    // Access is requested once, for exactly the folder that was passed in.
    EXPECT_EQ(log.started, std::vector<path>{path(folder)});
    // Access is ended only when it was granted.
    EXPECT_EQ(log.stopped, granted ? std::vector<path>{path(folder)} : std::vector<path>{});
  }
}

// The path lies in the permitted home and so passes the path check, but nothing exists there. The
// failure therefore comes from the walk and arrives as a files report with its own sentence, not
// as the general refusal.
TEST_F(LocalDashboardServiceTest, AFolderThatCannotBeOpenedGivesAnUnavailableFilesReport) {
  AccessLog log;
  const DashboardResult result =
      service(log).diagnose(DiagnosticSection::files, path(home.path().string() + "/missing"));
  const auto* report = payloadOf<FileCandidatesReport>(result);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->status, DiagnosticStatus::unavailable);
  EXPECT_EQ(localizedMessage(result, english),
            "The folder could not be scanned. Choose an accessible folder without symbolic "
            "links; the system root is not supported.");
}

TEST_F(LocalDashboardServiceTest, ACancelledTokenStopsTheWalkAndTheSamplingButNotTheSingleReads) {
  home.file("Documents/a.txt", "a");
  DiagnosticCancellation cancellation;
  // Cancelled before the first call, so each reading below starts with a token that is already
  // set.
  cancellation.cancel();
  AccessLog log;
  int memoryReads = 0;
  // The injected memory reading counts its calls, which shows below that the token did not keep it
  // from running.
  LocalDashboardService local = service(log, [&] {
    ++memoryReads;
    return testing::memoryReport();
  });

  // The folder exists and would be readable, so the cancelled result can be put down to the token.
  const DashboardResult files = local.diagnose(
      DiagnosticSection::files, path(home.path().string() + "/Documents"), cancellation);
  ASSERT_NE(payloadOf<FileCandidatesReport>(files), nullptr);
  EXPECT_TRUE(files.wasCancelled());

  // A steady clock is used because a change of the system time must not affect the measured span.
  const auto started = std::chrono::steady_clock::now();
  const DashboardResult processes =
      local.diagnose(DiagnosticSection::processes, std::nullopt, cancellation);
  ASSERT_NE(payloadOf<ProcessReport>(processes), nullptr);
  EXPECT_TRUE(processes.wasCancelled());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1))
      << "a cancelled sampling must not wait out its pauses";

  const DashboardResult memory =
      local.diagnose(DiagnosticSection::memory, std::nullopt, cancellation);
  ASSERT_NE(payloadOf<DiagnosticReport>(memory), nullptr);
  // A single read has no point at which to stop, so it runs to its end and returns its full report
  // despite the token.
  EXPECT_EQ(*payloadOf<DiagnosticReport>(memory), testing::memoryReport());
  EXPECT_EQ(memoryReads, 1);

  const DashboardResult storage =
      local.diagnose(DiagnosticSection::storage, std::nullopt, cancellation);
  const auto* volume = payloadOf<DiagnosticReport>(storage);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->diagnosticID, "storage.capacity");
  // Nothing is injected for storage, so the figures depend on the machine running the test. The
  // test therefore accepts ok or warning and checks just that a total was read.
  EXPECT_NE(volume->status, DiagnosticStatus::unavailable) << volume->message;
  EXPECT_TRUE(volume->metrics.contains("totalBytes"));
}

// A service that can only run to completion.
class UninterruptibleService : public DashboardService {
 public:
  using DashboardService::diagnose;
  // Overriding this overload would hide the base class's other diagnose overloads; the using
  // declaration above keeps them callable on this type.
  DashboardResult diagnose(DiagnosticSection section, const std::optional<path>& folder) override {
    // Keeps the arguments so the test can see that section and folder arrive unchanged. The
    // returned report is the same for any section.
    calls.emplace_back(section, folder);
    return DashboardResult::system(testing::storageReport());
  }
  std::vector<std::pair<DiagnosticSection, std::optional<path>>> calls;
};

TEST(DashboardService, WithoutCancellationItsOwnReadingAnswersTheCancellableCall) {
  UninterruptibleService service;
  DiagnosticCancellation cancellation;
  cancellation.cancel();
  // Called through the base class, whose cancellable overload is the one under test. With no
  // override for it, the call falls back to the two-argument form.
  DashboardService& seam = service;
  const DashboardResult result =
      seam.diagnose(DiagnosticSection::files, path("/data/folder"), cancellation);
  ASSERT_NE(payloadOf<DiagnosticReport>(result), nullptr);
  // The token was cancelled beforehand, yet the reading runs and its report comes back, because
  // this service has no way to look at the token.
  EXPECT_EQ(*payloadOf<DiagnosticReport>(result), testing::storageReport());
  ASSERT_EQ(service.calls.size(), 1u);
  EXPECT_EQ(service.calls[0].first, DiagnosticSection::files);
  EXPECT_EQ(service.calls[0].second, path("/data/folder"));
  // Callers find out by this cast whether the large-folder exploration is offered, so a plain
  // service must not match.
  EXPECT_EQ(dynamic_cast<LargeFolderDashboardService*>(&seam), nullptr)
      << "only a service that offers the exploration is a large-folder service";
}

TEST(DashboardResultSummary, SaysInOneLineWhatTheResultMeans) {
  DiagnosticReport memoryWithoutLevel = testing::memoryReport(DiagnosticStatus::ok, std::nullopt);
  // The base for the files cases: unavailable, with no sign that a walk ever began. Each copy
  // below changes one field, so a different summary can be traced to that field.
  FileCandidatesReport neverStarted;
  neverStarted.status = DiagnosticStatus::unavailable;
  FileCandidatesReport stoppedAtLimit = neverStarted;
  stoppedAtLimit.truncated = true;
  FileCandidatesReport cancelledEarly = neverStarted;
  cancelledEarly.cancelled = true;
  FileCandidatesReport cancelledFlagFalse = neverStarted;
  cancelledFlagFalse.cancelled = false;
  FileCandidatesReport omittedOnly = neverStarted;
  omittedOnly.omittedEntries = 1;
  FileCandidatesReport emptyButOk = neverStarted;
  emptyButOk.status = DiagnosticStatus::ok;
  // Left at its defaults, which means unavailable with no samples.
  ProcessReport failedSampling;

  const std::string memoryPartial =
      "Not all memory metrics are available. This does not establish that memory is healthy.";
  const std::string filesSummary =
      "Only metadata from the chosen folder. Candidates require review and do not guarantee "
      "recoverable space.";
  const std::string filesUnavailable =
      "The folder could not be scanned. Choose an accessible folder without symbolic links; "
      "the system root is not supported.";
  struct Case {
    const char* name;
    DashboardResult result;
    const Localizer& localizer;
    std::string expected;
  };
  // Memory levels 1 and 4 read as Normal and Critical, while 3 is worded as Unavailable; an
  // unavailable status or a missing level gives the partial sentence instead. Storage uses the
  // same text for ok and warning, and processes keep their sentence even after a failed sampling.
  // Files get the could-not-be-scanned text only when unavailable and neither truncated, cancelled
  // nor short of an entry, so a cancelled flag of false changes nothing.
  const Case cases[] = {
      {"memory level 3", DashboardResult::system(testing::memoryReport(DiagnosticStatus::ok, 3)),
       english, "Memory status: Unavailable. Swap use alone does not indicate a problem."},
      {"memory critical",
       DashboardResult::system(testing::memoryReport(DiagnosticStatus::warning, 4)), spanish,
       "Estado de la memoria: Crítico. El uso de swap por sí solo no indica un problema."},
      {"memory normal", DashboardResult::system(testing::memoryReport(DiagnosticStatus::ok, 1)),
       english, "Memory status: Normal. Swap use alone does not indicate a problem."},
      {"memory unavailable with a level",
       DashboardResult::system(testing::memoryReport(DiagnosticStatus::unavailable, 2)), english,
       memoryPartial},
      {"memory without a level", DashboardResult::system(memoryWithoutLevel), english,
       memoryPartial},
      {"storage ok", DashboardResult::system(testing::storageReport(DiagnosticStatus::ok)), english,
       "Free space compared with the initial threshold of 15 % of the volume."},
      {"storage warning",
       DashboardResult::system(testing::storageReport(DiagnosticStatus::warning)), spanish,
       "Espacio libre comparado con el umbral inicial del 15 % del volumen."},
      {"storage unavailable",
       DashboardResult::system(testing::storageReport(DiagnosticStatus::unavailable)), spanish,
       "No fue posible completar esta lectura. Revisa el alcance y los permisos antes de volver "
       "a intentarlo."},
      {"processes failed", DashboardResult::processes(failedSampling), english,
       "CPU per core and resident memory of accessible processes during this short window."},
      {"files never started", DashboardResult::files(neverStarted), english, filesUnavailable},
      {"files cancelled flag false", DashboardResult::files(cancelledFlagFalse), english,
       filesUnavailable},
      {"files stopped at a limit", DashboardResult::files(stoppedAtLimit), english, filesSummary},
      {"files cancelled", DashboardResult::files(cancelledEarly), english, filesSummary},
      {"files with an omitted entry", DashboardResult::files(omittedOnly), english, filesSummary},
      {"files ok and empty", DashboardResult::files(emptyButOk), english, filesSummary},
      {"files unavailable es", DashboardResult::files(neverStarted), spanish,
       "No fue posible analizar la carpeta. Elige una carpeta accesible sin enlaces simbólicos; "
       "no se admite la raíz del sistema."},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    // The sentence depends on the result and the localizer alone, so no service or folder is
    // needed here.
    EXPECT_EQ(localizedMessage(entry.result, entry.localizer), entry.expected);
  }
}

}  // namespace
}  // namespace quarvel
