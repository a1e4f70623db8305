/*
 * Checks how a chosen backup folder is judged, saved as a record and found again later.
 * Destination sets up a real folder, a probe with answers that can be changed, and a record made
 * while all was well. A test then alters the folder, the answers or the system calls, and looks at
 * what resolve(), make() or check() says. The last test asks the kernel instead, running the check
 * as another user.
 */
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "BackupRestoreFixtures.h"
#include "QuarvelBackup/BackupDestinationRecord.h"

namespace quarvel {
namespace {

using testing::named;

// A backup folder on a drive the fake probe knows, and its saved record.
struct Destination {
  // The members' initial values are set before this body runs, so the probe already works here. A
  // test that wants other facts changes them after construction, when the record is made.
  Destination() {
    drive = elsewhere.folder("Respaldo", 0700).native();
    auto made = BackupDestinationRecord::make(drive, probe);
    if (!made) throw std::runtime_error("no record of the drive");
    record = std::move(*made);
  }

  // Folds success and failure into one string, so a table can hold either: "ok " and the path, or
  // the name of the error.
  std::string resolved() const {
    const auto folder = record.resolve(probe);
    return folder ? "ok " + *folder : named(folder.error());
  }

  // The lambdas below hold this object's address, so a copy would go on asking the original.
  // Declaring this also keeps the type from being moved.
  Destination(const Destination&) = delete;

  // The choice as the panel checks it.
  std::expected<BackupDestinationRecord, BackupDestinationRefusal> check(
      const std::string& folder) const {
    return BackupDestinationRecord::check(folder, probe, home, calls);
  }

