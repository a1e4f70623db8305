/*
 * Checks BackupEngine::copyEntry, which copies one file, folder or link between two open folders
 * and returns the entry for the manifest. The fixture builds both trees on the real file system
 * and stamps an item's state; the engine must refuse an item that no longer matches the stamp it
 * is given. One test covers the three kinds that can be copied, the other a table of refusals with
 * the error each must give. Some rows set file attributes, an access-control entry or another
 * owner, so the process and the file system must permit that.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelSystem/Sha256Digest.h"
#include "QuarvelTrash/TrashFixtures.h"
#include "Support/TemporaryFolder.h"
#include "TestPrinting.h"

namespace quarvel {
namespace {

using testing::readWhole;
using testing::TemporaryFolder;

// A source tree and an empty destination tree, both open as folders.
class BackupCopyEntryTest : public ::testing::Test {
 protected:
  // Both folders are opened once and the descriptors are used for the whole test. A test may empty
  // the folders but must not replace them.
  BackupCopyEntryTest() {
    temporary.folder("source", 0700);
    temporary.folder("copy", 0700);
    source = ::open((temporary / "source").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    destination = ::open((temporary / "copy").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~BackupCopyEntryTest() override {
    ::close(source);
    ::close(destination);
  }

  // The stamp a review records: the status, and a link's target.
  TrashTreeStamp stampOf(const std::string& relative) const {
    const std::string path = (temporary / ("source/" + relative)).native();
    struct statx status {};
    // The flag stamps a link itself. Without it a dangling link would fail here and a working one
    // would get the stamp of its target. It covers the last path component only: links among the
    // parent folders are still followed.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status) != 0) {
      throw std::runtime_error("statx failed: " + path);
    }
    TrashTreeStamp stamp = TrashTreeStamp::of(status);
    // statx does not report where a link points, so the target is read separately, and only for
    // links.
    if (S_ISLNK(status.stx_mode)) stamp.symbolicLinkTarget = std::filesystem::read_symlink(path);
    return stamp;
  }

  // One relative path names the item on both sides, so "dir/file" needs a "dir" in the destination
  // as well.
  std::expected<BackupEntry, BackupError> copy(const std::string& relative,
                                               const TrashTreeStamp& expected) {
    return BackupEngine::copyEntry(source, destination, relative, expected, cancellation);
  }

  TemporaryFolder temporary;
  int source = -1;
  int destination = -1;
  // Never cancelled in these tests, so no refusal here can come from it.
  BackupCancellation cancellation;
};

TEST_F(BackupCopyEntryTest, CopiesFilesFoldersAndLinksAsTheManifestRecordsThem) {
  // 2,097,155 bytes: the odd three bytes past 2 MiB leave a short last piece for a copy that works
  // in chunks of a power of two.
  const std::string data(2 * 1024 * 1024 + 3, 'd');
  temporary.file("source/dir/file", data, 0644);
  ::chmod((temporary / "source/dir").c_str(), 0751);
  // The target does not exist, so the entry can only succeed if the link is copied as a link and
  // not followed.
  temporary.link("../elsewhere/not-there", "source/dir/link");
  // A missing destination parent is refused, not created, so this folder has to exist before the
  // file and the link are copied.
  temporary.folder("copy/dir", 0700);

  const auto file = copy("dir/file", stampOf("dir/file"));
  ASSERT_TRUE(file) << toString(file.error());
  EXPECT_EQ(file->path, "dir/file");
  EXPECT_EQ(file->kind, "file");
  EXPECT_EQ(file->bytes, static_cast<std::int64_t>(data.size()));
  // The original's permissions are kept in the entry, not on the copy: 0644 is recorded while the
  // copied file gets 0600, and below 0751 is recorded while the copied folder gets 0700.
  EXPECT_EQ(file->mode, 0644);
  EXPECT_EQ(file->digest, Sha256Digest::of(data));
  // Stamping again after the copy is valid because reading a file leaves its modification time
  // alone.
  EXPECT_EQ(file->modified, stampOf("dir/file").modifiedSeconds);
  EXPECT_EQ(file->nanos, stampOf("dir/file").modifiedNanos);
  EXPECT_FALSE(file->link);
  EXPECT_EQ(readWhole(temporary / "copy/dir/file"), data);
  EXPECT_EQ(std::filesystem::status(temporary / "copy/dir/file").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const auto link = copy("dir/link", stampOf("dir/link"));
  ASSERT_TRUE(link) << toString(link.error());
  EXPECT_EQ(link->kind, "link");
  EXPECT_EQ(link->bytes, 0);
  EXPECT_EQ(link->digest, "");
  EXPECT_EQ(link->link, "../elsewhere/not-there");
  EXPECT_EQ(std::filesystem::read_symlink(temporary / "copy/dir/link"), "../elsewhere/not-there");

  // An existing copy of a folder is a conflict, so the one made by hand above has to go first.
  std::filesystem::remove_all(temporary / "copy/dir");
  const auto made = copy("dir", stampOf("dir"));
  ASSERT_TRUE(made) << toString(made.error());
  EXPECT_EQ(made->kind, "directory");
  EXPECT_EQ(made->mode, 0751);
  EXPECT_EQ(made->digest, "");
  EXPECT_EQ(std::filesystem::status(temporary / "copy/dir").permissions(),
            std::filesystem::perms::owner_all);
}

TEST_F(BackupCopyEntryTest, RefusesWhatDiffersFromItsStampOrCannotBeCopied) {
  struct Case {
    const char* name;
    // Makes the entry at "item" (or below) and returns the path to copy and
    // the stamp to expect.
    std::function<std::pair<std::string, TrashTreeStamp>()> make;
    BackupError error;
  };
  // Stamps the item as it stands once it is fully set up. Item and stamp therefore agree, and the
  // refusal must have another cause; rows that want a mismatch build the pair themselves.
  const auto plain = [&](const std::string& path) { return std::pair{path, stampOf(path)}; };
  // Lives outside the rows because the attribute must still be set when the copy runs, after make
  // has returned.
  std::optional<testing::ScopedAttribute> locked;
  const Case cases[] = {
      {"a file with a second hard link",
       [&] {
         temporary.file("source/item", "x", 0600);
         testing::hardLink(temporary / "source/item", temporary / "source/other");
         return plain("item");
       },
       BackupError::unsupported},
      {"a named pipe",
       [&] {
         testing::makeFifo(temporary / "source/item");
         return plain("item");
       },
       BackupError::unsupported},
      {"a file with an access-control entry",
       [&] {
         temporary.file("source/item", "x", 0600);
         testing::run("setfacl -m u:65534:r " + (temporary / "source/item").native());
         return plain("item");
       },
       BackupError::unsupported},
      {"an immutable file",
       [&] {
         temporary.file("source/item", "x", 0600);
         locked.emplace(temporary / "source/item", FS_IMMUTABLE_FL);
         return plain("item");
       },
       BackupError::changed},
      {"an append-only file",
       [&] {
         temporary.file("source/item", "x", 0600);
         locked.emplace(temporary / "source/item", FS_APPEND_FL);
         return plain("item");
       },
       BackupError::changed},
      {"a file of another user",
       [&] {
         temporary.file("source/item", "x", 0600);
         testing::giveToOtherUser(temporary / "source/item");
         return plain("item");
       },
       BackupError::changed},
      {"a file changed since its stamp",
       [&] {
         temporary.file("source/item", "x", 0600);
         // Taken while the file holds one byte; the write that follows makes it two.
         const auto stamp = stampOf("item");
         temporary.file("source/item", "xy", 0600);
         return std::pair{std::string("item"), stamp};
       },
       BackupError::changed},
      {"a file replaced since its stamp",
       [&] {
         temporary.file("source/item", "x", 0600);
         const auto stamp = stampOf("item");
         // Name, content, size and mode end up the same as before. What differs is the file behind
         // the name, so comparing contents alone would miss the swap.
         temporary.file("source/new", "x", 0600);
         std::filesystem::rename(temporary / "source/new", temporary / "source/item");
         return std::pair{std::string("item"), stamp};
       },
       BackupError::changed},
      {"a link whose target is not the reviewed one",
       [&] {
         temporary.link("a", "source/item");
         auto stamp = stampOf("item");
         // Only the target is altered and the rest of the stamp is right, so nothing but a
         // comparison of targets can catch this.
         stamp.symbolicLinkTarget = "b";
         return std::pair{std::string("item"), stamp};
       },
       BackupError::changed},
      {"a link with a second hard link",
       [&] {
         temporary.link("a", "source/item");
         testing::hardLink(temporary / "source/item", temporary / "source/other");
         return plain("item");
       },
       BackupError::unsupported},
      {"a parent folder that became a link",
       [&] {
         // "real/item" and "dir/item" reach the same file, so the stamp fits and the refusal must
         // come from "dir" being a link. The folder made in the copy rules out a missing
         // destination parent, which would give the same error.
         temporary.file("source/real/item", "x", 0600);
         temporary.link("real", "source/dir");
         temporary.folder("copy/dir", 0700);
         return std::pair{std::string("dir/item"), stampOf("real/item")};
       },
       BackupError::changed},
      {"a destination parent that is missing",
       [&] {
         temporary.file("source/dir/item", "x", 0600);
         return plain("dir/item");
       },
       BackupError::changed},
      {"a folder whose copy exists",
       [&] {
         temporary.folder("source/item", 0700);
         temporary.folder("copy/item", 0700);
         return plain("item");
       },
       BackupError::conflict},
      {"a file whose copy exists",
       [&] {
         temporary.file("source/item", "x", 0600);
         temporary.file("copy/item", "old", 0600);
         return plain("item");
       },
       BackupError::io},
  };
  for (const Case& item : cases) {
    // An immutable or append-only file cannot be deleted, so the attribute has to be lifted before
    // the clean-up.
    locked.reset();
    // Only the contents go. The two folders stay because the fixture's descriptors refer to them;
    // recreated ones would leave the descriptors on deleted folders.
    for (const char* side : {"source", "copy"}) {
      for (const auto& entry : std::filesystem::directory_iterator(temporary / side)) {
        std::filesystem::remove_all(entry.path());
      }
    }
    const auto [path, stamp] = item.make();
    const auto copied = copy(path, stamp);
    ASSERT_FALSE(copied) << item.name;
    EXPECT_EQ(copied.error(), item.error) << item.name;
  }
  locked.reset();
  // Relies on the row with the existing file copy being last: after any other row the next pass
  // would have removed "copy/item" before this check.
  EXPECT_EQ(readWhole(temporary / "copy/item"), "old") << "an existing copy is never replaced";
}

}  // namespace
}  // namespace quarvel
