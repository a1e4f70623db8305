/*
 * Checks which paths the analysis may read, first on text alone and then with real folders. One
 * form of allows takes the home and the temporary folder as given; the other takes a
 * LocationContext and finds the temporary folder itself. Protected roots are refused with
 * everything below them, except inside the user's own temporary folder or, for /root, the user's
 * own home. The last test runs the exploration gate beside the policy on the same entries, so that
 * its shortcut by depth cannot drift from the policy's verdicts.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "QuarvelEngine/AnalysisPathPolicy.h"
#include "QuarvelEngine/ExplorationPathGate.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

struct Case {
  std::string path;
  bool allowed;
};

// Passes the home and the temporary folder straight to the policy, so a verdict can be checked for
// users and folders that do not exist on the machine. Failures do not stop the loop, and the
// message names all three inputs.
void expectVerdicts(const std::vector<Case>& cases, std::string_view home,
                    const std::optional<std::string>& temporary) {
  for (const Case& c : cases) {
    EXPECT_EQ(AnalysisPathPolicy::allows(c.path, home, temporary), c.allowed)
        << "\"" << c.path << "\" with home " << home << " and temporary "
        << temporary.value_or("(none)");
  }
}

TEST(AnalysisPathPolicy, JudgesPathsByTheirLetters) {
  // The length is needed because the constructor would otherwise stop at the NUL and leave
  // "/Users/alice", which is allowed. The 15 characters are 12 for that part, one NUL and two for
  // "/x".
  const std::string withNul("/Users/alice\0/x", 15);
  // Names are compared as whole components and with their case: /usr is refused but /usrlocal is
  // not, and /users/alice/library passes. A ".." component is refused, while "..b" is an ordinary
  // name. A "." is skipped, so /./usr is still /usr. Library is refused directly below a folder of
  // /Users, even one that is not the home, but allowed deeper down.
  expectVerdicts(
      {
          {"", false},
          {"Users/alice", false},
          {"/", false},
          {"//", false},
          {"/./", false},
          {withNul, false},
          {"/Users", false},
          {"/Users/alice", true},
          {"/Users/alice/Library", false},
          {"/Users/alice/Library/Caches/x", false},
          {"/Users/alice/Documents/Library", true},
          {"/Users/Shared/Library", false},
          {"/users/alice/library", true},
          {"/a/../b", false},
          {"/a/./b", true},
          {"/a/..b", true},
          {"/Volumes", false},
          {"/Volumes/Disk", true},
          {"/private", false},
          {"/private/tmp", true},
          {"/tmp", true},
          {"/opt/homebrew", true},
          {"/usr", false},
          {"/usr/", false},
          {"/usr/local/bin", false},
          {"/System/Library", false},
          {"/Library/Caches", false},
          {"/Applications/Some.app", false},
          {"/private/var/db", false},
          {"/private/preboot", false},
          {"/usrlocal", true},
          {"/Systemic", true},
          {"/./usr", false},
      },
      "/Users/alice", std::nullopt);
}

TEST(AnalysisPathPolicy, RefusesTheLinuxSystemRoots) {
  // Two kinds of root appear here. /home, /media and /mnt are refused themselves but open below,
  // while /proc, /sys, /run and the like are refused at any depth. /library passes because it is
  // neither /lib nor /Library.
  expectVerdicts(
      {
          {"/home", false},       {"/home/", false},
          {"/home/alice", true},  {"/home/alice/Documents", true},
          {"/media", false},      {"/media/alice/USB", true},
          {"/mnt", false},        {"/mnt/backup", true},
          {"/run/media", false},  {"/run/media/alice/USB", false},  // below /run
          {"/proc/1", false},     {"/proc", false},
          {"/sys", false},        {"/sys/class/block", false},
          {"/dev/shm/x", false},  {"/run/user/1000", false},
          {"/boot", false},       {"/lib/x86_64-linux-gnu", false},
          {"/lib64", false},      {"/libx32/x", false},
          {"/srv/www", false},    {"/snap/core", false},
          {"/root", false},       {"/root/Documents", false},
          {"/lost+found", false}, {"/library", true},
          {"/opt/data", true},    {"/data/projects", true},
      },
      "/home/alice", std::nullopt);
  // Root's home is readable when it is the user's own.
  expectVerdicts({{"/root", true}, {"/root/Documents", true}, {"/proc/1", false}}, "/root/",
                 std::nullopt);
}

TEST(AnalysisPathPolicy, OnlyTheUsersTemporaryFolderOpensAProtectedRoot) {
  const std::string temporary = "/private/var/folders/ab/cdef/T";
  // The opening covers the folder and what lies below it, by whole components: T/x/y passes, but
  // the parent, the sibling C and the name Tx do not. /var/folders is not taken as
  // /private/var/folders, since the text is compared without resolving links.
  expectVerdicts(
      {
          {temporary, true},
          {temporary + "/", true},
          {temporary + "/x/y", true},
          {"/private/var/folders/ab/cdef", false},
          {"/private/var/folders/ab/cdef/C", false},
          {"/private/var/folders/ab/cdef/Tx", false},
          {"/var/folders/ab/cdef/T/x", false},
          {"/usr/bin", false},
      },
      "/Users/alice", temporary);
  // A temporary folder that is a whole protected root, or "/", opens nothing.
  for (const std::string broad : {"/", "/usr", "/private", "/run"}) {
    // Were such a folder taken at its word, "/" would open every path and "/usr" would open
    // /usr/bin.
    expectVerdicts({{"/usr/bin", false}, {"/run/x", false}, {"/usr", false}}, "/home/alice", broad);
  }
}

TEST(AnalysisPathPolicy, ResolvesTheTemporaryFolderWhenAProtectedRootIsMet) {
  // /var/tmp lies below the protected /var, so a private folder there shows
  // that the gate asks where the temporary folder really is.
  TemporaryFolder temporary("/var/tmp", TemporaryFolder::Access::owner);
  TemporaryFolder home;
  // Nothing is created at this path; the verdict rests on the temporary folder above it, not on
  // the entry's existence.
  const std::string inside = temporary / "work/file";

  LocationContext context{home.path(), {{"TMPDIR", temporary.path()}}};
  EXPECT_TRUE(AnalysisPathPolicy::allows(temporary.path().string(), context));
  EXPECT_TRUE(AnalysisPathPolicy::allows(inside, context));
  // The parent stays refused although a folder inside it is open, so the exception does not spread
  // upwards.
  EXPECT_FALSE(AnalysisPathPolicy::allows("/var/tmp", context));
  EXPECT_FALSE(AnalysisPathPolicy::allows("/dev/null", context));
  EXPECT_TRUE(AnalysisPathPolicy::allows((home / "Documents").string(), context));

  // Without a trusted temporary folder everything below a protected root is
  // refused: none configured, or one open to others' writes.
  context.environment.clear();
  EXPECT_FALSE(AnalysisPathPolicy::allows(inside, context));
  // Mode 0770 lets the group write. The path and TMPDIR are the same as in the accepted case, so
  // the changed mode alone has to turn the verdict, and an earlier answer must not be reused.
  ASSERT_EQ(::chmod(temporary.path().c_str(), 0770), 0);
  context.environment["TMPDIR"] = temporary.path();
  EXPECT_FALSE(AnalysisPathPolicy::allows(inside, context));
}

// The exploration's gate stops reading paths once the folder at hand is deep
// enough; its verdicts on the entries of folders it let through must stay
// those of the policy itself.
TEST(ExplorationPathGate, JudgesEntriesAsThePolicyDoes) {
  TemporaryFolder temporary("/var/tmp", TemporaryFolder::Access::owner);
  TemporaryFolder home;
  const LocationContext context{home.path(), {{"TMPDIR", temporary.path()}}};

  struct Entry {
    std::string relative;  // below the root
    bool allowed;
  };
  struct Case {
    std::string root;
    std::vector<Entry> entries;
  };
  // The root "/Users//alice/" gives paths such as "/Users//alice//Library", which must still be
  // recognised as the Library of a user folder. The deeper rows reach the depths where the gate no
  // longer reads the path.
  const std::vector<Case> cases = {
      {"/Users/alice",
       {{"Library", false},
        {"Documents", true},
        {"Documents/Library", true},
        {"Documents/a/Library/b", true}}},
      {"/Users//alice/", {{"Library", false}, {"Music/Library", true}, {"Music/x/y", true}}},
      {"/tmp", {{"x", true}, {"x/Library", true}, {"x/y/z", true}, {"x/y/z/w", true}}},
      {"/private/tmp", {{"x", true}, {"x/y", true}}},
      {temporary.path(), {{"a", true}, {"a/b", true}, {"a/b/c", true}}},
      {home.path(), {{"x", true}, {"x/y/z", true}}},
  };
  for (const Case& c : cases) {
    // The gate is built only for a root that passed this check; its verdicts on entries rely on
    // it, so a refused root ends the test.
    ASSERT_TRUE(ExplorationPathGate::allowsRoot(c.root, context)) << c.root;
    const ExplorationPathGate gate(context, c.root);
    for (const Entry& entry : c.entries) {
      const std::string path = c.root + "/" + entry.relative;
      // Depth is the number of slashes below the root: "Library" has depth 0 and
      // "Documents/a/Library/b" has depth 3.
      const int depth = static_cast<int>(std::ranges::count(entry.relative, '/'));
      // The gate and the policy are both held to the written verdict, so they cannot pass by
      // agreeing on a wrong answer.
      EXPECT_EQ(gate.allowsEntry(path, depth), entry.allowed) << path;
      EXPECT_EQ(AnalysisPathPolicy::allows(path, context), entry.allowed) << path;
    }
  }
}

}  // namespace
}  // namespace quarvel
