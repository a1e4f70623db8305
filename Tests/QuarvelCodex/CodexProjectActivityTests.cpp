/*
 * Checks how a project folder is judged free or in use from the paths that running processes refer
 * to. The first tests feed checkActivity hand-made references, so the verdict and the list of
 * holders are tested without any process. Next, forked children hold real places in a temporary
 * tree while the real reader looks at them. The last test points the reader at a made-up /proc,
 * run as another user, to show which gaps are merely counted and which make the answer unknown.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "QuarvelCodex/CodexProjectCleanup.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

TEST(CodexProjectActivity, JudgesWhatTheOtherProcessesReferTo) {
  const std::string root = "/home/ana/app";
  // The empty last member is the list of holders; this table is about the verdict alone.
  const auto refs = [](std::vector<std::string> paths, std::int64_t hidden, bool unknown) {
    return CodexProcessReferences{std::move(paths), hidden, unknown, {}};
  };
  // Matching goes by whole path components: /home/ana/app2 starts with the text of the root but is
  // not below it, and "/" lies above it. Linux appends " (deleted)" to the link of an unlinked
  // open file, which must still count. Hidden processes alone do not refuse, but an unknown answer
  // does, and it wins over a match: the last case refers to the root and still expects
  // verification.
  const struct {
    const char* name;
    CodexProcessReferences references;
    std::optional<CodexCleanupFailure> failure;
  } cases[] = {
      {"nothing", {}, std::nullopt},
      {"elsewhere", refs({"/home/ana/other/a", "/usr/lib/x.so"}, 0, false), std::nullopt},
      {"a sibling with a longer name", refs({"/home/ana/app-other/a", "/home/ana/app2"}, 0, false),
       std::nullopt},
      {"hidden processes", refs({"/"}, 3, false), std::nullopt},
      {"the root itself", refs({"/", root}, 0, false), CodexCleanupFailure::active},
      {"a file below", refs({root + "/src/main.c"}, 0, false), CodexCleanupFailure::active},
      {"a deleted file below", refs({root + "/a.swp (deleted)"}, 0, false),
       CodexCleanupFailure::active},
      {"an incomplete answer", refs({"/"}, 0, true), CodexCleanupFailure::verification},
      {"incomplete, with a match", refs({root}, 0, true), CodexCleanupFailure::verification},
  };
  for (const auto& c : cases) {
    const auto result = CodexProjectCleanup::checkActivity(root, [&] { return c.references; });
    if (!c.failure) {
      EXPECT_TRUE(result) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      // The whole error is compared, so a holder turning up in it would fail the case too.
      EXPECT_EQ(result.error(), CodexCleanupError::of(*c.failure)) << c.name;
    }
  }
}

// The refusal names the processes that refer to the project, each once,
// at most five.
TEST(CodexProjectActivity, NamesTheProcessesUsingTheProject) {
  const std::string root = "/home/ana/app";
  CodexProcessReferences references;
  // Paths and holders grow together: the path at one index was referred to by the holder at the
  // same index.
  const auto refer = [&](const std::string& path, const char* program, pid_t pid) {
    references.paths.push_back(path);
    references.holders.push_back({program, pid});
  };
  refer("/usr/lib/libc.so.6", "bash", 10);
  refer(root + "/src/a.c", "vim", 20);
  refer(root, "vim", 20);
  // Six node processes, 30 to 35, follow one vim that refers to the project twice. vim takes one
  // place and 30 to 33 the other four, so 34 and 35 are dropped; bash refers only to a library
  // elsewhere and is not named.
  for (pid_t pid = 30; pid < 36; ++pid) refer(root + "/x", "node", pid);
  const auto result = CodexProjectCleanup::checkActivity(root, [&] { return references; });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().failure, CodexCleanupFailure::active);
  EXPECT_EQ(result.error().holders,
            (std::vector<ProcessHolder>{
                {"vim", 20}, {"node", 30}, {"node", 31}, {"node", 32}, {"node", 33}}));
}

// A child that holds a place until it is stopped: its working folder, or
// an open file. It says when it is ready through a pipe.
class Holder {
 public:
  Holder(const std::string& workingFolder, const std::string& openFile) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      // _exit leaves the forked copy without running the test program's exit handlers or flushing
      // its buffers a second time.
      if (::chdir(workingFolder.c_str()) != 0) ::_exit(1);
      // The descriptor is not stored because nobody closes it: it stays open for as long as the
      // child lives.
      if (!openFile.empty() && ::open(openFile.c_str(), O_RDONLY) < 0) ::_exit(1);
      ::write(ready[1], "r", 1);
      while (true) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // If the child exits before writing, no write end is left open, since the parent has closed
    // its own; read then returns 0 instead of blocking, and ok_ stays false.
    ok_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~Holder() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

TEST(CodexProjectActivity, SeesRealProcessesOfTheUser) {
  const TemporaryFolder tree;
  const std::string root = tree.folder("app", 0755);
  const std::string file = tree.file("app/src/main.c", "int main;\n");
  tree.folder("app-other", 0755);
  const auto reader = CodexProcessFiles::reader(::geteuid(), ::getpid());
  // Each case leaves one possible reason for a match: the first opens no file, and the second
  // works in "/", so only its descriptor points into the project.
  const struct {
    const char* name;
    std::string cwd;
    std::string open;
    std::optional<CodexCleanupFailure> failure;
  } cases[] = {
      {"working folder inside", root + "/src", "", CodexCleanupFailure::active},
      {"a file held open", "/", file, CodexCleanupFailure::active},
      {"working folder in a sibling", tree / "app-other", "", std::nullopt},
  };
  for (const auto& c : cases) {
    // The holder lives for one pass, so its child is gone before the next case and before the
    // check on this process's own file.
    const Holder holder(c.cwd, c.open);
    ASSERT_TRUE(holder.ok()) << c.name;
    const auto result = CodexProjectCleanup::checkActivity(root, reader);
    if (!c.failure) {
      EXPECT_TRUE(result) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().failure, *c.failure) << c.name;
      // The process holding it is named, as what it runs.
      EXPECT_EQ(std::ranges::count(result.error().holders, holder.pid(), &ProcessHolder::pid), 1)
          << c.name;
    }
  }
  // This process's own files never count.
  const int own = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(own, 0);
  EXPECT_TRUE(CodexProjectCleanup::checkActivity(root, reader));
  ::close(own);
}

TEST(CodexProjectActivity, CountsProcessesHiddenFromTheUserAndFailsOnOtherGaps) {
  // A small /proc of the other user's: one readable process, one whose
  // descriptors and maps the kernel hides (mode 0 binds the other user, not
  // root), and one of yet another user that is not looked at.
  const TemporaryFolder proc(TemporaryFolder::Access::everyone);
  // The Uid line has four columns (real, effective, saved and file system user); all get the same
  // value here.
  const auto status = [](uid_t user) {
    const std::string id = std::to_string(user);
    return "Name:\tx\nUid:\t" + id + "\t" + id + "\t" + id + "\t" + id + "\n";
  };
  proc.file("10/status", status(testing::otherUser));
  proc.folder("10/fd", 0755);
  proc.link("/work/app", "10/cwd");
  proc.link("/", "10/root");
  proc.link("/usr/bin/vim", "10/exe");
  proc.link("/work/app/a.c", "10/fd/3");
  // The second mapping has no path and must add nothing to the list.
  proc.file("10/maps", "7f00-7f01 r-xp 00000000 08:01 42 /usr/lib/libc.so.6\n7f02 rw-p 0 0 0\n");
  proc.file("11/status", status(testing::otherUser));
  proc.folder("11/fd", 0);
  proc.file("11/maps", "", 0);
  proc.link("/", "11/cwd");
  proc.link("/", "11/root");
  proc.link("/usr/bin/agent", "11/exe");
  // Its descriptors are closed off as well, so looking at this process would raise the hidden
  // count to 2.
  proc.file("12/status", status(4242));
  proc.folder("12/fd", 0);
  proc.folder("self", 0755);
  proc.file("version", "");
  // With -h the links themselves change owner, not the real places they point to, such as "/".
  testing::run("chown -hR 65534:65534 " + proc.path().native() + "/10 " + proc.path().native() +
               "/11 " + proc.path().native() + "/self");
  const int read = testing::runAsOtherUser([&] {
    const auto references = CodexProcessFiles::read(proc.path(), testing::otherUser, 1);
    if (references.unknown) return 1;
    // Process 11 hides both its descriptors and its maps but counts once: the number is of
    // processes, not of gaps.
    if (references.hiddenProcesses != 1) return 2;
    // What the hidden process did show counts too.
    if (references.paths != std::vector<std::string>{"/usr/bin/vim", "/work/app", "/",
                                                     "/work/app/a.c", "/usr/lib/libc.so.6",
                                                     "/usr/bin/agent", "/", "/"}) {
      return 3;
    }
    return 0;
  });
  // Each check returns its own number, so a failure here tells which one it was.
  EXPECT_EQ(read, 0);

  // A working-folder entry that is no link at all: not a gap to pass over.
  proc.file("13/status", status(testing::otherUser));
  proc.folder("13/fd", 0755);
  proc.file("13/cwd", "");
  testing::run("chown -hR 65534:65534 " + proc.path().native() + "/13");
  const int unknown = testing::runAsOtherUser(
      [&] { return CodexProcessFiles::read(proc.path(), testing::otherUser, 1).unknown ? 0 : 1; });
  EXPECT_EQ(unknown, 0);
}

}  // namespace
}  // namespace quarvel
