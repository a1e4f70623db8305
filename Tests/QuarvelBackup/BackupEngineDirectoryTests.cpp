/*
 * Checks which folders the engine accepts as a backup destination and which error each refusal
 * carries. Most tests make a real folder under a temporary one, change one property such as mode,
 * owner, inode flag, mount or access list, and ask for a descriptor by path. Volume states that
 * are hard to produce come from a copy of the system call table with one entry replaced. Tests
 * that change the process's identity or mounts do so in a forked child and read the verdict from
 * its exit status. The last tests compare a path with a descriptor that is already open.
 */
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "QuarvelBackup/BackupEngine.h"
#include "Support/TemporaryFolder.h"
#include "TestPrinting.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// Follows links, as stat does. A failure is only recorded, not fatal, and the caller then gets a
// zeroed structure.
struct stat statusOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

TEST(BackupEngineDirectory, OpensATrustedFolderAsAReadOnlyCloseOnExecDescriptor) {
  TemporaryFolder temporary;
  const auto folder = temporary.folder("drive", 0700);
  auto opened = BackupEngine::directory(folder.string());
  ASSERT_TRUE(opened) << toString(opened.error());
  struct stat status {};
  ASSERT_EQ(::fstat(opened->get(), &status), 0);
  // The descriptor must lead to the folder that was named, so its inode is compared with a fresh
  // lookup by path.
  EXPECT_EQ(status.st_ino, statusOf(folder).st_ino);
  EXPECT_EQ(::fcntl(opened->get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  // O_ACCMODE masks off the other status flags the kernel reports, so only the access mode is
  // compared.
  EXPECT_EQ(::fcntl(opened->get(), F_GETFL) & O_ACCMODE, O_RDONLY);
  // Usable as the base of descriptor-relative calls.
  EXPECT_EQ(::mkdirat(opened->get(), "inside", 0700), 0);
}

TEST(BackupEngineDirectory, AcceptsOrRefusesByPermissionBits) {
  struct Case {
    mode_t mode;
    bool accepted;
  };
  // The write bits of group (020) and others (002) decide: 0755 has neither and passes, 0775 has
  // 020, 0757 has 002. In 01777 the sticky bit does not make up for them.
  for (const auto& [mode, accepted] :
       {Case{0700, true}, Case{0755, true}, Case{0750, true}, Case{0775, false}, Case{0757, false},
        Case{0720, false}, Case{0702, false}, Case{01777, false}}) {
    TemporaryFolder temporary;
    const auto folder = temporary.folder("drive", mode);
    const auto opened = BackupEngine::directory(folder.string());
    if (accepted) {
      EXPECT_TRUE(opened) << std::oct << mode;
    } else {
      // This has to be fatal: reading error() from a result that holds a value is undefined.
      ASSERT_FALSE(opened) << std::oct << mode;
      EXPECT_EQ(opened.error(), BackupError::destination) << std::oct << mode;
    }
  }
}

TEST(BackupEngineDirectory, RefusesPathsThatAreNotPlainFolders) {
  TemporaryFolder temporary;
  const auto real = temporary.folder("real", 0700);
  // This folder can be reached through the link, so the refusal of link/below is due to the link
  // and not to a missing folder.
  temporary.folder("real/below", 0700);
  std::filesystem::create_directory_symlink(real, temporary.path() / "link");
  temporary.file("plain-file", "x", 0600);
  const std::string base = temporary.path().string();
  // The last entry needs its explicit length of 7: five characters, the NUL and the x. A C call
  // would stop at the NUL and open the real folder, which exists, so the whole string has to be
  // examined.
  const std::string cases[] = {
      base + "/link",                     // the folder itself is a link
      base + "/link/below",               // a link higher up in the path
      base + "/missing",                  // nothing there
      base + "/plain-file",               // not a folder
      "relative/folder",                  // not a file URL's absolute path
      "",                                 // empty
      base + "/real/../real",             // a parent step, which could hide a link
      base + std::string("/real\0x", 7),  // a NUL byte
  };
  for (const auto& path : cases) {
    const auto opened = BackupEngine::directory(path);
    ASSERT_FALSE(opened) << path;
    EXPECT_EQ(opened.error(), BackupError::destination) << path;
  }
  // The control case: the same folder reached without the link passes, so nothing about the base
  // path caused the refusals above.
  EXPECT_TRUE(BackupEngine::directory(base + "/real/below"));
}

TEST(BackupEngineDirectory, RefusesAFolderOwnedBySomeoneElse) {
  TemporaryFolder temporary;
  const auto folder = temporary.folder("drive", 0700);
  // Giving a folder away needs CAP_CHOWN. The mode stays 0700, so the owner is the one thing wrong
  // with it.
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0) << std::strerror(errno);
  const auto opened = BackupEngine::directory(folder.string());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), BackupError::destination);
}