  using Answer = std::function<std::expected<BackupVolume, BackupVolumeFailure>()>;
  BackupVolume found{"VOLUME-B", "PARTITION-B", "sdb", true};
  // Reads found at each call and not once, so a later change to found shows in the next probe.
  Answer answer = [this] { return std::expected<BackupVolume, BackupVolumeFailure>(found); };
  // The home folder's drive, another one unless a test says otherwise.
  std::optional<std::string> home;
  BackupVolume homeDrive{"VOLUME-A", "PARTITION-A", "sda", false};
  Answer homeAnswer = [this] {
    return std::expected<BackupVolume, BackupVolumeFailure>(homeDrive);
  };
  // The home folder is recognised by its exact text. Any other path, existing or not, gets the
  // drive's answer.
  BackupVolumeProbe probe = [this](std::string_view folder) {
    return home && folder == *home ? homeAnswer() : answer();
  };
  FileSafetyCalls calls = FileSafetyCalls::system();
  testing::TemporaryFolder elsewhere;
  std::string drive;
  BackupDestinationRecord record;
};

TEST(BackupDestinationTest, TheRecordHoldsWhatThePreferencesSaw) {
  const Destination test;
  const std::string& drive = test.drive;
  const BackupDestinationRecord& record = test.record;
  struct stat status {};
  ASSERT_EQ(::stat(drive.c_str(), &status), 0);
  EXPECT_EQ(record.bookmark, drive);
  // Both fields hold the plain path right after the record is made.
  EXPECT_EQ(record.lastPath, drive);
  EXPECT_EQ(record.volume, test.found);
  // The inode is what later tells this folder from a new one at the same path.
  EXPECT_EQ(record.inode, status.st_ino);
  EXPECT_EQ(test.resolved(), "ok " + drive);
}

// Volume, partition, path and inode must all still match. Each case changes one of these things,
// or something that must not matter, after the record was made.
TEST(BackupDestinationTest, OnlyTheSameFolderOnTheSameVolumeAndPartitionResolves) {
  const struct {
    const char* name;
    std::function<void(Destination&)> change;
    std::string result;
  } cases[] = {
      {"nothing changed", [](auto&) {}, "ok"},
      {"another whole disk and not external",
       [](auto& test) {
         // The disk's name and whether it is external may differ between two connections of the
         // same drive, so neither decides whether the folder resolves.
         test.found.wholeDisk = "sdc";
         test.found.external = false;
       },
       "ok"},
      {"another volume", [](auto& test) { test.found.volume = "VOLUME-C"; }, "BackupError.volume"},
      {"another partition", [](auto& test) { test.found.partition = "PARTITION-C"; },
       "BackupError.volume"},
      {"a drive the probe refuses",
       [](auto& test) {
         // The probe's refusal is passed on as it is, so the user learns about the format and not
         // just that the volume did not match.
         test.answer = [] {
           return std::expected<BackupVolume, BackupVolumeFailure>(
               std::unexpected(BackupVolumeIssue::unsupportedFormat("vfat")));
         };
       },
       "BackupVolumeIssue.unsupportedFormat"},
      {"the folder made again at the same path",
       [](auto& test) {
         std::filesystem::remove(test.drive);
         // Linux may hand the freed inode number straight back: a folder
         // that got it is kept aside, so that the new one has another.
         for (int attempt = 0;; ++attempt) {
           test.elsewhere.folder("Respaldo", 0700);
           // Ends once the new folder has another inode. Each folder set aside keeps its number in
           // use, so it cannot be handed out again on the next attempt.
           if (testing::identityOf(test.drive).inode != test.record.inode) break;
           std::filesystem::rename(test.drive, test.drive + std::to_string(attempt));
         }
       },
       "BackupError.destination"},
      {"a link in the path to the same folder",
       [](auto& test) {
         // The inode is still the recorded one here. The link on the way is reason enough to
         // refuse.
         std::filesystem::rename(test.drive, test.drive + "-real");
         std::filesystem::create_directory_symlink("Respaldo-real", test.drive);
       },
       "BackupError.destination"},
      {"a folder others may write to", [](auto& test) { ::chmod(test.drive.c_str(), 0777); },
       "BackupError.destination"},
      {"the drive gone", [](auto& test) { std::filesystem::remove(test.drive); },
       "BookmarkResolutionError.notFound"},
      {"a reference that is no path", [](auto& test) { test.record.bookmark = "Respaldo"; },
       "BookmarkResolutionError.malformed"},
  };
  for (const auto& item : cases) {
    Destination test;
    item.change(test);
    const std::string result = test.resolved();
    // Cuts at the first space, so "ok /tmp/x/Respaldo" compares as "ok". The full text still
    // appears in the failure message.
    EXPECT_EQ(result.substr(0, result.find(' ')), item.result) << item.name << ": " << result;
    // Resolving never rewrites the record.
    EXPECT_EQ(test.record.volume.wholeDisk, "sdb") << item.name;
  }
}

TEST(BackupDestinationTest, NoRecordIsMadeOfARefusedDriveOrAnUntrustedFolder) {
  Destination test;
  test.answer = [] {
    return std::expected<BackupVolume, BackupVolumeFailure>(
        std::unexpected(BackupVolumeIssue::readOnly()));
  };
  // Calls make() directly, since the constructor has already made its record with the good answer.
  const auto refused = BackupDestinationRecord::make(test.drive, test.probe);
  ASSERT_FALSE(refused);
  EXPECT_EQ(named(refused.error()), "BackupVolumeIssue.readOnly");

  // Puts the good answer back, so the second refusal can come from the folder's mode alone.
  test.answer = [&test] { return std::expected<BackupVolume, BackupVolumeFailure>(test.found); };
  ::chmod(test.drive.c_str(), 0770);
  const auto shared = BackupDestinationRecord::make(test.drive, test.probe);
  ASSERT_FALSE(shared);
  EXPECT_EQ(named(shared.error()), "BackupError.destination");
}

// A refused choice says what the check found: on the folder's path, its
// drive, its place beside the home folder, its owner and its permissions.
TEST(BackupDestinationTest, ARefusedChoiceSaysWhatTheCheckFound) {
  using Problem = BackupDestinationProblem;
  // The probe's least telling answer. Four cases share it and expect four different problems, so
  // the check has to find the reason by itself from the path and the file system.
  const auto unidentified = [] {
    return std::expected<BackupVolume, BackupVolumeFailure>(std::unexpected(BackupError::volume));
  };
  const auto refusing = [](BackupVolumeIssue issue) {
    // Captures the issue by value, because the returned function is called after this one has
    // ended.
    return [issue] {
      return std::expected<BackupVolume, BackupVolumeFailure>(std::unexpected(issue));
    };
  };
  struct Case {
    const char* name;
    // Changes the world and returns the folder to check.
    std::function<std::string(Destination&)> prepare;
    std::optional<Problem> found;  // none: accepted
  };
  const Case cases[] = {
      {"a folder of the user on a drive of its own", [](Destination& test) { return test.drive; },
       std::nullopt},
      {"a folder that is not there (its drive unplugged)",
       [&](Destination& test) {
         // The probe fails too, but the missing folder is the more useful finding and must be the
         // one reported.
         test.answer = unidentified;
         return test.drive + "/unplugged/Copias";
       },
       Problem::notFound},
      {"a link on the path",
       [&](Destination& test) {
         test.answer = unidentified;
         return test.elsewhere.link(test.drive, "alias").string();
       },
       Problem::linkOnPath},
      {"a network or user-space file system",
       [&](Destination& test) {
         test.answer = unidentified;
         // Replaces the one call that tells a local file system from others; the folder itself is
         // an ordinary one.
         test.calls.localVolume = [](int) -> SystemResult<bool> { return false; };
         return test.drive;
       },
       Problem::notLocal},
      {"a drive that is no partition of a physical disk",
       [&](Destination& test) {
         // The folder exists, has no link on its path and is local, so what remains is that the
         // drive is no partition of a disk.
         test.answer = unidentified;
         return test.drive;
       },
       Problem::notPhysicalPartition},
      {"a FAT drive",
       [&](Destination& test) {
         test.answer = refusing(BackupVolumeIssue::unsupportedFormat("msdos"));
         return test.drive;
       },
       Problem::fileSystem},
      {"a read-only drive",
       [&](Destination& test) {
         test.answer = refusing(BackupVolumeIssue::readOnly());
         return test.drive;
       },
       Problem::readOnly},
      {"a read-only mount",
       [](Destination& test) {
         // Real figures with the read-only flag added. The probe accepts the drive here, so the
         // mount's own flag must be enough to refuse it.
         test.calls.fstatvfs = [](int descriptor, struct statvfs* statistics) {
           const int result = ::fstatvfs(descriptor, statistics);
           statistics->f_flag |= ST_RDONLY;
           return result;
         };
         return test.drive;
       },
       Problem::readOnly},
      {"the home folder's partition",
       [](Destination& test) {
         test.home = "/home/ana";
         // Partition alone is made equal while the volumes still differ. The next case does the
         // reverse, so either match is enough.
         test.homeDrive.partition = test.found.partition;
         return test.drive;
       },
       Problem::sameDriveAsHome},
      {"the home folder's volume",
       [](Destination& test) {
         test.home = "/home/ana";
         test.homeDrive.volume = test.found.volume;
         return test.drive;
       },
       Problem::sameDriveAsHome},
      {"another partition of the home folder's disk",
       [](Destination& test) {
         test.home = "/home/ana";
         // Both now lie on sdb. Sharing a disk is allowed as long as volume and partition differ.
         test.homeDrive.wholeDisk = test.found.wholeDisk;
         return test.drive;
       },
       std::nullopt},
      {"a home whose drive cannot be told",
       [&](Destination& test) {
         test.home = "/home/ana";
         // Without facts about the home's drive there is nothing to compare, and the choice is
         // accepted.
         test.homeAnswer = unidentified;
         return test.drive;
       },
       std::nullopt},
      {"a folder of another user",
       [](Destination& test) {
         if (::chown(test.drive.c_str(), testing::otherUser, testing::otherUser) != 0) {
           // Does not end the lambda, which has to return a folder in any case.
           ADD_FAILURE() << "chown needs root (CI runs as root)";
         }
         return test.drive;
       },
       Problem::notOwned},
      {"a folder its group may write to",
       [](Destination& test) {
         ::chmod(test.drive.c_str(), 0770);
         return test.drive;
       },
       Problem::sharedWrite},
      {"a folder with access-control entries",
       [](Destination& test) {
         // The entry grants no writing, so its mere presence is what counts.
         testing::run("setfacl -m u:65534:r-x " + test.drive);
         return test.drive;
       },
       Problem::accessControl},
  };
  for (const Case& item : cases) {
    // Names the case in each failure below, including the fatal ones.
    SCOPED_TRACE(item.name);
    Destination test;
    const std::string folder = item.prepare(test);
    const auto checked = test.check(folder);
    if (!item.found) {
      EXPECT_TRUE(checked) << toString(checked.error().problem);
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(toString(checked.error().problem), toString(*item.found));
    // The record the engine's other callers make, which knows no home, is
    // refused alike.
    if (test.home) continue;
    // make() returns just the cause, while check() adds the problem found. The causes must agree,
    // so both ways of choosing a folder refuse for the same reason.
    const auto made = BackupDestinationRecord::make(folder, test.probe, test.calls);
    ASSERT_FALSE(made);
    EXPECT_EQ(named(made.error()), named(checked.error().cause));
  }
}

// Where the user may not make the backup's working folder, the choice is
// refused; the kernel decides, so the check runs as another user.
TEST(BackupDestinationTest, AFolderTheUserMayNotWriteInIsRefused) {
  // The folder above must be open to everyone, or the other user could not reach either of the two
  // inside it.
  testing::TemporaryFolder shared(testing::TemporaryFolder::Access::everyone);
  // Belongs to the other user but lacks write permission even for its owner. Root would not be
  // stopped by these bits.
  const auto readOnly = shared.folder("Respaldo", 0500);
  const auto writable = shared.folder("Escribible", 0700);
  ASSERT_EQ(::chown(readOnly.c_str(), testing::otherUser, testing::otherUser), 0);
  ASSERT_EQ(::chown(writable.c_str(), testing::otherUser, testing::otherUser), 0);
  const BackupVolumeProbe probe = [](std::string_view) {
    return std::expected<BackupVolume, BackupVolumeFailure>(
        BackupVolume{"VOLUME-B", "PARTITION-B", "sdb", true});
  };
  const auto problem = [&](const std::filesystem::path& folder) {
    return testing::runAsOtherUser([&] {
      const auto checked = BackupDestinationRecord::check(folder.string(), probe, std::nullopt);
      // The offset keeps the first problem, whose value may be 0, apart from acceptance: 0 means
      // accepted, and n + 1 means problem n.
      return checked ? 0 : 1 + static_cast<int>(checked.error().problem);
    });
  };
  EXPECT_EQ(problem(readOnly), 1 + static_cast<int>(BackupDestinationProblem::noPermission));
  // The same owner and the same probe with mode 0700 pass, so the missing write permission alone
  // caused the refusal above.
  EXPECT_EQ(problem(writable), 0);
}

}  // namespace
}  // namespace quarvel
