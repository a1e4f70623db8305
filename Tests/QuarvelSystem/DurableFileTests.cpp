/*
 * Checks that DurableFile puts a complete file under its name, and that a failure before that
 * point leaves nothing new in the folder. Each test opens a temporary folder, passes its
 * descriptor with a single file name, and then looks at the names and contents that remain. The
 * bytes first go to a hidden file, which is flushed and then takes the final name, after which the
 * folder is flushed. FileSafetyCalls holds the system calls used on the way, so a test can replace
 * one of them to fail a chosen step or to look at the folder in the middle of a write.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "QuarvelSystem/DurableFile.h"
#include "QuarvelSystem/FileSystem.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// Throws instead of using an ASSERT, which works only in functions returning void. The caller owns
// the descriptor and must keep it alive while its number is in use.
FileDescriptor openFolder(const std::string& path) {
  auto folder = openNoLinks(path, O_RDONLY | O_DIRECTORY);
  if (!folder) throw std::runtime_error("open failed: " + path);
  return std::move(*folder);
}

TEST(DurableFileTest, WritesTheWholeFileWithExactlyItsMode) {
  TemporaryFolder tree;
  const FileDescriptor folder = openFolder(tree.path());
  // This umask would strip every permission bit from a new file, so 0640 can appear only if the
  // mode is set regardless of it. It belongs to the whole process and is put back before any
  // assertion can leave the test.
  const mode_t previous = ::umask(0777);
  const auto written = DurableFile::create(folder.get(), "RECUPERACION.json", "{\"a\":1}", 0640);
  ::umask(previous);
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(testing::readWhole(tree / "RECUPERACION.json"), "{\"a\":1}");
  struct stat status {};
  ::lstat((tree / "RECUPERACION.json").c_str(), &status);
  EXPECT_EQ(status.st_mode, S_IFREG | 0640);
  // The final name stands alone: no hidden file stays beside it.
  EXPECT_EQ(testing::namesIn(tree.path()), std::vector<std::string>{"RECUPERACION.json"});
}

TEST(DurableFileTest, AnExistingNameIsNeverReplaced) {
  TemporaryFolder tree;
  TemporaryFolder outside;
  tree.file("taken", "old");
  outside.file("target", "outside");
  tree.link(outside / "target", "link");
  const FileDescriptor folder = openFolder(tree.path());
  // A link counts as a taken name. It is neither replaced nor followed, so its target outside
  // keeps its contents.
  for (const char* name : {"taken", "link"}) {
    const auto written = DurableFile::create(folder.get(), name, "new");
    ASSERT_FALSE(written.has_value()) << name;
    EXPECT_EQ(written.error(), EEXIST) << name;
  }
  EXPECT_EQ(testing::readWhole(tree / "taken"), "old");
  EXPECT_EQ(testing::readWhole(outside / "target"), "outside");
  EXPECT_EQ(testing::namesIn(tree.path()), (std::vector<std::string>{"link", "taken"}));
  EXPECT_EQ(DurableFile::create(folder.get(), "a/b", "x").error(), EINVAL);
}

TEST(DurableFileTest, AFailureBeforeTheRenameLeavesNothing) {
  // inject changes one call in a fresh copy of the system's table, and error is the errno that
  // create must then hand back.
  struct FailureCase {
    const char* name;
    std::function<void(FileSafetyCalls&)> inject;
    int error;
  };
  const FailureCase cases[] = {
      {"a write that fails at once",
       [](FileSafetyCalls& calls) {
         calls.write = [](int, const void*, size_t) -> ssize_t {
           errno = ENOSPC;
           return -1;
         };
       },
       ENOSPC},
      {"a short write, then a failure",
       [](FileSafetyCalls& calls) {
         // The flag lives in the closure. The first call writes "012" of the ten bytes and reports
         // 3, so create must call again for the rest; that call fails, and the partial file has to
         // go.
         calls.write = [written = false](int fd, const void* data, size_t) mutable -> ssize_t {
           if (written) {
             errno = EIO;
             return -1;
           }
           written = true;
           return ::write(fd, data, 3);
         };
       },
       EIO},
      {"the file's flush",
       [](FileSafetyCalls& calls) {
         // A folder's flush succeeds here, so the failure can come only from the file's own flush,
         // before the file has its name.
         calls.fsync = [](int fd) {
           struct stat status {};
           ::fstat(fd, &status);
           if (S_ISDIR(status.st_mode)) return 0;
           errno = EIO;
           return -1;
         };
       },
       EIO},
  };
  for (const FailureCase& item : cases) {
    TemporaryFolder tree;
    const FileDescriptor folder = openFolder(tree.path());
    FileSafetyCalls calls = FileSafetyCalls::system();
    item.inject(calls);
    const auto written = DurableFile::create(folder.get(), "receipt", "0123456789", 0600, calls);
    ASSERT_FALSE(written.has_value()) << item.name;
    EXPECT_EQ(written.error(), item.error) << item.name;
    // Neither the final name nor the hidden one may remain.
    EXPECT_TRUE(testing::namesIn(tree.path()).empty()) << item.name;
  }
}

TEST(DurableFileTest, AFolderThatCannotBeFlushedIsReported) {
  TemporaryFolder tree;
  const FileDescriptor folder = openFolder(tree.path());
  FileSafetyCalls calls = FileSafetyCalls::system();
  // Fails only for the descriptor the test passed in. The file's own flush is real, so the error
  // comes after the file has its name.
  calls.fsync = [&](int fd) {
    if (fd != folder.get()) return ::fsync(fd);
    errno = EIO;
    return -1;
  };
  const auto written = DurableFile::create(folder.get(), "receipt", "whole", 0600, calls);
  ASSERT_FALSE(written.has_value());
  // An error from create therefore does not prove that the name is free: here the whole file is
  // already in place.
  EXPECT_EQ(written.error(), EIO);
  EXPECT_EQ(testing::readWhole(tree / "receipt"), "whole") << "complete, durability unknown";
}

TEST(DurableFileTest, AFullDiskLeavesNoPartOfTheFile) {
  TemporaryFolder tree;
  const std::string volume = tree.folder("volume");
  // The body reports by number: 10 for a failed mount, 11 for a wrong result of create, 12 for
  // names left behind and 0 for success.
  const int status = testing::runInPrivateMounts([&] {
    if (!testing::mountForTest("", volume)) return 10;
    // Fill the 1 MiB volume.
    const int filler = ::open((volume + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'x');
    // A last short write still counts as progress; the loop ends once not a single byte fits.
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
    const FileDescriptor folder = openFolder(volume);
    const auto written = DurableFile::create(folder.get(), "receipt", std::string(20000, 'r'));
    if (written || written.error() != ENOSPC) return 11;
    if (testing::namesIn(volume) != std::vector<std::string>{"filler"}) return 12;
    return 0;
  });
  EXPECT_EQ(status, 0) << "249: no private mount namespace (the test needs root)";
}

// The hidden file carries the id of the work it belongs to, so that one a
// crash left behind is known for whose it is.
TEST(DurableFileTest, TheHiddenFileIsNamedAfterItsWork) {
  TemporaryFolder tree;
  const FileDescriptor folder = openFolder(tree.path());
  const std::string id = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
  std::vector<std::string> seen;
  FileSafetyCalls calls = FileSafetyCalls::system();
  // Lists the folder just before the bytes are written, while the file still has its hidden name.
  calls.write = [&](int file, const void* bytes, size_t size) {
    seen = testing::namesIn(tree.path());
    return ::write(file, bytes, size);
  };
  ASSERT_TRUE(DurableFile::create(folder.get(), "receipt", "whole", 0600, calls, id));
  EXPECT_EQ(seen, std::vector<std::string>{".Quarvel-Writing-" + id});
  EXPECT_EQ(testing::namesIn(tree.path()), std::vector<std::string>{"receipt"});
  // The id becomes part of a file name, so a slash in it is refused as it is in the name itself.
  EXPECT_EQ(DurableFile::create(folder.get(), "other", "x", 0600, calls, "a/b").error(), EINVAL);
}

// A locked write hands back its file locked before the name holds it, and
// may replace the name while the old file keeps its own lock.
TEST(DurableFileTest, ALockedWriteIsLockedUnderItsNameAndMayReplaceIt) {
  TemporaryFolder tree;
  const FileDescriptor folder = openFolder(tree.path());
  // A flock lock belongs to one opening of a file, so a second open conflicts with it even within
  // the same process. If the lock is granted after all, it ends when the descriptor closes on
  // return.
  const auto lockedByOthers = [&] {
    FileDescriptor other(::open((tree / "record").c_str(), O_RDONLY | O_CLOEXEC));
    return other.get() >= 0 && ::flock(other.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  };
  auto first = DurableFile::createLocked(folder.get(), "record", "one", 0600, "id", false);
  ASSERT_TRUE(first);
  EXPECT_TRUE(lockedByOthers());
  EXPECT_EQ(DurableFile::createLocked(folder.get(), "record", "two", 0600, "id", false).error(),
            EEXIST);
  auto second = DurableFile::createLocked(folder.get(), "record", "two", 0600, "id", true);
  ASSERT_TRUE(second);
  // The old file loses its lock here, but the name now leads to the new file, whose lock is held
  // by second.
  first->reset();
  EXPECT_TRUE(lockedByOthers());
  EXPECT_EQ(testing::readWhole(tree / "record"), "two");
  second->reset();
  EXPECT_FALSE(lockedByOthers());
  EXPECT_EQ(testing::namesIn(tree.path()), std::vector<std::string>{"record"});
}

}  // namespace
}  // namespace quarvel
