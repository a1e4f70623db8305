// The window thread guard itself: what it catches on the window's thread,
// with which call and path, and what it lets pass.

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Support/BoundSocket.h"
#include "Support/ScopedVariable.h"
#include "Support/TemporaryFolder.h"
#include "Support/WindowThreadGuard.h"

namespace quarvel {
namespace {

using testing::CollectedViolations;
using testing::TemporaryFolder;
using testing::UnguardedScope;

// A folder of the user's with a file, a folder with a file and a link.
struct UserTree {
  // Must stay the first member: the initialisers below create their entries in it, in declaration
  // order, so Documents exists before the file inside it.
  TemporaryFolder tree;
  std::string notes = tree.file("notes.txt", "notes").string();
  std::string documents = tree.folder("Documents").string();
  std::string inside = tree.file("Documents/inside.txt", "inside").string();
  std::string link = tree.link("notes.txt", "notes-link").string();

  // A descriptor of Documents, opened as the test's own set-up.
  int openDocuments() const {
    // The scope ends with the return, so opening the folder is not counted but whatever a case
    // then does with the descriptor is. The caller closes the descriptor.
    const UnguardedScope setup("the folder descriptor of a case");
    return ::open(documents.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
};

struct Caught {
  const char* name;
  // Makes one call on the window's thread; the path it names.
  std::function<std::string(const UserTree&)> call;
  // One source call can bind to the plain or the 64-bit symbol, such as stat or stat64, depending
  // on how the build sets file offsets.
  std::vector<std::string> calls;  // the call as the guard names it, any of these
};

// Each case must cause exactly one violation, so set-up and closing inside a case may not add
// another.
const Caught caughtCases[] = {
    {"stat of a home path",
     [](const UserTree& user) {
       struct stat status {};
       ::stat(user.notes.c_str(), &status);
       return user.notes;
     },
     {"stat", "stat64"}},
    {"lstat through std::filesystem",
     [](const UserTree& user) {
       std::error_code ignored;
       (void)std::filesystem::symlink_status(user.link, ignored);
       // The expected path is the link as it was passed, not the notes.txt it points to.
       return user.link;
     },
     {"lstat", "lstat64"}},
    {"openat relative to a folder descriptor, resolved through /proc/self/fd",
     [](const UserTree& user) {
       const int folder = user.openDocuments();
       // The call sees only "inside.txt"; the violation must still name the full path, joined from
       // the folder behind the descriptor.
       const int file = ::openat(folder, "inside.txt", O_RDONLY | O_CLOEXEC);
       ::close(file);
       ::close(folder);
       return user.inside;
     },
     {"openat", "openat64"}},
    {"statx through syscall()",
     [](const UserTree& user) {
       // Going through syscall() bypasses the statx wrapper, so the expected name shows both the
       // entry point and the system call behind it.
       struct statx status {};
       ::syscall(SYS_statx, AT_FDCWD, user.documents.c_str(), 0, STATX_BASIC_STATS, &status);
       return user.documents;
     },
     {"syscall(statx)"}},
    {"openat2 through syscall()",
     [](const UserTree& user) {
       // Zeroed first, because the kernel refuses an open_how with a mode set when no file is
       // being created.
       open_how how{};
       how.flags = O_RDONLY | O_CLOEXEC;
       how.resolve = RESOLVE_NO_SYMLINKS;
       const long file =
           ::syscall(SYS_openat2, AT_FDCWD, user.notes.c_str(), &how, sizeof how);
       // The call may fail, for example on a kernel without openat2 or with a symlink in the
       // temporary path. The case expects its violation either way, so only the descriptor depends
       // on success.
       if (file >= 0) ::close(static_cast<int>(file));
       return user.notes;
     },
     {"syscall(openat2)"}},
    {"opendir",
     [](const UserTree& user) {
       if (DIR* listing = ::opendir(user.documents.c_str())) ::closedir(listing);
       return user.documents;
     },
     {"opendir"}},
    {"getdents64 on a folder already open",
     [](const UserTree& user) {
       // getdents64 takes no path at all, so the one expected in the violation can come only from
       // the descriptor.
       const int folder = user.openDocuments();
       char entries[4096];
       (void)::getdents64(folder, entries, sizeof entries);
       ::close(folder);
       return user.documents;
     },
     {"getdents64"}},
    {"realpath",
     [](const UserTree& user) {
       // Resolving a path looks at several of its components, yet the case expects one violation,
       // naming the link as given.
       char resolved[PATH_MAX];
       (void)!::realpath(user.link.c_str(), resolved);
       return user.link;
     },
     {"realpath"}},
    {"access",
     [](const UserTree& user) {
       (void)::access(user.notes.c_str(), R_OK);
       return user.notes;
     },
     {"access"}},
    {"readlink",
     [](const UserTree& user) {
       char target[256];
       (void)::readlink(user.link.c_str(), target, sizeof target);
       return user.link;
     },
     {"readlink"}},
    {"fopen",
     [](const UserTree& user) {
       if (FILE* file = std::fopen(user.notes.c_str(), "r")) std::fclose(file);
       return user.notes;
     },
     {"fopen", "fopen64"}},
    {"Qt's own stat",
     [](const UserTree& user) {
       (void)QFileInfo::exists(QString::fromStdString(user.documents));
       // Which call Qt makes for an existence check depends on its build, hence the longer list of
       // accepted names.
       return user.documents;
     },
     {"statx", "stat64", "stat", "lstat64", "access"}},
    {"another process's /proc entry",
     [](const UserTree&) {
       // The parent is a different process, so its entry counts, unlike /proc/self in the cases
       // that pass.
       const std::string entry = "/proc/" + std::to_string(::getppid()) + "/stat";
       const int file = ::open(entry.c_str(), O_RDONLY | O_CLOEXEC);
       if (file >= 0) ::close(file);
       return entry;
     },
     {"open", "open64"}},
};

TEST(WindowThreadGuard, CatchesEachWatchedCallWithItsPathAndStack) {
  const UserTree user;
  for (const auto& item : caughtCases) {
    SCOPED_TRACE(item.name);
    // A fresh collector for each case, made after the tree, keeps the tree's creation and earlier
    // cases out of the count.
    CollectedViolations collected;
    const std::string path = item.call(user);
    const auto violations = collected.take();
    // Fatal, because the checks below index the first violation; a wrong count therefore ends the
    // test and skips the remaining cases.
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_THAT(item.calls, ::testing::Contains(violations[0].call));
    EXPECT_EQ(violations[0].path, path);
    // The stack starts at the caller, not inside the guard.
    ASSERT_FALSE(violations[0].stack.empty());
    EXPECT_EQ(violations[0].stack.front().find("quarvel_guard"), std::string::npos);
    EXPECT_NE(violations[0].text().find(path), std::string::npos);
  }
}

TEST(WindowThreadGuard, CatchesAConnectionToALocalSocket) {
  const TemporaryFolder tree;
  const std::string path = (tree / "daemon.socket").string();
  // Bound before the collector exists, so that only the connection is left to be counted.
  const testing::BoundSocket daemon(path);
  CollectedViolations collected;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path holds 108 bytes on Linux, and a longer path would be cut here and no longer match the
  // one expected below.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  (void)::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  const auto violations = collected.take();
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_EQ(violations[0].call, "connect");
  // The prefix tells a socket's path from that of a file that was opened or examined.
  EXPECT_EQ(violations[0].path, "unix socket " + path);
}

// No path is returned, since these cases expect no violation to compare it with.
struct Passed {
  const char* name;
  std::function<void(const UserTree&)> call;
};

const Passed passedCases[] = {
    {"this process's own /proc entry",
     [](const UserTree&) {
       const int file = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
       if (file >= 0) ::close(file);
     }},
    {"the system's installed folders",
     [](const UserTree&) {
       // Results are ignored, so the case also holds on a system without one of these paths.
       struct stat status {};
       ::stat("/usr/share", &status);
       ::stat("/etc/hostname", &status);
     }},
    {"a pipe's descriptor",
     [](const UserTree&) {
       // A pipe has no place in the folder tree, so fstat on it cannot reach a user's file.
       int ends[2];
       if (::pipe(ends) != 0) return;
       struct stat status {};
       ::fstat(ends[0], &status);
       ::close(ends[0]);
       ::close(ends[1]);
     }},
    {"a worker thread",
     [](const UserTree& user) {
       // The same stat of the same file is caught on the window's thread; only the thread differs.
       // Joining here makes sure the call has happened before the violations are taken.
       std::thread([&] {
         struct stat status {};
         ::stat(user.notes.c_str(), &status);
       }).join();
     }},
    {"a test's own unguarded scope",
     [](const UserTree& user) {
       // Lives to the end of the lambda and so covers the stat below.
       const UnguardedScope setup("a case's own check");
       struct stat status {};
       ::stat(user.notes.c_str(), &status);
     }},
    {"an allowed maker: QSettings and its lock file",
     [](const UserTree& user) {
       QSettings settings(QString::fromStdString(user.documents + "/Quarvel.conf"),
                          QSettings::IniFormat);
       // Gives sync() something to write, so that the settings file and its lock are really
       // touched inside the user's Documents.
       settings.setValue("Quarvel.language", "es");
       settings.sync();
     }},
};

TEST(WindowThreadGuard, LetsPassWhatIsOutOfItsScopeOrAllowed) {
  const UserTree user;
  for (const auto& item : passedCases) {
    SCOPED_TRACE(item.name);
    CollectedViolations collected;
    item.call(user);
    const auto violations = collected.take();
    // The streamed text is evaluated only when the expectation fails, which means the list is not
    // empty and front() is valid.
    EXPECT_TRUE(violations.empty()) << violations.front().text();
  }
}

// A page that looks at a folder of the home from its button's handler, on
// the window's thread: the fault the guard exists to catch.
class HomeStatPage : public QWidget {
 public:
  explicit HomeStatPage(std::string folder) : folder_(std::move(folder)) {
    auto* column = new QVBoxLayout(this);
    button = new QPushButton(QStringLiteral("Analyze"), this);
    column->addWidget(button);
    // Page and button live on one thread, so the handler runs directly inside click() and its stat
    // is over when click() returns.
    connect(button, &QPushButton::clicked, this, [this] {
      struct stat status {};
      ::stat(folder_.c_str(), &status);
    });
  }
  // Owned by the page as its child; public so that the test can click it.
  QPushButton* button;

 private:
  std::string folder_;
};

TEST(WindowThreadGuard, FailsAPageThatStatsAHomePathOnItsThread) {
  const TemporaryFolder tree;
  const std::string home = tree.folder("home", 0700).string();
  // Set before the page exists, so the folder it looks at lies under HOME when the button is
  // clicked.
  const testing::ScopedVariable homeVariable("HOME", home);
  const std::string documents = tree.folder("home/Documents").string();
  HomeStatPage page(documents);
  page.show();
  // No collector is active here, so the violation surfaces as a test failure. The macro wants
  // exactly one non-fatal failure containing this text and keeps it from failing the test itself.
  EXPECT_NONFATAL_FAILURE(page.button->click(), "called stat on \"" + documents + "\"");
}

}  // namespace
}  // namespace quarvel
