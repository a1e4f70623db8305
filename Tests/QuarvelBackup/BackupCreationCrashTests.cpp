#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildStatus.h"
#include "BackupCreationFixtures.h"

// Creation killed at each step, and a drive that is or becomes full: what is
// left on the drive is an incomplete folder or a whole backup, never a
// backup without its manifest, and the originals are as they were.

namespace quarvel {
namespace {

using testing::BackupCreationTest;
using testing::bare;
using testing::namesIn;


TEST_F(BackupCreationTest, AKilledCreationLeavesAnIncompleteFolderOrAWholeBackup) {
  home.file("Documents/F/a", "alpha", 0600);
  home.file("Documents/F/sub/b", std::string(1024 * 1024 + 1, 'b'), 0600);
  home.file("Documents/nota.txt", "nota", 0600);
  const TrashReviewPlan plan = review({"F"}, {"nota.txt"});

  // "first-entry" is a kill in the middle of copying, from the progress callback.
  for (const std::string stop :
       {"backup-working", "first-entry", "backup-copied", "backup-manifest", ""}) {
    for (const auto& name : namesIn(drive)) std::filesystem::remove_all(drive + "/" + name);
    const int status = testing::runInChild([&] {
      const auto result = BackupEngine::create(
          plan, drive, cancellation, 90, probe,
          [&](std::int64_t done, std::int64_t) {
            if (stop == "first-entry" && done == 1) ::raise(SIGKILL);
          },
          [&](std::string_view step) {
            if (step == stop) ::raise(SIGKILL);
          });
      return result ? 0 : 1;
    });
    const auto names = namesIn(drive);
    ASSERT_EQ(names.size(), 1u) << stop;
    if (stop.empty()) {
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(names[0].starts_with("Quarvel-Backup-"));
    } else {
      EXPECT_EQ(status, testing::killedChild) << stop;
      EXPECT_TRUE(names[0].starts_with(".Quarvel-Backup-incomplete-")) << stop;
    }
    for (const auto& name : names) {
      if (name.starts_with("Quarvel-Backup-")) {
        const auto loaded = BackupEngine::load(drive + "/" + name);
        ASSERT_TRUE(loaded) << stop;
        EXPECT_EQ(loaded->entries.size(), 5u) << stop;
      }
    }
    expectOriginalsUnchanged(plan);
  }
}

// Fills the file system under `folder` to its last byte.
void fill(const std::string& folder) {
  const int fd =
      ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot make the filler");
  const std::string chunk(64 * 1024, 'f');
  while (::write(fd, chunk.data(), chunk.size()) > 0) {
  }
  ::close(fd);
}

TEST_F(BackupCreationTest, AFullDriveStopsCreationAndLeavesTheOriginalsAlone) {
  home.file("Documents/F/a", std::string(512 * 1024, 'a'), 0600);
  home.file("Documents/F/b", std::string(512 * 1024, 'b'), 0600);
  const TrashReviewPlan plan = review({"F"}, {});
  const std::string mountPoint = elsewhere.folder("mount").native();

  // Codes of the checks in the child, which alone sees its tmpfs.
  enum { ok, notMounted = 10, notRefused, written, notFailed, wrongFailure };
  const auto onTmpfs = [&](const char* options) {
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options) != 0) return false;
    drive = mountPoint + "/drive";
    volumes[drive] = destinationVolume;
    return ::mkdir(drive.c_str(), 0700) == 0 && ::chmod(drive.c_str(), 0700) == 0;
  };

  // Too small for the copy and its 64 MiB margin: nothing is written.
  EXPECT_EQ(testing::runInPrivateMounts([&] {
              if (!onTmpfs("size=1m")) return notMounted;
              const auto result = create(plan);
              if (result || result.error() != bare(BackupError::space)) return notRefused;
              return namesIn(drive).empty() ? ok : written;
            }),
            ok);

  // Room enough when checked, full once the working folder exists: the
  // failure is the write's, in that folder.
  EXPECT_EQ(
      testing::runInPrivateMounts([&] {
        if (!onTmpfs("size=66m")) return notMounted;
        const auto result = create(plan, 90, [&](std::string_view step) {
          if (step == "backup-working") fill(mountPoint);
        });
        if (result) return notFailed;
        const auto names = namesIn(drive);
        if (names.size() != 1 || !names[0].starts_with(".Quarvel-Backup-incomplete-")) {
          return wrongFailure;
        }
        const BackupOperationError expected(BackupFailure{BackupError::io, drive + "/" + names[0]});
        return result.error() == expected ? ok : wrongFailure;
      }),
      ok);
  expectOriginalsUnchanged(plan);
}

}  // namespace
}  // namespace quarvel
