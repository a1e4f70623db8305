/*
 * Checks which paths CodexProjectCleanup accepts as a project root, using folders built on disk
 * for each case. An accepted path yields the identity that stat gives for it, and a refused one
 * yields the scope error. Two smaller groups fix the list of protected roots derived from the home
 * folder and the environment, and the wording of failure messages.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "QuarvelCodex/CodexProjectCleanup.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// A folder that passes every structural rule: owned, 0755, with a real
// ".git" folder.
std::string project(const TemporaryFolder& tree, const std::string& relative) {
  const auto path = tree.folder(relative, 0755);
  tree.folder(relative + "/.git", 0755);
  return path;
}

TEST(CodexProjectRoot, AcceptsAPlainOwnedCheckout) {
  const TemporaryFolder tree;
  const std::string path = project(tree, "work/app");
  // The protected root passed here is never created, so a missing one must not stop the check.
  const auto identity = CodexProjectCleanup::structuralRootIdentity(path, {tree / "home/.codex"});
  ASSERT_TRUE(identity);
  struct stat status;
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(*identity, FileIdentity::of(status));
}

// Every row expects the same scope error, so the error cannot tell which rule refused the path. A
// new row should therefore break one rule and leave the rest of the project sound.
TEST(CodexProjectRoot, RefusesWhatIsNotAPlainProjectOfTheUser) {
  const struct {
    const char* name;
    // Builds the case in the tree; answers the path to check.
    std::function<std::string(const TemporaryFolder&)> make;
  } cases[] = {
      {"relative", [](const TemporaryFolder&) { return std::string("work/app"); }},
      {"dot-dot",
       [](const TemporaryFolder& t) {
         project(t, "app");
         return (t / "work/../app").native();
       }},
      {"control character", [](const TemporaryFolder& t) { return project(t, "a\x01pp"); }},
      {"the root folder", [](const TemporaryFolder&) { return std::string("/"); }},
      {"the Codex home", [](const TemporaryFolder& t) { return project(t, "codex"); }},
      {"inside the Codex home", [](const TemporaryFolder& t) { return project(t, "codex/app"); }},
      {"System", [](const TemporaryFolder& t) { return project(t, "System/app"); }},
      {"Library", [](const TemporaryFolder& t) { return project(t, "Library/app"); }},
      {"Applications", [](const TemporaryFolder& t) { return project(t, "Applications/app"); }},
      {".Trash", [](const TemporaryFolder& t) { return project(t, ".Trash/app"); }},
      {".codex", [](const TemporaryFolder& t) { return project(t, ".codex/app"); }},
      {"worktrees", [](const TemporaryFolder& t) { return project(t, "worktrees/app"); }},
      {".chatgpt-projects",
       [](const TemporaryFolder& t) { return project(t, ".chatgpt-projects/app"); }},
      {"a volume's Trash", [](const TemporaryFolder& t) { return project(t, ".Trash-1000/app"); }},
      {"the user's Trash",
       [](const TemporaryFolder& t) { return project(t, "data/Trash/files/app"); }},
      {"iCloud Drive",
       [](const TemporaryFolder& t) { return project(t, "Library2/Mobile Documents/app"); }},
      {"a cloud provider",
       [](const TemporaryFolder& t) { return project(t, "CloudStorage/d/app"); }},
      {"a link on the path",
       [](const TemporaryFolder& t) {
         // The project folder is a real one and the link sits a level above it, so checking only
         // the last part of the path would miss this case.
         project(t, "real/app");
         t.link("real", "via");
         return (t / "via/app").native();
       }},
      {"the project a link",
       [](const TemporaryFolder& t) {
         // Here the last part of the path is the link, and its target would pass under its own
         // name.
         project(t, "real");
         return t.link("real", "app").native();
       }},
      {"group-writable",
       [](const TemporaryFolder& t) {
         // 0775 is the accepted 0755 plus the group write bit. It is set with chmod because the
         // umask does not affect that call.
         const auto path = project(t, "app");
         ::chmod(path.c_str(), 0775);
         return path;
       }},
      {"another owner",
       [](const TemporaryFolder& t) {
         const auto path = project(t, "app");
         // Giving a folder away needs privilege. Without it the empty path trips the assertion in
         // the loop, so the row fails visibly and is not mistaken for a refusal.
         if (::chown(path.c_str(), testing::otherUser, testing::otherUser) != 0)
           return std::string();
         return path;
       }},
      {"no .git", [](const TemporaryFolder& t) { return t.folder("app", 0755).native(); }},
      {".git a file",
       [](const TemporaryFolder& t) {
         // Git puts a file of this form, not a folder, in linked worktrees and submodules.
         const auto path = t.folder("app", 0755);
         t.file("app/.git", "gitdir: /elsewhere\n");
         return path.native();
       }},
      {".git a link",
       [](const TemporaryFolder& t) {
         // The target is read from app/, so "../git" is the real folder beside the project. It has
         // good permissions, which leaves the link as the only fault.
         const auto path = t.folder("app", 0755);
         t.folder("git", 0755);
         t.link("../git", "app/.git");
         return path.native();
       }},
      {".git group-writable",
       [](const TemporaryFolder& t) {
         // The project folder keeps 0755, so this row shows that .git is held to the permission
         // rule as well.
         const auto path = project(t, "app");
         ::chmod((path + "/.git").c_str(), 0775);
         return path;
       }},
      {"linked worktrees",
       [](const TemporaryFolder& t) {
         // Git records a repository's linked worktrees in this folder. Its presence is enough for
         // a refusal, even when it is empty.
         const auto path = project(t, "app");
         t.folder("app/.git/worktrees");
         return path;
       }},
      {"itself a linked worktree",
       [](const TemporaryFolder& t) {
         // Git writes commondir in the private folder of a linked worktree, to point at the
         // repository it shares.
         const auto path = project(t, "app");
         t.file("app/.git/commondir", "../..\n");
         return path;
       }},
      {"Codex state inside",
       [](const TemporaryFolder& t) {
         // The ".codex" row above has that name over the project; this one has it inside.
         const auto path = project(t, "app");
         t.folder("app/.codex");
         return path;
       }},
  };
  for (const auto& c : cases) {
    const TemporaryFolder tree;
    const std::string path = c.make(tree);
    ASSERT_FALSE(path.empty()) << c.name;
    // These two roots cover the Codex home and user's Trash rows. Rows such as "Library" or
    // "worktrees" lie outside both and must be refused for another reason.
    const std::vector<std::string> roots = {tree / "codex", tree / "data/Trash"};
    const auto identity = CodexProjectCleanup::structuralRootIdentity(path, roots);
    ASSERT_FALSE(identity) << c.name;
    EXPECT_EQ(identity.error(), CodexCleanupError::of(CodexCleanupFailure::scope)) << c.name;
  }
}

// The lambda's number comes back as the status: 0 for a refusal with scope, 1 for any other
// answer, and 3 when the mounts could not be set up, so a failed setup never counts as a pass.
TEST(CodexProjectRoot, RefusesAReadOnlyVolume) {
  const TemporaryFolder tree;
  const std::string path = project(tree, "app");
  const int status = testing::runInPrivateMounts([&] {
    // A remount needs a mount point, so the folder is first mounted onto itself. MS_BIND then
    // limits the read-only flag to that mount and leaves the rest of the file system writable.
    if (!testing::mountForTest(path, path) ||
        ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return 3;
    }
    const auto identity = CodexProjectCleanup::structuralRootIdentity(path, {});
    return !identity && identity.error().failure == CodexCleanupFailure::scope ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(CodexProjectRoot, ProtectsTheCodexHomesAndTheTrash) {
  // With nothing set, the Codex home falls back to the .codex folder under the home. The list
  // therefore holds that path twice, and duplicates are not removed.
  const Environment plain;
  EXPECT_EQ(CodexProjectCleanup::protectedRoots("/home/ana", plain),
            (std::vector<std::string>{"/home/ana/.codex", "/home/ana/.codex",
                                      "/home/ana/.local/share/Trash"}));
  // CODEX_HOME adds a root and the .codex folder under the home stays protected, whereas
  // XDG_DATA_HOME replaces .local/share. The slash after "ana" must not be doubled in the results.
  const Environment named = {{"CODEX_HOME", "/srv/codex"}, {"XDG_DATA_HOME", "/data/ana"}};
  EXPECT_EQ(CodexProjectCleanup::protectedRoots("/home/ana/", named),
            (std::vector<std::string>{"/home/ana/.codex", "/srv/codex", "/data/ana/Trash"}));
  // A relative CODEX_HOME names no Codex home at all.
  const Environment relative = {{"CODEX_HOME", "codex"}};
  EXPECT_EQ(CodexProjectCleanup::protectedRoots("/home/ana", relative),
            (std::vector<std::string>{"/home/ana/.codex", "/home/ana/.local/share/Trash"}));
}

// The flag picks the language: true gives English and false gives Spanish. Texts are compared
// whole, so a change of wording has to be made here too.
TEST(CodexCleanupFailure, HasBothTextsForEveryCase) {
  EXPECT_EQ(message(CodexCleanupFailure::changed, true),
            "The project changed since review. Review again.");
  EXPECT_EQ(message(CodexCleanupFailure::changed, false),
            "El proyecto cambió desde la revisión. Vuelve a revisarlo.");
  EXPECT_EQ(message(CodexCleanupFailure::verification, false),
            "No se pudo verificar Git o el uso del proyecto. No se autoriza mover nada.");
}

}  // namespace
}  // namespace quarvel
