#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <algorithm>
#include <vector>

#include "ChildStatus.h"
#include "BackupRestoreFixtures.h"
#include "QuarvelBackup/BackupRetention.h"
#include "QuarvelCore/Uuid.h"

// A retirement killed at each of its steps, and the listing of the drive
// that comes after it: the backup is back under its own name and verifies,
// or the restored copy verifies and the retired folder, partly deleted, is
// listed as an interrupted retirement and kept. The only intact copy of a
// file never lies in a folder that the checks refuse.

namespace quarvel {
namespace {

using testing::BackupRestoreTest;
using testing::namesIn;
using testing::startingWith;


// Far beyond any retention: every whole backup counts as expired.
std::chrono::system_clock::time_point later() {
  return std::chrono::system_clock::now() + std::chrono::hours(24 * 4000);
}

class RetirementCrashTest : public BackupRestoreTest {
 protected:
  // The expiry scan and the recovery that follows it.
  BackupRetentionReport listing() {
    auto report = BackupRetention::scan(drive, later());
    if (!report) throw std::runtime_error("the drive does not scan");
    BackupRetention::recover(*report, later());
    return std::move(*report);
  }

  std::string published() const { return drive + "/Quarvel-Backup-" + manifest.id; }

  // Where the restore placed the two items, each under a recovered name.
  BackupRetirement::Names placed() const {
    const auto names = namesIn(documents());
    return {{"Proyecto", startingWith(names, "Proyecto (recovered-")},
            {"report.pdf", startingWith(names, "report (recovered-")}};
  }

