/*
 * Checks the folder that holds index.qvx and index.lock, on real files with real modes, owners and
 * links. open judges the path and the folder, read and write judge the index file, and locked runs
 * a body while holding the lock file. Refusals are told apart by error: notInitialized for a
 * missing folder, unsafeStorage, corrupt, capacity, busy and unavailable. Tests that expect a
 * refused write also check that the old index is intact and that no temporary file stays behind.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "QuarvelMetadataIndex/SecureIndexDirectory.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;
using Error = MetadataIndexError;

constexpr std::size_t limit = SecureIndexDirectory::maximumIndexBytes;

// lstat describes a link itself and not its target. The mask keeps the setuid, setgid and sticky
// bits along with the permissions, so a stray one breaks an exact comparison.
mode_t modeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// A dangling link counts as existing, since lstat does not follow it.
bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Names in the folder other than "." and "..".
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename());
  }
  // directory_iterator promises no order, so the names are sorted before tests compare them.
  std::ranges::sort(names);
  return names;
}

class SecureIndexDirectoryTest : public ::testing::Test {
 protected:
  // The index folder, made private as the index makes it.
  std::string privateRoot() {
    const std::string root = tree.folder("Quarvel/MetadataIndex", 0700);
    return root;
  }
  SecureIndexDirectory opened(const std::string& root) {
    auto directory = SecureIndexDirectory::open(root, false);
    // ASSERT macros need a void function, so a failed open is thrown; Google Test reports the
    // exception as a failure of the test.
    if (!directory) throw std::runtime_error(std::string("open: ") + toString(directory.error()));
    return std::move(*directory);
  }

  TemporaryFolder tree;
};

TEST_F(SecureIndexDirectoryTest, RefusesAnUnsafeRootBeforeOpeningAnything) {
  // The length 8 is given because a plain literal would stop at the NUL and become "/tmp/a",
  // hiding the case. "/tmp" is an ordinary absolute path and is still refused, as is "/".
  const std::vector<std::string> roots = {"relative/index",
                                          std::string("/tmp/a\0b", 8),
                                          "/tmp/./index",
                                          "/tmp/x/../index",
                                          "/",
                                          "/tmp",
                                          ""};
  for (const std::string& root : roots) {
    // With create set, a refusal must also come before any folder is made, which the check on
    // "relative" below confirms.
    for (const bool create : {false, true}) {
      const auto directory = SecureIndexDirectory::open(root, create);
      ASSERT_FALSE(directory) << root;
      EXPECT_EQ(directory.error(), Error::unsafeStorage) << root;
    }
  }
  EXPECT_FALSE(exists("relative"));
}

TEST_F(SecureIndexDirectoryTest, MakesMissingFoldersPrivateOnlyWhenAskedTo) {
  const std::string root = tree / "Quarvel/MetadataIndex";
  const auto refused = SecureIndexDirectory::open(root, false);
  ASSERT_FALSE(refused);
  // A missing folder has its own error, so a caller can tell "nothing here yet" from a folder that
  // is refused.
  EXPECT_EQ(refused.error(), Error::notInitialized);
  EXPECT_FALSE(exists(tree / "Quarvel"));

  ::umask(022);
  ASSERT_TRUE(SecureIndexDirectory::open(root, true));
  // Under umask 022 a folder requested with mode 0777 would come out as 0755. Finding 0700 on both
  // levels shows that the parent is made private too, not just the index folder.
  EXPECT_EQ(modeOf(tree / "Quarvel"), 0700u);
  EXPECT_EQ(modeOf(root), 0700u);
  // Opening makes no file.
  EXPECT_TRUE(namesIn(root).empty());
  EXPECT_TRUE(SecureIndexDirectory::open(root, false));
}

TEST_F(SecureIndexDirectoryTest, ALinkOnTheWayIsNeverFollowed) {
  tree.folder("real/MetadataIndex", 0700);
  tree.link(tree / "real", "linked");
  tree.link(tree / "real/MetadataIndex", "direct");
  // In the first path the link is a middle component, in the second it is the last one. Both
  // targets are real private folders, so the link alone is the reason for the refusal.
  for (const std::string root : {tree / "linked/MetadataIndex", tree / "direct"}) {
    for (const bool create : {false, true}) {
      const auto directory = SecureIndexDirectory::open(root, create);
      ASSERT_FALSE(directory) << root;
      EXPECT_EQ(directory.error(), Error::unavailable) << root;
    }
  }
}

TEST_F(SecureIndexDirectoryTest, TheFolderMustBePrivateMineAndLocal) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> change;
    SecureIndexDirectory::VolumeCheck volume;
  };
  // Reports a local volume, so that in the first three cases nothing but the mode or owner can
  // cause the refusal. An error from the check, EIO below, must count as a refusal and not as
  // local.
  const auto local = [](int) -> SystemResult<bool> { return true; };
  const Case cases[] = {
      {"group and others may read", [](auto& root) { ::chmod(root.c_str(), 0755); }, local},
      {"group may write", [](auto& root) { ::chmod(root.c_str(), 0720); }, local},
      {"another owner",
       [](auto& root) { ASSERT_EQ(::chown(root.c_str(), testing::otherUser, -1), 0); }, local},
      {"a network volume", [](auto&) {}, [](int) -> SystemResult<bool> { return false; }},
      {"an unreadable volume", [](auto&) {},
       [](int) -> SystemResult<bool> { return std::unexpected(EIO); }},
  };
  for (const auto& c : cases) {
    // A new folder for every case keeps one case's mode or owner from deciding the next.
    TemporaryFolder fresh;
    const std::string root = fresh.folder("Quarvel/MetadataIndex", 0700);
    // A failed ASSERT inside change returns from that lambda alone: the failure is recorded, but
    // the checks below still run on an unchanged folder.
    c.change(root);
    const auto directory = SecureIndexDirectory::open(root, false, c.volume);
    ASSERT_FALSE(directory) << c.name;
    EXPECT_EQ(directory.error(), Error::unsafeStorage) << c.name;
  }
}

TEST_F(SecureIndexDirectoryTest, ReadsOnlyATrustedFileOfAPossibleSize) {
  const std::string root = privateRoot();
  const std::string index = root + "/index.qvx";
  const auto directory = opened(root);

  struct Case {
    std::size_t bytes;
    bool read;
  };
  // Both ends of the range are tried from both sides: 28 bytes is the smallest size accepted and
  // limit the largest. The filler 'x' is accepted, so read judges the file and its size, not its
  // contents.
  for (const Case c :
       {Case{27, false}, Case{28, true}, Case{limit, true}, Case{limit + 1, false}}) {
    tree.file("Quarvel/MetadataIndex/index.qvx", std::string(c.bytes, 'x'), 0600);
    // The directory was opened before any index existed, so read has to look the file up when
    // called.
    const auto read = directory.read();
    if (c.read) {
      ASSERT_TRUE(read) << c.bytes;
      ASSERT_TRUE(*read);
      EXPECT_EQ((*read)->size(), c.bytes);
    } else {
      ASSERT_FALSE(read) << c.bytes;
      EXPECT_EQ(read.error(), Error::corrupt) << c.bytes;
    }
  }
  ASSERT_EQ(::unlink(index.c_str()), 0);
  const auto absent = directory.read();
  // No index is a success that carries an empty optional. A caller must test both layers before
  // using the bytes.
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
  EXPECT_EQ(directory.hasIndex(), false);
}

TEST_F(SecureIndexDirectoryTest, AnUntrustedIndexIsNeitherReadNorReplaced) {
  struct Case {
    const char* name;
    std::function<void(TemporaryFolder&, const std::string&)> make;
    Error onRead;
  };
  // 64 bytes is an accepted size, so the refusals below can't be due to length.
  const std::string old(64, 'o');
  const Case cases[] = {
      {"a link",
       [&](auto& t, auto& index) {
         t.file("elsewhere", old, 0600);
         std::filesystem::create_symlink(t / "elsewhere", index);
       },
       Error::unsafeStorage},
      {"readable by others",
       [&](auto& t, auto&) { t.file("Quarvel/MetadataIndex/index.qvx", old, 0644); },
       Error::corrupt},
      {"two links",
       [&](auto& t, auto& index) {
         t.file("Quarvel/MetadataIndex/index.qvx", old, 0600);
         ASSERT_EQ(::link(index.c_str(), (t / "second-name").c_str()), 0);
       },
       Error::corrupt},
      {"another owner",
       [&](auto& t, auto& index) {
         t.file("Quarvel/MetadataIndex/index.qvx", old, 0600);
         ASSERT_EQ(::chown(index.c_str(), testing::otherUser, -1), 0);
       },
       Error::corrupt},
      {"a folder", [&](auto&, auto& index) { ::mkdir(index.c_str(), 0700); }, Error::corrupt},
  };
  for (const auto& c : cases) {
    TemporaryFolder fresh;
    const std::string root = fresh.folder("Quarvel/MetadataIndex", 0700);
    const std::string index = root + "/index.qvx";
    c.make(fresh, index);
    auto directory = SecureIndexDirectory::open(root, false);
    ASSERT_TRUE(directory) << c.name;
    // hasIndex answers whether something bears the name, even a link or a folder; it does not say
    // that read will accept it.
    EXPECT_EQ(directory->hasIndex(), true) << c.name;

    const auto read = directory->read();
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), c.onRead) << c.name;

    // The new text differs from the old in length and letter, so a replacement would show in the
    // comparison below.
    const auto written = directory->write(std::string(100, 'n'));
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error(), Error::unsafeStorage) << c.name;
    // Whatever stood there is untouched, and the temporary file is gone.
    if (std::filesystem::is_regular_file(index)) {
      // For the link this reads the target, because is_regular_file follows links; for the folder
      // the check is passed over.
      EXPECT_EQ(testing::readWhole(index), old) << c.name;
    }
    // The second hard link lies outside the index folder, so one name is expected in that case
    // too.
    EXPECT_EQ(namesIn(root), std::vector<std::string>{"index.qvx"}) << c.name;
  }
}

TEST_F(SecureIndexDirectoryTest, WritesReplaceThePrivateFileWholeUpToTheLimit) {
  const std::string root = privateRoot();
  const std::string index = root + "/index.qvx";
  const auto directory = opened(root);
  ::umask(022);

  ASSERT_TRUE(directory.write(std::string(40, 'a')));
  EXPECT_EQ(modeOf(index), 0600u);
  // Exactly limit bytes is still accepted; one byte more gives capacity and leaves this content in
  // place.
  const std::string full(limit, 'b');
  ASSERT_TRUE(directory.write(full));
  EXPECT_EQ(testing::readWhole(index), full);

  const auto tooLarge = directory.write(std::string(limit + 1, 'c'));
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error(), Error::capacity);
  EXPECT_EQ(testing::readWhole(index), full);
  EXPECT_EQ(namesIn(root), std::vector<std::string>{"index.qvx"});
}

TEST_F(SecureIndexDirectoryTest, AFullDiskKeepsTheOldIndexAndLeavesNoTemporaryFile) {
  const std::string root = privateRoot();
  const std::string old(100, 'o');
  // A 64 KiB tmpfs in a private mount namespace of a forked child, so that
  // the mount dies with it.
  const int status = testing::runInChild([&] {
    // Codes from 200 mean that the mount could not be set up, and lead to a skip; 1 to 4 are real
    // failures. Unsharing the mount namespace alone needs privilege, so the second try adds a user
    // namespace, which can grant it.
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return 200;
    // Without private propagation, the mount below could spread to the parent's namespace and
    // outlive the child.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 201;
    if (::mount("quarvel-test", root.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) return 202;
    // Opened after the mount, so that the directory refers to the tmpfs and not to the folder it
    // covers. The mount's mode=0700 lets it pass as private.
    auto directory = SecureIndexDirectory::open(root, false);
    if (!directory || !directory->write(old)) return 1;
    // 1 MiB can't fit in 64 KiB. The expected error is unavailable, as capacity is for text over
    // the index's own limit.
    const auto failed = directory->write(std::string(1 << 20, 'n'));
    if (failed || failed.error() != Error::unavailable) return 2;
    if (testing::readWhole(root + "/index.qvx") != old) return 3;
    if (namesIn(root) != std::vector<std::string>{"index.qvx"}) return 4;
    return 0;
  });
  if (status >= 200 && status < 250) {
    GTEST_SKIP() << "this system lets the test make no private mount (step " << status << ")";
  }
  EXPECT_EQ(status, 0);
}

TEST_F(SecureIndexDirectoryTest, OnlyTheFirstWriteOfANewIndexMakesTheLockFile) {
  const std::string root = privateRoot();
  const std::string lock = root + "/index.lock";
  const auto directory = opened(root);
  // The value 7 shows that locked returns the body's own result.
  const auto body = []() -> std::expected<int, Error> { return 7; };

  // Reading a folder without an index makes nothing.
  const auto read = directory.locked(false, body);
  // The body itself can't fail, so this error comes from the missing lock file.
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), Error::unsafeStorage);
  EXPECT_FALSE(exists(lock));

  ::umask(022);
  EXPECT_EQ(directory.locked(true, body), 7);
  EXPECT_EQ(modeOf(lock), 0600u);
  // Once the lock file exists, a reader gets in even though there is still no index.
  EXPECT_EQ(directory.locked(false, body), 7);

  // An index whose lock file vanished was not made here: refused, not made.
  tree.file("Quarvel/MetadataIndex/index.qvx", std::string(40, 'x'), 0600);
  ASSERT_EQ(::unlink(lock.c_str()), 0);
  // With an index present, even a writer may not make the lock file anew, unlike in the empty
  // folder above.
  for (const bool write : {false, true}) {
    const auto refused = directory.locked(write, body);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), Error::unsafeStorage);
  }
  EXPECT_FALSE(exists(lock));

  // The body's own error passes through unchanged.
  tree.file("Quarvel/MetadataIndex/index.lock", "", 0600);
  const auto failing = directory.locked(
      true, []() -> std::expected<int, Error> { return std::unexpected(Error::capacity); });
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error(), Error::capacity);
}

TEST_F(SecureIndexDirectoryTest, AnUntrustedLockFileIsRefused) {
  const std::string root = privateRoot();
  // An index is in place, so a lock file must already be there and is judged as found.
  tree.file("Quarvel/MetadataIndex/index.qvx", std::string(40, 'x'), 0600);
  tree.file("elsewhere", "", 0600);
  const auto body = []() -> std::expected<int, Error> { return 1; };
  for (const auto& make : std::vector<std::function<void(const std::string&)>>{
           [&](auto& lock) { std::filesystem::create_symlink(tree / "elsewhere", lock); },
           [&](auto&) { tree.file("Quarvel/MetadataIndex/index.lock", "", 0644); },
       }) {
    // remove deletes a link and not its target, and is no error in the first round, when there is
    // nothing to delete.
    std::filesystem::remove(root + "/index.lock");
    make(root + "/index.lock");
    const auto refused = opened(root).locked(true, body);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), Error::unsafeStorage);
  }
}

TEST_F(SecureIndexDirectoryTest, ConflictingHoldersFailAtOnceAndReadersShare) {
  const std::string root = privateRoot();
  // Two separate opens in one process must still conflict. Locks owned by the process, such as
  // classic fcntl record locks, would let the inner call through.
  const auto first = opened(root);
  const auto second = opened(root);
  ASSERT_TRUE(first.write(std::string(40, 'x')));
  // Planted by hand, because an index without a lock file is refused and write alone makes no lock
  // file.
  tree.file("Quarvel/MetadataIndex/index.lock", "", 0600);

  struct Case {
    bool holderWrites;
    bool otherWrites;
    bool otherRuns;
  };
  // Reader with reader is the one pair that may overlap. The inner call runs while the outer lock
  // is held, so a lock that waited instead of failing with busy would hang here forever.
  for (const Case c : {Case{true, true, false}, Case{true, false, false}, Case{false, true, false},
                       Case{false, false, true}}) {
    const auto outer = first.locked(c.holderWrites, [&]() -> std::expected<bool, Error> {
      const auto inner =
          second.locked(c.otherWrites, []() -> std::expected<bool, Error> { return true; });
      if (c.otherRuns) return inner.has_value();
      return !inner && inner.error() == Error::busy;
    });
    EXPECT_EQ(outer, true) << c.holderWrites << c.otherWrites;
  }
  // Released afterwards.
  EXPECT_TRUE(second.locked(true, []() -> std::expected<bool, Error> { return true; }));
}

TEST_F(SecureIndexDirectoryTest, TheLockHoldsAcrossProcesses) {
  const std::string root = privateRoot();
  const auto directory = opened(root);
  ASSERT_TRUE(directory.write(std::string(40, 'x')));
  tree.file("Quarvel/MetadataIndex/index.lock", "", 0600);

  // Another process asks while this one holds the lock.
  const auto askFromChild = [&](bool write) {
    return testing::runInChild([&] {
      // The child opens the folder itself: a descriptor inherited through fork shares the parent's
      // open file description, and with it any flock. Its exit codes are 0 for ran, 1 for busy, 10
      // for a failed open and 11 for another error.
      auto other = SecureIndexDirectory::open(root, false);
      if (!other) return 10;
      const auto outcome = other->locked(write, []() -> std::expected<int, Error> { return 0; });
      if (outcome) return 0;
      return outcome.error() == Error::busy ? 1 : 11;
    });
  };
  const auto held = directory.locked(true, [&]() -> std::expected<std::pair<int, int>, Error> {
    return std::pair{askFromChild(true), askFromChild(false)};
  });
  // An exclusive holder turns away both a writer and a reader.
  EXPECT_EQ(held, (std::pair{1, 1}));
  const auto shared = directory.locked(false, [&]() -> std::expected<std::pair<int, int>, Error> {
    return std::pair{askFromChild(true), askFromChild(false)};
  });
  // A shared holder turns away the writer and lets the reader in.
  EXPECT_EQ(shared, (std::pair{1, 0}));
}

}  // namespace
}  // namespace quarvel
