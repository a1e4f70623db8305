/*
 * Tests the file system layer: opening without following links, making folders, listing them,
 * owning descriptors, telling mount boundaries and converting times. Most tests work on real
 * temporary folders and compare inodes, modes or exact errno values, since a refusal counts only
 * with the right error. Both openers run through the openWays table, so the plain one and the walk
 * by components are held to the same answers. Checks that need another user or a private mount run
 * in a helper and come back as one number that tells which step failed. Fed reads and hand-filled
 * statx readings cover answers that a real kernel would not give on demand.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

using OpenFunction = SystemResult<FileDescriptor> (*)(std::string_view, int, mode_t);

// openNoLinksByWalk also takes a cancellation token. A default argument is not part of a
// function's type, so its address does not fit OpenFunction and this wrapper leaves the token out.
SystemResult<FileDescriptor> walkWithoutToken(std::string_view path, int flags, mode_t mode) {
  return openNoLinksByWalk(path, flags, mode);
}

struct OpenWay {
  const char* name;
  OpenFunction open;
};

// The names appear in failure messages and also in the files made by
// CreatesWithTheGivenModeWhenAsked, so they must differ from each other.
const OpenWay openWays[] = {{"openNoLinks", &openNoLinks},
                            {"openNoLinksByWalk", &walkWithoutToken}};

// Uses lstat, so a link gives its own inode and not its target's. A failure is recorded without
// stopping the test, and the answer is then 0.
ino_t inodeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

// Gives each test a fresh tree with one real file and one real folder, and with links to a folder,
// to a file and back up to the top, so that a link can stand at the end of a path or in the
// middle.
class NoLinkOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.file("dir/file", "x");
    tree.folder("dir/sub");
    tree.link("dir", "linkDir");
    tree.link("dir/file", "linkFile");
    // Leads from dir back to the top of the tree, so dir/linkUp/dir/file would reach dir/file if
    // links were followed.
    tree.link("..", "dir/linkUp");
  }
  TemporaryFolder tree;
};

TEST_F(NoLinkOpen, OpensRealPathsAndRefusesALinkInAnyComponent) {
  struct Case {
    std::string relative;
    int flags;
    const char* reaches;  // the entry opened, or nullptr when refused
  };
  // A doubled slash, a "." piece and a trailing slash are harmless and accepted. The links are
  // refused even though each of them leads to something that exists inside the tree.
  const Case cases[] = {
      {"dir/file", O_RDONLY, "dir/file"},
      {"dir/sub", O_RDONLY | O_DIRECTORY, "dir/sub"},
      {"dir//./sub/", O_RDONLY | O_DIRECTORY, "dir/sub"},
      {"linkDir/file", O_RDONLY, nullptr},
      {"linkDir", O_RDONLY | O_DIRECTORY, nullptr},
      {"linkFile", O_RDONLY, nullptr},
      {"dir/linkUp/dir/file", O_RDONLY, nullptr},
  };
  for (const OpenWay& way : openWays) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.name) + " " + c.relative);
      auto opened = way.open((tree / c.relative).string(), c.flags, 0);
      if (c.reaches == nullptr) {
        EXPECT_FALSE(opened.has_value());
        continue;
      }
      ASSERT_TRUE(opened.has_value()) << opened.error();
      // Equal inodes show that the intended entry was opened, not merely that something was.
      EXPECT_EQ(statOf(opened->get())->st_ino, inodeOf(tree / c.reaches));
      // The flags passed in never ask for close-on-exec, so the opener must add it by itself.
      EXPECT_EQ(::fcntl(opened->get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    }
  }
}

TEST_F(NoLinkOpen, RefusesMalformedPathsBeforeTouchingTheFileSystem) {
  // The second path would lead to the existing dir/file, so it is refused for its spelling and not
  // for a missing entry. The third would open dir if it were handed on as a C string ending at the
  // NUL.
  const std::string malformed[] = {
      "dir/file",                                            // relative
      tree / "dir/../dir/file",                              // a ".." piece
      (tree / "dir").string() + std::string(1, '\0') + "x",  // NUL would cut the path short
      "",
  };
  for (const OpenWay& way : openWays) {
    for (const std::string& path : malformed) {
      auto opened = way.open(path, O_RDONLY, 0);
      ASSERT_FALSE(opened.has_value()) << way.name << " " << path;
      EXPECT_EQ(opened.error(), EINVAL) << way.name << " " << path;
    }
  }
}

TEST_F(NoLinkOpen, WalkStopsWhenCancelled) {
  DiagnosticCancellation token;
  token.cancel();
  // The folder exists and would open, so ECANCELED can come only from the token, which was
  // cancelled before the walk began.
  auto opened = openNoLinksByWalk((tree / "dir").string(), O_RDONLY | O_DIRECTORY, 0, &token);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), ECANCELED);
}

TEST_F(NoLinkOpen, CreatesWithTheGivenModeWhenAsked) {
  for (const OpenWay& way : openWays) {
    // Each way makes a file of its own, since O_EXCL would refuse the second way if they shared a
    // name.
    const std::string path = tree / (std::string("dir/new-") + way.name);
    auto created = way.open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_TRUE(created.has_value()) << way.name << " " << created.error();
    // The mask drops the file type and keeps the permission bits. 0600 has no group or other bits,
    // so a usual umask such as 022 leaves it whole.
    EXPECT_EQ(statOf(created->get())->st_mode & 07777, 0600u);
    EXPECT_EQ(way.open(path, O_WRONLY | O_CREAT | O_EXCL, 0600).error(), EEXIST);
  }
}

TEST_F(NoLinkOpen, AFolderOpenTakesAModeAndAnUnnamedFileGetsIt) {
  // O_TMPFILE holds the bit of O_DIRECTORY: a folder opened with a mode is no
  // unnamed file, and an unnamed file is made with the mode given.
  for (const OpenWay& way : openWays) {
    SCOPED_TRACE(way.name);
    auto folder = way.open((tree / "dir/sub").string(), O_RDONLY | O_DIRECTORY, 0700);
    ASSERT_TRUE(folder.has_value()) << folder.error();
    EXPECT_EQ(statOf(folder->get())->st_ino, inodeOf(tree / "dir/sub"));
    // O_TMPFILE takes the path of a folder and makes a regular file without a name in it, so the
    // file type below tells the new file from the folder.
    auto unnamed = way.open((tree / "dir/sub").string(), O_TMPFILE | O_WRONLY, 0600);
    ASSERT_TRUE(unnamed.has_value()) << unnamed.error();
    EXPECT_TRUE(S_ISREG(statOf(unnamed->get())->st_mode));
    EXPECT_EQ(statOf(unnamed->get())->st_mode & 07777, 0600u);
  }
}

TEST_F(NoLinkOpen, APathOpenRefusesATrailingLinkUnlessTheLinkItselfIsAskedFor) {
  // With O_PATH the system would hand out the link's own descriptor.
  for (const OpenWay& way : openWays) {
    EXPECT_EQ(way.open((tree / "linkFile").string(), O_PATH, 0).error(), ELOOP) << way.name;
    EXPECT_TRUE(way.open((tree / "dir/file").string(), O_PATH, 0).has_value()) << way.name;
  }
  // The same rule holds for a single name below an open folder: openAt refuses the link, and
  // openEntryItself is the call that hands out the link's own descriptor.
  auto folder = openNoLinks(tree.path().string(), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(openAt(folder->get(), "linkFile", O_PATH).error(), ELOOP);
  auto link = openEntryItself(folder->get(), "linkFile");
  ASSERT_TRUE(link.has_value());
  EXPECT_TRUE(S_ISLNK(statOf(link->get())->st_mode));
  // An entry that is no link is opened as it is, here a folder.
  auto file = openEntryItself(folder->get(), "dir");
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(S_ISDIR(statOf(file->get())->st_mode));
  // Like openAt, it takes one name and not a path.
  EXPECT_EQ(openEntryItself(folder->get(), "dir/file").error(), EINVAL);
}

// The folder on the way needs only search permission, as for any open; a folder
// without it stops the open. Checked by the other user, since root passes.
TEST(NoLinkOpenPermissions, FollowsTheKernelsSearchPermission) {
  // The other user must be able to enter the tree itself, or both paths would be refused at the
  // top.
  TemporaryFolder tree(TemporaryFolder::Access::everyone);
  tree.folder("searchOnly/inner");
  tree.folder("closed/inner");
  // 0711 lets others pass through the folder but not list it. A walk that opened each folder for
  // reading would fail here, where a plain open succeeds.
  ASSERT_EQ(::chmod((tree / "searchOnly").c_str(), 0711), 0);
  ASSERT_EQ(::chmod((tree / "closed").c_str(), 0700), 0);
  for (const OpenWay& way : openWays) {
    const int outcome = testing::runAsOtherUser([&] {
      const bool reachable =
          way.open((tree / "searchOnly/inner").string(), O_RDONLY | O_DIRECTORY, 0).has_value();
      auto closed = way.open((tree / "closed/inner").string(), O_RDONLY | O_DIRECTORY, 0);
      const bool refused = !closed.has_value() && closed.error() == EACCES;
      // Bit 1 means the search-only folder stopped the open, and bit 2 means the closed one did
      // not answer EACCES. 3 means both, 0 neither.
      return (reachable ? 0 : 1) | (refused ? 0 : 2);
    });
    EXPECT_EQ(outcome, 0) << way.name;
  }
}

TEST(OpenAt, TakesOneNameAndNeverFollowsALink) {
  TemporaryFolder tree;
  tree.file("file", "x");
  tree.folder("sub");
  tree.link("file", "link");
  auto root = openNoLinks(tree.path().string(), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(root.has_value());
  // The last name is given with its length of 5, because a view built from the bare literal would
  // end at the NUL and hold just "fi".
  for (std::string_view name : {std::string_view(""), std::string_view("."), std::string_view(".."),
                                std::string_view("sub/file"), std::string_view("fi\0le", 5)}) {
    EXPECT_EQ(openAt(root->get(), name, O_RDONLY).error(), EINVAL) << name;
    EXPECT_EQ(statAt(root->get(), name).error(), EINVAL) << name;
  }
  EXPECT_TRUE(openAt(root->get(), "file", O_RDONLY).has_value());
  EXPECT_EQ(openAt(root->get(), "link", O_RDONLY).error(), ELOOP);
  EXPECT_TRUE(openDirectoryAt(root->get(), "sub").has_value());
  EXPECT_EQ(openDirectoryAt(root->get(), "file").error(), ENOTDIR);

  // The status describes the link itself, so statAt can tell what openAt refuses to open.
  auto linkStatus = statAt(root->get(), "link");
  ASSERT_TRUE(linkStatus.has_value());
  EXPECT_TRUE(S_ISLNK(linkStatus->st_mode));
  EXPECT_EQ(statAt(root->get(), "missing").error(), ENOENT);

  // The longest name a folder can hold is read whole; one byte more reaches
  // the system, which refuses it, rather than being cut.
  const std::string longest(NAME_MAX, 'n');
  // This file exists, so a name cut back to NAME_MAX bytes would find it and succeed. ENAMETOOLONG
  // below shows that the extra byte was kept.
  tree.file(longest, "x");
  EXPECT_EQ(statAt(root->get(), longest)->st_size, 1);
  EXPECT_TRUE(openAt(root->get(), longest, O_RDONLY).has_value());
  EXPECT_EQ(statAt(root->get(), longest + "n").error(), ENAMETOOLONG);
  EXPECT_EQ(openAt(root->get(), longest + "n", O_RDONLY).error(), ENAMETOOLONG);
}

TEST(CreateFolders, MakesPrivateFoldersEachSyncedWithTheFolderThatNamesIt) {
  TemporaryFolder tree;
  std::vector<ino_t> synced;
  // Notes the inode of each descriptor it is given and then really syncs it, so the order of the
  // syncs can be compared afterwards.
  const auto sync = [&synced](int descriptor) {
    synced.push_back(statOf(descriptor)->st_ino);
    return ::fsync(descriptor);
  };
  // With this umask an ordinary folder would get 0755. The folders must come out as 0700, closed
  // to everyone but the owner.
  const mode_t previous = ::umask(022);
  const auto made = createFoldersNoLinks((tree / "a/b").string(), sync);
  ::umask(previous);
  ASSERT_TRUE(made.has_value()) << made.error();
  for (const char* folder : {"a", "a/b"}) {
    struct stat status {};
    ASSERT_EQ(::lstat((tree / folder).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u) << folder;
  }
  // For each new folder come the folder itself and then the one that holds its name: a, the tree,
  // a/b, a. Without the second sync a crash could lose the name although the folder had been
  // flushed.
  EXPECT_EQ(synced, (std::vector<ino_t>{inodeOf(tree / "a"), inodeOf(tree.path()),
                                        inodeOf(tree / "a/b"), inodeOf(tree / "a")}));

  synced.clear();  // what exists is neither made nor synced again
  EXPECT_TRUE(createFoldersNoLinks((tree / "a/b").string(), sync).has_value());
  EXPECT_TRUE(synced.empty());

  const auto failing = [](int) {
    errno = EIO;
    return -1;
  };
  // A folder that was made but could not be synced counts as a failure, and the errno of the sync
  // is passed on.
  EXPECT_EQ(createFoldersNoLinks((tree / "c").string(), failing).error(), EIO);
}

TEST(CreateFolders, AComponentThatIsNoFolderToEnterIsAnError) {
  TemporaryFolder tree(TemporaryFolder::Access::everyone);
  tree.file("file");
  tree.folder("real");
  tree.link("real", "link");
  tree.folder("closed", 0700);  // the other user may not search it
  // A link is refused even though it leads to a real folder, and a file is refused both as the
  // last component and on the way. All four give EEXIST, not ELOOP or ENOTDIR.
  for (const char* path : {"link", "link/x", "file/x", "file"}) {
    const auto made = createFoldersNoLinks((tree / path).string());
    ASSERT_FALSE(made.has_value()) << path;
    EXPECT_EQ(made.error(), EEXIST) << path;
  }
  // Nothing was made through the link on the way to link/x.
  EXPECT_FALSE(std::filesystem::exists(tree / "real/x"));
  // A folder that this user may not search gives the same EEXIST and not EACCES, so callers see
  // one error for each component that cannot be entered.
  const int outcome = testing::runAsOtherUser([&] {
    const auto made = createFoldersNoLinks((tree / "closed/x").string());
    return !made.has_value() && made.error() == EEXIST ? 0 : 1;
  });
  EXPECT_EQ(outcome, 0);
}

// Every name the stream lists, to its end; a failed read fails the test.
std::multiset<std::string> readAll(DirectoryStream& stream) {
  // A multiset keeps repeated names, so an entry listed twice makes the comparison fail.
  std::multiset<std::string> names;
  while (true) {
    auto entry = stream.next();
    EXPECT_TRUE(entry.has_value());
    // Two things end the loop: a failed read, which holds no entry at all, and the end of the
    // folder, a successful answer with an empty entry inside.
    if (!entry || !*entry) return names;
    names.emplace((*entry)->name);
  }
}

TEST(DirectoryStream, ListsEveryEntryButDotAndDotDot) {
  TemporaryFolder tree;
  tree.file("a");
  tree.folder("b");
  tree.link("a", "c");
  auto stream = DirectoryStream::open(*openNoLinks(tree.path().string(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(stream.has_value());
  EXPECT_EQ(readAll(*stream), (std::multiset<std::string>{"a", "b", "c"}));
  // The stream keeps its folder open after the last entry, so listed names can still be looked up
  // through its descriptor.
  EXPECT_TRUE(statAt(stream->descriptor(), "b").has_value());
}

TEST(DirectoryStream, ReadsAFolderLargerThanOneBuffer) {
  // About 170 KiB of records: several reads, each entry met exactly once.
  TemporaryFolder tree;
  std::set<std::string> expected;
  // The padding makes the names long, so that the 2000 records cannot arrive in a single read.
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "entry-" + std::to_string(i) + std::string(60, 'x');
    tree.file(name);
    expected.insert(name);
  }
  auto folder = openNoLinks(tree.path().string(), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(folder.has_value());
  auto status = statOf(folder->get());
  ASSERT_TRUE(status.has_value());
  // This form of open takes a status the caller has already read. The test below covers both
  // forms.
  auto stream = DirectoryStream::open(std::move(*folder), *status);
  ASSERT_TRUE(stream.has_value());
  EXPECT_EQ(readAll(*stream), std::multiset<std::string>(expected.begin(), expected.end()));
  EXPECT_FALSE(stream->next()->has_value());  // ended stays ended
}

TEST(DirectoryStream, ClosesTheDescriptorWhenItIsNoFolder) {
  TemporaryFolder tree;
  for (bool statusGiven : {false, true}) {
    auto file = openNoLinks(tree.file("plain").string(), O_RDONLY);
    ASSERT_TRUE(file.has_value());
    // The number is noted first, because the move leaves file without a descriptor and the test
    // must still ask about it afterwards.
    const int number = file->get();
    const auto status = statOf(number);
    ASSERT_TRUE(status.has_value());
    auto stream = statusGiven ? DirectoryStream::open(std::move(*file), *status)
                              : DirectoryStream::open(std::move(*file));
    ASSERT_FALSE(stream.has_value());
    EXPECT_EQ(stream.error(), ENOTDIR);
    // fcntl answers -1 for a number that is not open, so the failed open must have closed the
    // descriptor it took over.
    EXPECT_EQ(::fcntl(number, F_GETFD), -1);
  }
}

// One record as the kernel lays it out: header, name, NUL, padding to 8;
// `length` replaces the record length it states.
std::string record(std::string_view name, std::optional<std::size_t> length = std::nullopt) {
  constexpr std::size_t header = offsetof(dirent64, d_name);
  // Rounds up to the next multiple of 8. With a header of 19 bytes, "a" needs 19 + 1 + 1 = 21 and
  // gets 24, while "abcde" needs 25 and gets 32.
  const std::size_t natural = (header + name.size() + 1 + 7) / 8 * 8;
  std::string bytes(natural, '\0');
  dirent64 head{};
  head.d_ino = 1;
  // Only the stated length changes. The bytes returned keep their natural size, so a record can
  // claim more or less than it holds.
  head.d_reclen = static_cast<unsigned short>(length.value_or(natural));
  head.d_type = DT_REG;
  // Copies the header alone: the whole struct, with its full name array, is larger than a short
  // record and would run past the end of bytes.
  std::memcpy(bytes.data(), &head, header);
  std::memcpy(bytes.data() + header, name.data(), name.size());
  return bytes;
}

// What each read of a fed stream answers: bytes of records, or an errno.
struct Read {
  // The bytes are handed over only when error is 0; otherwise the read fails with that errno.
  std::string records;
  int error = 0;
};

// The names a stream over these reads lists, and how it ends: 0 at the end,
// else the errno it answered.
std::pair<std::vector<std::string>, int> listFed(std::vector<Read> reads) {
  TemporaryFolder tree;
  // A real folder is needed because open refuses anything else, but its contents are never read:
  // every read is answered from the list.
  auto folder = openNoLinks(tree.path().string(), O_RDONLY | O_DIRECTORY);
  std::size_t next = 0;
  auto stream = DirectoryStream::open(
      std::move(*folder), [&](int, void* buffer, std::size_t size) -> ssize_t {
        // Once the list is used up, each further read answers 0, which is how the kernel reports
        // the end of a folder.
        if (next == reads.size()) return 0;
        const Read& read = reads[next++];
        if (read.error != 0) {
          errno = read.error;
          return -1;
        }
        const std::size_t count = read.records.size();
        // Copies no more than the buffer holds but still returns the full count, so a read can
        // claim too many bytes without writing past the buffer.
        std::memcpy(buffer, read.records.data(), std::min(count, size));
        return static_cast<ssize_t>(count);
      });
  std::vector<std::string> names;
  while (true) {
    auto entry = stream->next();
    // Names listed before the error are returned with it, so a case can check both.
    if (!entry) return {names, entry.error()};
    if (!*entry) return {names, 0};
    names.emplace_back((*entry)->name);
  }
}

TEST(DirectoryStream, RetriesInterruptedReadsAndRefusesRecordsThatDoNotFit) {
  constexpr std::size_t header = offsetof(dirent64, d_name);
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    std::vector<Read> reads;
    Names names;
    int ending;
  };
  const std::string good = record("a") + record("bb");
  // With a header of 19, "a", "b" and "bb" each fill 24 bytes. So header - 3 is 16, aligned but
  // too short; 64 goes past the 24 bytes left; 25 would start the next record off its multiple of
  // 8; and header + 5 is 24, which covers "abcde" without room for its NUL. A sound record before
  // a bad one is still listed, but a record whose own length is wrong is not.
  const Case cases[] = {
      {"records as the kernel writes them", {{good}}, {"a", "bb"}, 0},
      {"an interrupted read is made again", {{"", EINTR}, {good}, {"", EINTR}}, {"a", "bb"}, 0},
      {"a failed read ends the listing", {{record("a")}, {"", EIO}}, {"a"}, EIO},
      {"a length of zero", {{record("a") + record("b", 0)}}, {"a"}, EIO},
      {"a length shorter than the header", {{record("a") + record("b", header - 3)}}, {"a"}, EIO},
      {"a length past the bytes read", {{record("a") + record("b", 64)}}, {"a"}, EIO},
      {"a length that leaves the next record unaligned",
       {{record("a", 25) + record("b")}},
       {},
       EIO},
      {"a name without its NUL", {{record("abcde", header + 5)}}, {}, EIO},
      {"a record cut short", {{record("a") + record("b").substr(0, 10)}}, {"a"}, EIO},
      {"more bytes than the buffer holds", {{std::string(40000, '\0')}}, {}, EIO},
  };
  for (const Case& c : cases) {
    const auto [names, ending] = listFed(c.reads);
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(ending, c.ending) << c.what;
  }
}

TEST(FileDescriptor, ClosesOnceWhoeverOwnsItLast) {
  const int number = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(number, 0);
  {
    // Ownership passes from first to second to third, and the descriptor is still open after both
    // moves. At the end of the block all three are destroyed, but only third has something to
    // close.
    FileDescriptor first(number);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), number);
    FileDescriptor third;
    third = std::move(second);
    EXPECT_NE(::fcntl(number, F_GETFD), -1);
  }
  EXPECT_EQ(::fcntl(number, F_GETFD), -1);

  FileDescriptor kept(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // release gives the number back without closing it, so the test has to close it itself.
  const int released = kept.release();
  EXPECT_FALSE(kept.valid());
  EXPECT_NE(::fcntl(released, F_GETFD), -1);
  ::close(released);
}

// Each case mounts something (or nothing) on "inner" below the walked folder
// and asks whether the child lies across a mount boundary, as an entry seen
// through its parent and as a folder opened without links.
TEST(MountBoundary, ABindMountOfTheSameFileSystemIsACrossing) {
  testing::TemporaryFolder tree;
  const std::string outside = tree.folder("outside");
  tree.file("outside/secret", "x");
  const std::string walked = tree.folder("walked");
  const std::string inner = tree.folder("walked/inner");
  struct Case {
    const char* name;
    std::string source;  // empty: a tmpfs; nullopt-like "-": nothing mounted
    bool crosses;
  };
  // A bind mount from the same file system has the same device number as its parent, so comparing
  // devices would miss it. Only the mount id or the mount-root attribute can show that crossing.
  const Case cases[] = {
      {"plain folder", "-", false},
      {"bind mount of a folder of the same file system", outside, true},
      {"tmpfs", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own private mounts, so what one case mounts on inner is gone for the
    // next. Codes 10 to 14 mean the setup failed, 20 a wrong answer for the entry and 21 a wrong
    // answer for the opened folder.
    const int status = testing::runInPrivateMounts([&] {
      if (c.source != "-" && !testing::mountForTest(c.source, inner)) return 10;
      // The parent is opened after the mount is made, and inner is then looked up through it.
      auto parent = openNoLinks(walked, O_RDONLY | O_DIRECTORY);
      if (!parent) return 11;
      auto parentStatus = statxOf(parent->get());
      auto entry = statxAt(parent->get(), "inner");
      if (!parentStatus || !entry) return 12;
      auto opened = openDirectoryAt(parent->get(), "inner");
      if (!opened) return 13;
      auto openedStatus = statxOf(opened->get());
      if (!openedStatus) return 14;
      const bool crossesAsEntry = crossesMount(*parentStatus, *entry);
      const bool crossesAsOpened = crossesMount(*parentStatus, *openedStatus);
      if (crossesAsEntry != c.crosses) return 20;
      if (crossesAsOpened != c.crosses) return 21;
      return 0;
    });
    EXPECT_EQ(status, 0);
  }
}

// Each field of the rule on its own, as readings of a kernel may give them:
// a mount id is compared only when both readings carry one.
TEST(MountBoundary, EachFieldOfTheRuleDecides) {
  // The common starting point: device 8:1, mount id 30, and masks saying that the id was read and
  // that both attributes can be reported. Each case changes a copy of it.
  struct statx parent {};
  parent.stx_dev_major = 8;
  parent.stx_dev_minor = 1;
  parent.stx_mask = STATX_BASIC_STATS | STATX_MNT_ID;
  parent.stx_mnt_id = 30;
  parent.stx_attributes_mask = STATX_ATTR_MOUNT_ROOT | STATX_ATTR_AUTOMOUNT;
  struct Case {
    const char* name;
    void (*change)(struct statx&);
    bool crosses;
  };
  const Case cases[] = {
      {"same everything", [](struct statx&) {}, false},
      {"other major", [](struct statx& c) { c.stx_dev_major = 9; }, true},
      {"other minor", [](struct statx& c) { c.stx_dev_minor = 2; }, true},
      {"mount root", [](struct statx& c) { c.stx_attributes |= STATX_ATTR_MOUNT_ROOT; }, true},
      {"automount", [](struct statx& c) { c.stx_attributes |= STATX_ATTR_AUTOMOUNT; }, true},
      {"attribute set but not in its mask",
       [](struct statx& c) {
         // An attribute bit means something only when the mask says the kernel reports it, so this
         // one must be ignored.
         c.stx_attributes = STATX_ATTR_MOUNT_ROOT;
         c.stx_attributes_mask = 0;
       },
       false},
      {"other mount id", [](struct statx& c) { c.stx_mnt_id = 31; }, true},
      {"other mount id, not read",
       [](struct statx& c) {
         c.stx_mnt_id = 31;
         c.stx_mask &= ~static_cast<unsigned>(STATX_MNT_ID);
       },
       false},
  };
  for (const Case& c : cases) {
    struct statx child = parent;
    c.change(child);
    EXPECT_EQ(crossesMount(parent, child), c.crosses) << c.name;
    struct statx parentWithoutId = parent;
    parentWithoutId.stx_mask &= ~static_cast<unsigned>(STATX_MNT_ID);
    // Without the parent's mount id only the device and attributes decide.
    const bool byDeviceOrAttributes = c.crosses && child.stx_mnt_id == parent.stx_mnt_id;
    // Only the case "other mount id" changes its answer here, from a crossing to none, because its
    // child differs from the parent in nothing but the id. A different device or a reported
    // attribute still decides by itself.
    EXPECT_EQ(crossesMount(parentWithoutId, child), byDeviceOrAttributes) << c.name;
  }
}

TEST(MountBoundary, StatusOfAStatxAnswerMatchesFstatat) {
  testing::TemporaryFolder tree;
  tree.file("a", "hello");
  auto folder = openNoLinks(tree.path().native(), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(folder);
  auto viaStatx = statxAt(folder->get(), "a");
  auto viaStat = statAt(folder->get(), "a");
  ASSERT_TRUE(viaStatx && viaStat);
  const struct stat converted = statusOf(*viaStatx);
  // statx gives the major and minor numbers apart, while st_dev is a single number, so the
  // conversion has to join them the way the system does.
  EXPECT_EQ(converted.st_dev, viaStat->st_dev);
  EXPECT_EQ(converted.st_ino, viaStat->st_ino);
  EXPECT_EQ(converted.st_mode, viaStat->st_mode);
  EXPECT_EQ(converted.st_size, viaStat->st_size);
  EXPECT_EQ(converted.st_mtim.tv_nsec, viaStat->st_mtim.tv_nsec);
  EXPECT_EQ(converted.st_ctim.tv_sec, viaStat->st_ctim.tv_sec);
  // statxAt takes one name, under the same rule as statAt.
  EXPECT_EQ(statxAt(folder->get(), "a/b").error(), EINVAL);
}

TEST(ModificationTime, KeepsNanosecondsAndNeverWraps) {
  using Clock = std::chrono::system_clock;
  struct stat status {};
  status.st_mtim.tv_sec = 1'700'000'000;
  status.st_mtim.tv_nsec = 123'456'789;
  const auto since = modificationTime(status).time_since_epoch();
  // The seconds and the nanoseconds must both arrive: 1,700,000,000 s and 123,456,789 ns add up to
  // one count of nanoseconds with no digit lost.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count(),
            1'700'000'000'123'456'789LL);
  // In nanoseconds this is about 1.04e19, beyond the 9.22e18 that a signed 64-bit count can hold.
  // The time must stop at the clock's last point, since wrapping would turn a far future date into
  // a past one.
  status.st_mtim = {10'413'792'000, 0};  // 2300: past the clock's end
  EXPECT_EQ(modificationTime(status), Clock::time_point::max());
  // The same at the other end: about -1.17e19 ns lies below the lowest count, so the time stops at
  // the clock's first point.
  status.st_mtim = {-11'676'096'000, 0};  // 1600: before its beginning
  EXPECT_EQ(modificationTime(status), Clock::time_point::min());
}

}  // namespace
}  // namespace quarvel