// Makes this process act as uid 65534 while its real uid stays what it was,
// and keeps the right to search folders it could not otherwise enter (the
// test's sandbox is private to the real user).
bool becomeEffectiveNobody() {
  // The group goes first, because once the effective uid is no longer 0 the right to change groups
  // is gone. A -1 leaves the real and saved ids alone.
  if (::setresgid(-1, 65534, -1) != 0 || ::setresuid(-1, 65534, -1) != 0) return false;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  // Version 3 of the interface splits the capability set into two 32-bit halves, so the kernel
  // fills two elements. CAP_DAC_READ_SEARCH is number 2 and therefore sits in the first.
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  // Leaving effective uid 0 clears the effective set but not the permitted one, since the real and
  // saved uids are still 0. That is why the bit can be raised again here.
  data[0].effective |= 1u << CAP_DAC_READ_SEARCH;
  return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(BackupEngineDirectory, OwnerMustBeTheEffectiveUserNotTheRealOne) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching the effective user needs root";
  TemporaryFolder temporary;
  const auto nobodys = temporary.folder("nobodys", 0700);
  const auto realUsers = temporary.folder("real-users", 0700);
  ASSERT_EQ(::chown(nobodys.c_str(), 65534, 65534), 0) << std::strerror(errno);
  // The change of identity stays in the child; the parent keeps its rights and its test state.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Status 3 tells a failed setup from 1, a wrong answer. _exit also keeps the child from
    // running the destructors of objects it shares with the parent, the temporary folder among
    // them.
    if (!becomeEffectiveNobody()) _exit(3);
    // Both folders have mode 0700. A check against the real uid would turn both answers round: it
    // would refuse this one and accept the other.
    const bool acceptsEffective = BackupEngine::directory(nobodys.string()).has_value();
    const auto real = BackupEngine::directory(realUsers.string());
    const bool refusesReal = !real && real.error() == BackupError::destination;
    _exit(acceptsEffective && refusesReal ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has a meaning only if the child exited by itself and was not ended by a
  // signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Sets the inode flags chattr sets; needs CAP_LINUX_IMMUTABLE.
bool setInodeFlags(const std::filesystem::path& path, int add, int remove) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // The flags just read are kept and only the named bits change. A bit in both arguments ends up
  // cleared, because removal comes last.
  flags = (flags | add) & ~remove;
  // Skipped when the read failed, as the flags would then be built on 0 and wipe the ones already
  // set.
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

TEST(BackupEngineDirectory, RefusesImmutableAndAppendOnlyFolders) {
  for (int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
    TemporaryFolder temporary;
    const auto folder = temporary.folder("drive", 0700);
    // One refusal skips the whole test, including the flag not yet tried.
    if (!setInodeFlags(folder, flag, 0)) {
      GTEST_SKIP() << "setting inode flags needs CAP_LINUX_IMMUTABLE and ext4-like file systems: "
                   << std::strerror(errno);
    }
    const auto opened = BackupEngine::directory(folder.string());
    const auto found = BackupEngine::trustedDirectory(folder.string());
    // Cleared after both calls but before the first fatal assertion. Leaving the loop with the
    // flag still set would make the folder impossible to delete.
    EXPECT_TRUE(setInodeFlags(folder, 0, flag));
    ASSERT_FALSE(opened) << flag;
    EXPECT_EQ(opened.error(), BackupError::destination) << flag;
    ASSERT_FALSE(found) << flag;
    // The same folder gives two levels of detail: directory() reports the general destination
    // error, trustedDirectory() the precise reason.
    EXPECT_EQ(found.error(), BackupDestinationProblem::locked) << flag;
  }
}

TEST(BackupEngineDirectory, RefusesVolumesThatAreRemoteReadOnlyOrUnreadable) {
  TemporaryFolder temporary;
  const auto folder = temporary.folder("drive", 0700);
  struct Case {
    const char* what;
    FileSafetyCalls calls;
  };
  // Each variant starts from the real calls and replaces one, so the rest of the checks pass on a
  // good folder and the refusal comes from that call.
  auto remote = FileSafetyCalls::system();
  remote.localVolume = [](int) -> SystemResult<bool> { return false; };
  auto unknownVolume = FileSafetyCalls::system();
  // A volume whose kind cannot be found out is refused just like a remote one.
  unknownVolume.localVolume = [](int) -> SystemResult<bool> { return std::unexpected(EIO); };
  auto readOnly = FileSafetyCalls::system();
  readOnly.fstatvfs = [](int descriptor, struct statvfs* statistics) {
    const int result = ::fstatvfs(descriptor, statistics);
    // The other statistics stay real; only the read-only bit is added.
    statistics->f_flag |= ST_RDONLY;
    return result;
  };
  auto noStatistics = FileSafetyCalls::system();
  noStatistics.fstatvfs = [](int, struct statvfs*) {
    errno = EIO;
    return -1;
  };
  for (const auto& [what, calls] :
       {Case{"remote", remote}, Case{"unknown volume", unknownVolume}, Case{"read-only", readOnly},
        Case{"no statistics", noStatistics}}) {
    const auto opened = BackupEngine::directory(folder.string(), calls);
    ASSERT_FALSE(opened) << what;
    EXPECT_EQ(opened.error(), BackupError::destination) << what;
  }
}

TEST(BackupEngineDirectory, RefusesAFolderOnAReadOnlyBindMount) {
  TemporaryFolder temporary;
  const auto folder = temporary.folder("drive", 0700);
  // The mount lives in a private mount namespace of a child process, so
  // nothing outside the test sees it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The order matters: a namespace of its own, then private propagation so that no mount travels
    // back, then the folder bound onto itself. Read-only needs the separate remount, because the
    // first bind call ignores that flag.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      _exit(77);
    }
    const auto opened = BackupEngine::directory(folder.string());
    _exit(!opened && opened.error() == BackupError::destination ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The child cannot report a skip to the test runner, so it exits with 77 and the parent turns
  // that into one.
  if (WEXITSTATUS(status) == 77) {
    GTEST_SKIP() << "a read-only bind mount needs CAP_SYS_ADMIN; the injected read-only "
                    "statistics case covers the check";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(BackupEngineDirectory, RefusesAccessControlEntriesWithUnsupported) {
  struct Case {
    const char* entries;
    bool accepted;
  };
  for (const auto& [entries, accepted] : {
           // Named entries without write, so that the mask leaves the group
           // bits of the mode without write and only the list itself refuses.
           Case{"-m u:65534:r-x", false},             // a named user
           Case{"-m g:65534:r-x", false},             // a named group
           Case{"-d -m u:65534:rwx", false},          // inherited by what is created inside
           Case{"-d -m u::rwx,g::---,o::---", true},  // a default list that only restates a mode
           Case{"-m u::rwx,g::---,o::---", true},     // the same as the mode: no list is stored
       }) {
    TemporaryFolder temporary;
    // With mode 0700, adding a named r-x entry gives a mask of r-x, and stat then shows 0750. That
    // mode passes the permission check, so the list has to be read itself.
    const auto folder = temporary.folder("drive", 0700);
    testing::run(std::string("setfacl ") + entries + " " + folder.string());
    const auto opened = BackupEngine::directory(folder.string());
    if (accepted) {
      EXPECT_TRUE(opened) << entries;
    } else {
      ASSERT_FALSE(opened) << entries;
      // A refused list has its own error, unlike refused mode bits, which give the destination
      // error.
      EXPECT_EQ(opened.error(), BackupError::unsupported) << entries;
    }
  }
}

TEST(BackupEngineSameDirectory, ComparesTheFolderNotItsSpelling) {
  TemporaryFolder temporary;
  const auto folder = temporary.folder("drive", 0700);
  // Same parent, same mode, both empty: the twin differs from the folder only in its identity.
  const auto twin = temporary.folder("twin", 0700);
  auto opened = BackupEngine::directory(folder.string());
  ASSERT_TRUE(opened);
  for (const auto& spelling : {folder.string(), folder.string() + "/", folder.string() + "//",
                               temporary.path().string() + "//drive"}) {
    const auto same = BackupEngine::sameDirectory(spelling, opened->get());
    // Two layers: the result says whether the path could be judged, the value inside says whether
    // it is the same folder. A plain "no" still passes this line.
    ASSERT_TRUE(same) << spelling;
    EXPECT_TRUE(*same) << spelling;
  }
  const auto other = BackupEngine::sameDirectory(twin.string(), opened->get());
  ASSERT_TRUE(other);
  EXPECT_FALSE(*other);
}

TEST(BackupEngineSameDirectory, PassesOnTheRefusalOfTheURL) {
  TemporaryFolder temporary;
  const auto folder = temporary.folder("drive", 0700);
  auto opened = BackupEngine::directory(folder.string());
  ASSERT_TRUE(opened);
  // The open descriptor stays valid after the mode change. The path is judged anew, and the group
  // write bit in 0770 refuses it.
  ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
  const auto same = BackupEngine::sameDirectory(folder.string(), opened->get());
  ASSERT_FALSE(same);
  EXPECT_EQ(same.error(), BackupError::destination);
}

}  // namespace
}  // namespace quarvel