  bool restoredCopyVerifies() const {
    const int root = ::open(documents().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const BackupCancellation fresh;
    const bool verified =
        BackupRetirement::verify(manifest.entries, root, placed(), fresh).has_value();
    ::close(root);
    return verified;
  }

  // Everything the restores left in the personal folder goes; the originals
  // stay, so that each restored item takes a recovered name.
  void clearRestored() {
    for (const auto& name : namesIn(documents())) {
      if (name != "Proyecto" && name != "report.pdf") std::filesystem::remove_all(original(name));
    }
  }
};

TEST_F(RetirementCrashTest, AfterAKillAtAnyStepTheNextListingRecoversOrListsTheRetiredFolder) {
  makeItems();
  plan = review({"Proyecto"}, {"report.pdf"}, {.includeProjectItems = true});
  enum class Outcome { published, interrupted, retired };
  struct Case {
    std::string stop;  // STEP or STEP@N; empty: the run ends by itself
    bool damaged;      // a restored byte flipped once the backup was set aside
    Outcome outcome;
  };
  const Case cases[] = {
      {"retire-locked", false, Outcome::published},
      {"retire-renamed", false, Outcome::published},
      {"retire-checked", false, Outcome::published},
      {"retire-deleting@1", false, Outcome::published},
      {"retire-deleting@2", false, Outcome::interrupted},
      {"retire-deleting@7", false, Outcome::interrupted},
      {"", false, Outcome::retired},
      {"retire-renamed", true, Outcome::published},
      {"retire-checked", true, Outcome::published},
      {"retire-restoring", true, Outcome::published},
      {"retire-restored", true, Outcome::published},
      {"", true, Outcome::published},
  };
  for (const Case& item : cases) {
    const std::string name = item.stop + (item.damaged ? " (damaged copy)" : "");
    clearRestored();
    backUpAgain();
    const auto at = item.stop.find('@');
    const std::string step = item.stop.substr(0, at);
    const int occurrence = at == std::string::npos ? 1 : std::stoi(item.stop.substr(at + 1));
    const int status = testing::runInChild([&] {
      int seen = 0;
      const auto result = BackupEngine::restore(
          backup, scope, cancellation, true, true, {}, [&](std::string_view reached) {
            if (item.damaged && reached == "retire-renamed") {
              testing::overwrite(original(placed()["Proyecto"] + "/sub/c.txt"), 0, "X");
            }
            if (reached == step && ++seen == occurrence) ::raise(SIGKILL);
          });
      return result ? 0 : 1;
    });
    EXPECT_EQ(status, item.stop.empty() ? 0 : testing::killedChild) << name;

    const BackupRetentionReport report = listing();
    const std::string retired = startingWith(namesIn(drive), ".Quarvel-Backup-retired-");
    switch (item.outcome) {
      case Outcome::published:
        EXPECT_EQ(namesIn(drive), std::vector<std::string>{"Quarvel-Backup-" + manifest.id})
            << name;
        EXPECT_TRUE(check()) << name << ": the backup verifies under its own name";
        ASSERT_EQ(report.expired.size(), 1u) << name;
        EXPECT_EQ(report.expired[0].url, published()) << name;
        EXPECT_EQ(report.completeCount, 1) << name;
        EXPECT_EQ(report.skipped, 0) << name << ": counted once, as the backup it is";
        break;
      case Outcome::interrupted:
        EXPECT_TRUE(restoredCopyVerifies()) << name;
        ASSERT_FALSE(retired.empty()) << name;
        ASSERT_EQ(report.retired.size(), 1u) << name;
        EXPECT_EQ(report.retired[0].url, drive + "/" + retired) << name;
        EXPECT_EQ(report.retired[0].state, RetiredBackup::State::interrupted) << name;
        EXPECT_GT(report.retired[0].bytes, 0) << name;
        EXPECT_TRUE(report.expired.empty()) << name;
        EXPECT_EQ(report.completeCount, 0) << name;
        EXPECT_EQ(report.skipped, 1) << name << ": a retired folder is no backup";
        // Listed again, it is still there, and still interrupted.
        EXPECT_EQ(listing().retired, report.retired) << name;
        EXPECT_TRUE(std::filesystem::exists(drive + "/" + retired)) << name;
        break;
      case Outcome::retired:
        EXPECT_TRUE(restoredCopyVerifies()) << name;
        EXPECT_TRUE(namesIn(drive).empty()) << name;
        break;
    }
    // Never the only intact copy in a folder the checks refuse.
    if (!restoredCopyVerifies()) {
      EXPECT_TRUE(check()) << name;
    }
    if (!retired.empty()) std::filesystem::remove_all(drive + "/" + retired);
  }
}

TEST_F(RetirementCrashTest, ARetiredBackupWhosePublishedNameIsTakenIsListedUnderItsRetiredName) {
  backUp();
  const int status = testing::runInChild([&] {
    const auto removed = BackupRetirement::removeApproved(backup, manifest, cancellation, {},
                                                          [](std::string_view step) {
                                                            if (step == "retire-renamed")
                                                              ::raise(SIGKILL);
                                                          });
    return removed ? 0 : 1;
  });
  ASSERT_EQ(status, testing::killedChild);
  std::filesystem::create_directory(published());
  const std::string retired =
      drive + "/" + startingWith(namesIn(drive), ".Quarvel-Backup-retired-");

  const BackupRetentionReport report = listing();
  ASSERT_EQ(report.retired.size(), 1u);
  EXPECT_EQ(report.retired[0].state, RetiredBackup::State::keptRetired);
  EXPECT_EQ(report.retired[0].url, retired);
  EXPECT_EQ(report.retired[0].manifest, manifest);
  EXPECT_EQ(report.retired[0].bytes, manifest.fileBytes());
  EXPECT_EQ(report.completeCount, 1);
  EXPECT_EQ(report.skipped, 1) << "the empty folder that took the name";
  ASSERT_EQ(report.expired.size(), 1u);
  EXPECT_EQ(report.expired[0].url, retired);
  EXPECT_EQ(report.expired[0].manifest, manifest);

  // It verifies and restores under that name, and the restore retires it.
  EXPECT_TRUE(BackupRetirement::check(retired, manifest, cancellation));
  std::filesystem::remove_all(original("Proyecto"));
  std::filesystem::remove_all(original("report.pdf"));
  const auto restored = BackupEngine::restore(retired, scope, cancellation, true, true);
  ASSERT_TRUE(restored) << ::testing::PrintToString(restored.error());
  EXPECT_TRUE(restored->backupRetired);
  EXPECT_EQ(namesIn(drive), std::vector<std::string>{"Quarvel-Backup-" + manifest.id});
}

// A whole retired backup that the drive folder lists after the scan's first
// 1,000 entries is still renamed back: here at entry 1,231 of 1,503.
TEST_F(RetirementCrashTest, ARetiredBackupBeyondTheScansBudgetIsStillRenamedBack) {
  backUp();
  ASSERT_EQ(testing::runInChild([&] {
              const auto removed = BackupRetirement::removeApproved(
                  backup, manifest, cancellation, {}, [](std::string_view step) {
                    if (step == "retire-renamed") ::raise(SIGKILL);
                  });
              return removed ? 0 : 1;
            }),
            testing::killedChild);
  // Where a name comes in a listing is the file system's own choice: the
  // order names were made in, either way round (tmpfs), or the order of
  // their hashes (ext4). So fillers are made before and after the retired
  // folder comes into the drive folder again, under a fresh retired name,
  // and it comes in anew until enough fillers lie on each side of it; those
  // not needed then go: removing names keeps the order of the others.
  constexpr std::size_t before = 1230;
  constexpr std::size_t after = 1503 - before - 1;
  const std::string aside = (elsewhere / "aside").native();
  std::string retired = startingWith(namesIn(drive), ".Quarvel-Backup-retired-");
  std::size_t made = 0;
  const auto fill = [&](std::size_t count) {
    for (std::size_t at = 0; at < count; ++at) {
      const std::string filler = drive + "/filler-" + std::to_string(made++);
      ::close(::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }
  };
  const auto listed = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(drive)) {
      names.push_back(entry.path().filename());
    }
    return names;
  };
  fill(before + 300);
  std::vector<std::string> order;
  std::size_t index = 0;
  // On a hashed listing each try lands where the fillers allow about half
  // the time.
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::filesystem::rename(drive + "/" + retired, aside);
    retired = std::string(BackupManifest::retiredPrefix) + Uuid::unique().toString();
    std::filesystem::rename(aside, drive + "/" + retired);
    if (attempt == 0) fill(before + 300);
    order = listed();
    index = std::ranges::find(order, retired) - order.begin();
    if (index >= before && order.size() - index - 1 >= after) break;
  }
  ASSERT_TRUE(index >= before && order.size() - index - 1 >= after)
      << "the drive folder lists the retired folder at " << index << " of " << order.size();
  for (std::size_t at = 0; at < order.size(); ++at) {
    const bool kept = at == index || (at < index && index - at <= before) ||
                      (at > index && at - index <= after);
    if (!kept) std::filesystem::remove(drive + "/" + order[at]);
  }
  order = listed();
  ASSERT_EQ(order.size(), 1503u);
  ASSERT_EQ(std::ranges::find(order, retired) - order.begin(), 1230);

