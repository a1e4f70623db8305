/*
 * Checks the engine's work on single entries: creating a file, reading a link's target, hashing an
 * open file and judging free space. Tests use real files in a temporary folder and pass
 * descriptors, and names relative to them, to the engine. To force short counts, interruptions,
 * errors or odd volume sizes, a test copies the system call table, replaces one or more entries
 * with lambdas and passes the copy as the last argument. Counters captured by those lambdas show
 * how often the engine called, which pins down its retry loops and where it stops.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/Sha256Digest.h"
#include "Support/TemporaryFolder.h"
#include "TestPrinting.h"

namespace quarvel {
namespace {

using testing::readWhole;
using testing::TemporaryFolder;

// The result of open goes unchecked into the wrapper, so a failed open shows up in the first call
// that uses the descriptor.
FileDescriptor openFolder(const std::filesystem::path& path) {
  return FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The file offset starts at 0, which matters because hashing begins wherever the offset stands.
FileDescriptor openFile(const std::filesystem::path& path) {
  return FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// Uses lstat, so a link is described itself and not what it points to.
struct stat linkStatusOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

// ---- write

TEST(BackupEngineWrite, CreatesAPrivateFlushedFileWithEveryByte) {
  TemporaryFolder temporary;
  const auto parent = openFolder(temporary.path());
  // The explicit length of 10 keeps the NUL: seven characters of JSON, then NUL, 0xff and a
  // newline. Without it the string would end after the seventh.
  const std::string binary("{\"a\":1}\0\xff\n", 10);
  // With empty contents there is nothing to write, yet the file must still appear.
  for (const auto& [name, bytes] :
       {std::pair{"MANIFEST.json", binary}, std::pair{"empty", std::string()}}) {
    ASSERT_TRUE(BackupEngine::write(bytes, parent.get(), name)) << name;
    struct stat status {};
    ASSERT_EQ(::lstat((temporary.path() / name).c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // The mask 07777 also covers the setuid, setgid and sticky bits, so none of these may be set
    // either.
    EXPECT_EQ(status.st_mode & 07777, 0600u) << name;
    EXPECT_EQ(readWhole(temporary.path() / name), bytes) << name;
  }
}

TEST(BackupEngineWrite, NeverReplacesOrWritesThroughAnExistingName) {
  TemporaryFolder temporary;
  const auto parent = openFolder(temporary.path());
  temporary.file("existing", "keep me", 0600);
  // The link's target does not exist. A create that followed the link would succeed and make
  // link-target, which is checked for below.
  std::filesystem::create_symlink(temporary.path() / "link-target", temporary.path() / "dangling");
  temporary.folder("sub", 0700);
  // Besides the names already taken, the list holds a path with a slash, the two dot names and an
  // empty name, none of which can name a new entry directly in the folder.
  for (const char* name : {"existing", "dangling", "sub", "sub/inner", "..", ".", ""}) {
    const auto written = BackupEngine::write("new", parent.get(), name);
    ASSERT_FALSE(written) << name;
    EXPECT_EQ(written.error(), BackupError::io) << name;
  }
  EXPECT_EQ(readWhole(temporary.path() / "existing"), "keep me");
  EXPECT_FALSE(std::filesystem::exists(temporary.path() / "link-target"));
  EXPECT_FALSE(std::filesystem::exists(temporary.path() / "sub/inner"));
}

TEST(BackupEngineWrite, RepeatsPartialWrites) {
  TemporaryFolder temporary;
  const auto parent = openFolder(temporary.path());
  auto calls = FileSafetyCalls::system();
  int writes = 0;
  calls.write = [&writes](int descriptor, const void* buffer, size_t size) {
    ++writes;
    // At most three bytes a call, so ten bytes take 3 + 3 + 3 + 1, four calls. More calls would
    // mean bytes sent twice or a needless last write.
    return ::write(descriptor, buffer, std::min<size_t>(size, 3));
  };
  ASSERT_TRUE(BackupEngine::write("0123456789", parent.get(), "file", calls));
  EXPECT_EQ(readWhole(temporary.path() / "file"), "0123456789");
  EXPECT_EQ(writes, 4);
}

TEST(BackupEngineWrite, FailuresAreIOAndLeaveNoFileBehind) {
  struct Case {
    const char* what;
    ssize_t secondWrite;  // what the second write call answers
    int failingSync;      // which fsync fails (1: the file's, 2: the folder's, 0: none)
  };
  // An answer of 0 has to count as a failure, because a loop that simply tried again might never
  // end. The two flush cases let the second write finish the remaining five bytes, so that the run
  // gets as far as fsync.
  for (const auto& [what, secondWrite, failingSync] :
       {Case{"disk full", -1, 0}, Case{"nothing written", 0, 0}, Case{"file flush fails", 5, 1},
        Case{"folder flush fails", 5, 2}}) {
    TemporaryFolder temporary;
    const auto parent = openFolder(temporary.path());
    auto calls = FileSafetyCalls::system();
    int writes = 0;
    calls.write = [&, secondWrite](int descriptor, const void* buffer, size_t size) -> ssize_t {
      // The first five bytes do reach the file, so a partial file exists when the failure comes
      // and has to be removed.
      if (++writes == 1) return ::write(descriptor, buffer, std::min<size_t>(size, 5));
      if (secondWrite <= 0) {
        errno = ENOSPC;
        return secondWrite;
      }
      return ::write(descriptor, buffer, size);
    };
    int syncs = 0;
    calls.fsync = [&, failingSync](int descriptor) {
      // The count starts at 1, so a failingSync of 0 matches no call and every flush is real.
      if (++syncs != failingSync) return ::fsync(descriptor);
      errno = EIO;
      return -1;
    };
    const auto written = BackupEngine::write("0123456789", parent.get(), "file", calls);
    ASSERT_FALSE(written) << what;
    EXPECT_EQ(written.error(), BackupError::io) << what;
    // Even when only the folder's flush fails, with all bytes written, the file is taken away
    // again.
    EXPECT_FALSE(std::filesystem::exists(temporary.path() / "file")) << what;
    // Nothing stands in the way of the next attempt.
    EXPECT_TRUE(BackupEngine::write("0123456789", parent.get(), "file")) << what;
    // The second attempt uses the real calls and must create the name afresh, which a leftover
    // file would prevent.
    EXPECT_EQ(readWhole(temporary.path() / "file"), "0123456789") << what;
  }
}

TEST(BackupEngineWrite, RemovesOnlyTheFileItMade) {
  // The name is taken over by another file while the write fails: that
  // file is someone else's and stays.
  TemporaryFolder temporary;
  const auto parent = openFolder(temporary.path());
  auto calls = FileSafetyCalls::system();
  calls.write = [&](int, const void*, size_t) -> ssize_t {
    // The engine's file loses its name but stays open, so its inode number cannot be reused. The
    // replacement therefore has a different one, by which the two can be told apart.
    std::filesystem::remove(temporary.path() / "file");
    temporary.file("file", "someone else's", 0600);
    errno = ENOSPC;
    return -1;
  };
  EXPECT_EQ(BackupEngine::write("0123456789", parent.get(), "file", calls).error(),
            BackupError::io);
  // Removing by name alone would have deleted this file.
  EXPECT_EQ(readWhole(temporary.path() / "file"), "someone else's");
}

TEST(BackupEngineWrite, InterruptedCallsAreMadeAgain) {
  TemporaryFolder temporary;
  const auto parent = openFolder(temporary.path());
  auto calls = FileSafetyCalls::system();
  int writes = 0;
  calls.write = [&writes](int descriptor, const void* buffer, size_t size) -> ssize_t {
    // Odd calls fail with EINTR, even ones store up to four bytes. Ten bytes go as 4 + 4 + 2, and
    // an interrupted call must not advance the position in the data.
    if (++writes % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return ::write(descriptor, buffer, std::min<size_t>(size, 4));
  };
  int syncs = 0;
  calls.fsync = [&syncs](int descriptor) {
    // The same pattern for flushing: calls 1 and 3 are interrupted, 2 and 4 do the work.
    if (++syncs % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return ::fsync(descriptor);
  };
  ASSERT_TRUE(BackupEngine::write("0123456789", parent.get(), "file", calls));
  EXPECT_EQ(readWhole(temporary.path() / "file"), "0123456789");
  EXPECT_EQ(writes, 6);  // three writes, each interrupted once
  EXPECT_EQ(syncs, 4);   // the file and the folder, each interrupted once
}

TEST(BackupEngineWrite, FlushesTheFileAndThenTheFolderThatNamesIt) {
  TemporaryFolder temporary;
  const auto parent = openFolder(temporary.path());
  auto calls = FileSafetyCalls::system();
  // Device and inode together identify what a descriptor refers to, whatever name it was opened
  // by.
  std::vector<std::pair<dev_t, ino_t>> synced;
  calls.fsync = [&synced](int descriptor) {
    struct stat status {};
    ::fstat(descriptor, &status);
    synced.emplace_back(status.st_dev, status.st_ino);
    return ::fsync(descriptor);
  };
  ASSERT_TRUE(BackupEngine::write("bytes", parent.get(), "file", calls));
  const auto file = linkStatusOf(temporary.path() / "file");
  const auto folder = linkStatusOf(temporary.path());
  // Comparing whole vectors checks the order and the count. The file comes first, so that a crash
  // between the two flushes cannot leave a flushed name for contents that were not flushed.
  EXPECT_EQ(synced, (std::vector<std::pair<dev_t, ino_t>>{{file.st_dev, file.st_ino},
                                                          {folder.st_dev, folder.st_ino}}));
}

// ---- linkText

TEST(BackupEngineLinkText, ReturnsTheTargetExactlyAsStored) {
  TemporaryFolder temporary;
  const auto parent = openFolder(temporary.path());
  // PATH_MAX is 4096 and includes the terminating NUL, which leaves 4095 bytes.
  const std::string longest(4095, 'x');  // the longest target Linux stores
  for (const std::string& target :
       {std::string("../not/resolved//./x"), std::string("relative"),
        std::string("/absolute/missing"), std::string("dé jà vu"), longest}) {
    // The targets differ in length (20, 8, 17, 10 and 4,095 bytes), so each link gets a name of
    // its own in the shared folder.
    const auto name = "link-" + std::to_string(target.size());
    ASSERT_EQ(::symlinkat(target.c_str(), parent.get(), name.c_str()), 0) << target;
    const auto text = BackupEngine::linkText(parent.get(), name);
    ASSERT_TRUE(text) << target;
    // Dots and doubled slashes must survive: the text is neither resolved nor tidied, and whether
    // the target exists plays no part.
    EXPECT_EQ(*text, target);
  }
}

TEST(BackupEngineLinkText, RefusesWhatIsNotAReadableUTF8Link) {
  TemporaryFolder temporary;
  const auto parent = openFolder(temporary.path());
  // In UTF-8 the byte 0xe9 starts a three-byte sequence, but here the string ends after it.
  ASSERT_EQ(::symlinkat("caf\xe9", parent.get(), "latin1"), 0);
  // An overlong two-byte form of the slash, which UTF-8 forbids although the bit pattern looks
  // well formed.
  ASSERT_EQ(::symlinkat("\xc0\xaf", parent.get(), "overlong"), 0);
  temporary.file("regular", "x", 0600);
  temporary.folder("sub", 0700);
  // A good link with a good target. What refuses it is the slash in the name it is asked for by.
  ASSERT_EQ(::symlinkat("target", parent.get(), "sub/link"), 0);
  for (const char* name : {"latin1", "overlong", "regular", "sub", "missing", "sub/link", ".."}) {
    const auto text = BackupEngine::linkText(parent.get(), name);
    ASSERT_FALSE(text) << name;
    EXPECT_EQ(text.error(), BackupError::unsupported) << name;
  }
}

TEST(BackupEngineLinkText, AcceptsTargetsUpTo16KiB) {
  // Linux stores at most 4,095 bytes, so the lengths other systems allow are
  // fed through the seam.
  TemporaryFolder temporary;
  const auto parent = openFolder(temporary.path());
  ASSERT_EQ(::symlinkat("real", parent.get(), "link"), 0);
  struct Case {
    ssize_t length;
    bool accepted;
  };
  // 16,384 bytes is the last length accepted. An empty target and a failed read are refused with
  // the same error as one that is too long.
  for (const auto& [length, accepted] :
       {Case{16384, true}, Case{16385, false}, Case{0, false}, Case{-1, false}, Case{1, true}}) {
    auto calls = FileSafetyCalls::system();
    calls.readlinkat = [length](int, const char*, char* buffer, size_t size) -> ssize_t {
      if (length < 0) {
        errno = EIO;
        return -1;
      }
      // Like the real call, this fills at most the given buffer and adds no terminator. A buffer
      // of exactly 16,384 bytes would make a target of 16,385 look like one that fits, so the
      // engine has to offer more room than the limit.
      const auto count = std::min(static_cast<size_t>(length), size);
      std::memset(buffer, 'a', count);
      return static_cast<ssize_t>(count);
    };
    const auto text = BackupEngine::linkText(parent.get(), "link", calls);
    if (accepted) {
      ASSERT_TRUE(text) << length;
      EXPECT_EQ(text->size(), static_cast<size_t>(length));
    } else {
      ASSERT_FALSE(text) << length;
      EXPECT_EQ(text.error(), BackupError::unsupported) << length;
    }
  }
}

// ---- hashFile

TEST(BackupEngineHashFile, MatchesKnownSHA256Vectors) {
  struct Case {
    std::string contents;
    const char* digest;
  };
  // The third input is 56 bytes long, so the padding byte and the 8-byte length no longer fit into
  // its 64-byte block (56 + 1 + 8 = 65) and a second block is needed.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  TemporaryFolder temporary;
  BackupCancellation cancellation;
  for (const auto& [contents, digest] : cases) {
    const auto file = openFile(temporary.file("vector", contents, 0600));
    const auto text = BackupEngine::hashFile(file.get(), cancellation);
    ASSERT_TRUE(text) << contents.size();
    EXPECT_EQ(*text, digest);
    // Later tests use this function as their reference, so it is held to the same known digests
    // first.
    EXPECT_EQ(Sha256Digest::of(contents), digest);
  }
}

TEST(BackupEngineHashFile, HashesFromTheCurrentPositionAcrossChunks) {
  TemporaryFolder temporary;
  // Two full chunks and a partial one, so the loop crosses chunk borders and ends on a short read.
  std::string contents(BackupEngine::chunkSize * 2 + 12345, '\0');
  for (size_t index = 0; index < contents.size(); ++index) {
    // Index 0 gives 0 and index 1 gives 7919 >> 3 = 989, kept as its low byte 0xdd, so the
    // contents are not uniform.
    contents[index] = static_cast<char>((index * 7919) >> 3);
  }
  const auto file = openFile(temporary.file("large", contents, 0600));
  BackupCancellation cancellation;
  // The start of the file, the middle of a chunk, a chunk border and the very end, where the
  // digest is that of no bytes at all.
  for (off_t start : {off_t{0}, off_t{5}, static_cast<off_t>(BackupEngine::chunkSize),
                      static_cast<off_t>(contents.size())}) {
    // The descriptor is shared and each pass leaves its offset at the end, so it must be set again
    // every time.
    ASSERT_EQ(::lseek(file.get(), start, SEEK_SET), start);
    const auto text = BackupEngine::hashFile(file.get(), cancellation);
    ASSERT_TRUE(text) << start;
    EXPECT_EQ(*text, Sha256Digest::of(std::string_view(contents).substr(start))) << start;
  }
}

TEST(BackupEngineHashFile, ShortReadsGiveTheSameDigestAndAFailedReadIsIO) {
  TemporaryFolder temporary;
  const auto file = openFile(temporary.file("data", "the quick brown fox", 0600));
  BackupCancellation cancellation;
  auto trickle = FileSafetyCalls::system();
  // Ignores the size asked for. The 19 bytes arrive as nine reads of two and one of one, and only
  // a read of 0 may end the loop, not a short one.
  trickle.read = [](int descriptor, void* buffer, size_t) { return ::read(descriptor, buffer, 2); };
  const auto text = BackupEngine::hashFile(file.get(), cancellation, trickle);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, Sha256Digest::of("the quick brown fox"));

  // The first pass left the offset at the end. Without going back, the first read below would
  // return 0 and hashing would finish before the failing read is reached.
  ASSERT_EQ(::lseek(file.get(), 0, SEEK_SET), 0);
  auto failing = FileSafetyCalls::system();
  int reads = 0;
  failing.read = [&reads](int descriptor, void* buffer, size_t) -> ssize_t {
    // The failure comes after three good bytes, so a digest of part of the file must not be
    // returned as a result.
    if (++reads == 1) return ::read(descriptor, buffer, 3);
    errno = EIO;
    return -1;
  };
  const auto failed = BackupEngine::hashFile(file.get(), cancellation, failing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), BackupError::io);
}

TEST(BackupEngineHashFile, AStopEndsHashingBeforeTheNextChunk) {
  TemporaryFolder temporary;
  const auto file =
      openFile(temporary.file("large", std::string(BackupEngine::chunkSize * 3, 'q'), 0600));
  BackupCancellation cancellation;
  auto calls = FileSafetyCalls::system();
  int reads = 0;
  calls.read = [&](int descriptor, void* buffer, size_t size) {
    // The stopping thread below is joined before the read returns, so the stop is surely set when
    // the first chunk comes back and the count does not depend on timing.
    ++reads;
    // The stop button, pressed on another thread while the first chunk is read.
    std::thread([&cancellation] { cancellation.requestStop(); }).join();
    return ::read(descriptor, buffer, size);
  };
  const auto text = BackupEngine::hashFile(file.get(), cancellation, calls);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), BackupError::cancelled);
  // The file holds three chunks; a check made only at the end would have read on through all of
  // them.
  EXPECT_EQ(reads, 1);

  // Already stopped: nothing is read at all, and the flag stays set.
  reads = 0;
  const auto again = BackupEngine::hashFile(file.get(), cancellation, calls);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), BackupError::cancelled);
  // The stop is therefore looked at before the first read as well, not just between chunks.
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(cancellation.stopped());
}

// ---- space

TEST(BackupEngineSpace, KeepsExactly64MiBFree) {
  constexpr std::int64_t margin = 64LL * 1024 * 1024;
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  struct Case {
    unsigned long blockSize;
    fsblkcnt_t available;  // blocks
    std::int64_t bytes;
    bool accepted;
  };
  // With blocks of 4096, the margin plus 4096 is 16,385 blocks: taking 4,096 bytes leaves exactly
  // the margin, 4,097 leaves one byte too few. For 10 available and 20 wanted, an unsigned
  // subtraction would wrap to a huge rest. In the last case blocks times size exceeds 64 bits and
  // must count as plenty, while the bytes plus the margin would overflow std::int64_t.
  const Case cases[] = {
      {1, margin + 1000, 1000, true},  // exactly the margin left
      {1, margin + 999, 1000, false},  // one byte short
      {1, margin, 0, true},
      {1, margin - 1, 0, false},
      {4096, (margin + 4096) / 4096, 4096, true},  // counted in fundamental blocks
      {4096, (margin + 4096) / 4096, 4097, false},
      {1, 10, 20, false},          // less than the bytes themselves
      {1, margin * 4, -1, false},  // negative bytes
      {1u << 20, std::numeric_limits<fsblkcnt_t>::max(), most, true},  // product overflows
  };
  for (const auto& [blockSize, available, bytes, accepted] : cases) {
    auto calls = FileSafetyCalls::system();
    calls.fstatvfs = [&](int, struct statvfs* statistics) {
      *statistics = {};
      statistics->f_frsize = blockSize;
      // If this size were used, 16,385 blocks would count as 16,385 bytes and the accepted case
      // with blocks of 4096 would fail.
      statistics->f_bsize = 1;  // not the one that counts
      statistics->f_bavail = available;
      // Twice the available count, so using it by mistake would accept the case that is one byte
      // short.
      statistics->f_bfree = available * 2;  // includes the reserve an ordinary user cannot use
      return 0;
    };
    // The replaced call ignores its descriptor, so -1 is enough here.
    const auto result = BackupEngine::space(-1, bytes, calls);
    EXPECT_EQ(result.has_value(), accepted) << blockSize << " " << available << " " << bytes;
    if (!result) {
      EXPECT_EQ(result.error(), BackupError::space);
    }
  }
}

TEST(BackupEngineSpace, RealVolumeAndUnreadableStatistics) {
  TemporaryFolder temporary;
  const auto folder = openFolder(temporary.path());
  const auto tooMuch = BackupEngine::space(folder.get(), std::numeric_limits<std::int64_t>::max());
  ASSERT_FALSE(tooMuch);
  EXPECT_EQ(tooMuch.error(), BackupError::space);
  // Here the real call gets -1 and fails. Unreadable statistics count as too little space, even
  // for zero bytes.
  const auto badDescriptor = BackupEngine::space(-1, 0);
  ASSERT_FALSE(badDescriptor);
  EXPECT_EQ(badDescriptor.error(), BackupError::space);
}

}  // namespace
}  // namespace quarvel