  const BackupRetentionReport report = listing();
  EXPECT_TRUE(report.limited);
  ASSERT_EQ(report.retired.size(), 1u);
  EXPECT_EQ(report.retired[0].state, RetiredBackup::State::renamedBack);
  EXPECT_EQ(report.completeCount, 1);
  EXPECT_EQ(report.skipped, 1000) << "the fillers examined; the backup counts once, as one";
  EXPECT_TRUE(std::filesystem::is_directory(published()));
  EXPECT_FALSE(std::filesystem::exists(drive + "/" + retired));
  EXPECT_TRUE(check()) << "the backup verifies under its own name";
}

TEST_F(RetirementCrashTest, ARecoveryKilledOnItsWayLeavesTheBackupForTheNextListing) {
  backUp();
  for (const std::string stop : {"recover-locked", "recover-renamed"}) {
    backUpAgain();
    ASSERT_EQ(testing::runInChild([&] {
                const auto removed = BackupRetirement::removeApproved(
                    backup, manifest, cancellation, {}, [](std::string_view step) {
                      if (step == "retire-renamed") ::raise(SIGKILL);
                    });
                return removed ? 0 : 1;
              }),
              testing::killedChild)
        << stop;
    ASSERT_EQ(testing::runInChild([&] {
                auto report = BackupRetention::scan(drive, later());
                if (!report) return 1;
                BackupRetention::recover(*report, later(), {}, [&](std::string_view step) {
                  if (step == stop) ::raise(SIGKILL);
                });
                return 0;
              }),
              testing::killedChild)
        << stop;
    const BackupRetentionReport report = listing();
    EXPECT_EQ(namesIn(drive), std::vector<std::string>{"Quarvel-Backup-" + manifest.id}) << stop;
    EXPECT_TRUE(check()) << stop;
    ASSERT_EQ(report.expired.size(), 1u) << stop;
    EXPECT_EQ(report.expired[0].url, published()) << stop;
  }
}

// A child that stops at a step of its retirement, holding its lock, until
// the parent lets it go on.
struct PausedRetirement {
  PausedRetirement(const std::string& backup, const BackupManifest& manifest,
                   const std::string& step, int occurrence) {
    if (::pipe2(reached, O_CLOEXEC) != 0 || ::pipe2(resume, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    child = ::fork();
    if (child == 0) {
      const BackupCancellation cancellation;
      int seen = 0;
      const auto removed = BackupRetirement::removeApproved(
          backup, manifest, cancellation, {}, [&](std::string_view name) {
            if (name != step || ++seen != occurrence) return;
            char byte = 1;
            if (::write(reached[1], &byte, 1) != 1 || ::read(resume[0], &byte, 1) != 1) {
              ::_exit(3);
            }
          });
      ::_exit(removed ? 0 : 1);
    }
    ::close(reached[1]);
    ::close(resume[0]);
  }
  // Whether the child reached its step.
  bool paused() const {
    char byte = 0;
    return ::read(reached[0], &byte, 1) == 1;
  }
  // Lets the child go on and gives its exit status.
  int finish() {
    char byte = 1;
    (void)::write(resume[1], &byte, 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(reached[0]);
    ::close(resume[1]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int reached[2] = {-1, -1};
  int resume[2] = {-1, -1};
  pid_t child = -1;
};

TEST_F(RetirementCrashTest, AListingDuringARunningRetirementRenamesNothing) {
  backUp();
  for (const auto& [step, occurrence] :
       {std::pair{"retire-renamed", 1}, std::pair{"retire-checked", 1},
        std::pair{"retire-deleting", 3}}) {
    backUpAgain();
    PausedRetirement running(backup, manifest, step, occurrence);
    ASSERT_TRUE(running.paused()) << step;
    const auto before = namesIn(drive);
    const std::string retired = drive + "/" + startingWith(before, ".Quarvel-Backup-retired-");
    const auto inside = testing::picture(retired);

    const BackupRetentionReport report = listing();
    ASSERT_EQ(report.retired.size(), 1u) << step;
    EXPECT_EQ(report.retired[0].state, RetiredBackup::State::running) << step;
    EXPECT_EQ(report.retired[0].url, retired) << step;
    EXPECT_TRUE(report.expired.empty()) << step;
    EXPECT_EQ(report.completeCount, 0) << step;
    EXPECT_EQ(report.skipped, 1) << step << ": a retired folder is no backup";
    EXPECT_EQ(namesIn(drive), before) << step;
    EXPECT_EQ(testing::picture(retired), inside) << step;

    EXPECT_EQ(running.finish(), 0) << step << ": the retirement ends as it would have";
    EXPECT_TRUE(namesIn(drive).empty()) << step;
  }
}

}  // namespace
}  // namespace quarvel
