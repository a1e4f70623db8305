/*
 * Real repositories are made with the git command, and the cleanup code is asked to fingerprint
 * them, read their files and authorize one generated folder for removal. GitProject starts as a
 * repository that passes for both node_modules and .build. The refusal tests spoil a fresh one in
 * a single respect and expect one exact failure, so a change to the starting repository can alter
 * what a case proves. The last test replaces the runner with one that records its arguments, and
 * runs no Git.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelSystem/Sha256Digest.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// A repository made with the real Git, and the real runner with a private
// parent for its folders.
struct GitProject {
  // The folder and the runner are members and exist before this body runs. The ignore rules are
  // written before the commit, so its "add -A" leaves the two generated folders untracked.
  GitProject() {
    git("init -q -b main");
    tree_.file("app/.gitignore", "node_modules/\n.build/\n");
    tree_.file("app/package.json", "{\"name\":\"app\"}\n");
    tree_.file("app/package-lock.json", "{}\n");
    tree_.file("app/Package.swift", "// swift-tools-version:5.9\n");
    tree_.file("app/Package.resolved", "{}\n");
    tree_.file("app/node_modules/left/index.js", "1\n");
    tree_.file("app/.build/debug/app", "x");
    commit();
  }

  // The text goes through a shell, so the root must hold no spaces or quotes. The identity is
  // given on the command line because a commit needs one and the account may have none.
  void git(const std::string& arguments) {
    testing::run("git -C " + root_ + " -c user.name=Test -c user.email=test@example.invalid " +
                 arguments + " >/dev/null 2>&1");
  }
  void commit() {
    // The prefix from git() reaches just the first command, so the second names its folder and
    // identity again.
    git("add -A && git -C " + root_ + " -c user.name=T -c user.email=t@e.invalid commit -q -m x");
  }

  CodexCleanupResult<void> authorize(std::string_view name) {
    return CodexProjectCleanup::authorize(name, root_, runner_);
  }

  TemporaryFolder tree_;
  // Kept apart from the repository, so that folders the runner makes cannot show up in it as
  // untracked files.
  TemporaryFolder parent_;
  std::string root_ = tree_.folder("app", 0755);
  CodexCommandRunner runner_ = [this] {
    PrivateFolderPlaces places;
    places.temporary = parent_.path();
    return CodexCleanupCommand::runner(CodexCommandSettings::standard(places));
  }();
};

// Evidence maps a path to the digest of the file's bytes. The names come in byte order, so the
// capital in "Package.swift" sorts before "package.json". Both generated folders must be
// authorized here, or the refusals in later tests would prove nothing.
TEST(CodexProjectGit, FingerprintsTheFilesThatDecideWhatGitSees) {
  GitProject project;
  [[maybe_unused]] auto& tree_ = project.tree_;
  [[maybe_unused]] auto& root_ = project.root_;
  [[maybe_unused]] auto& runner_ = project.runner_;
  ASSERT_TRUE(CodexProjectCleanup::structuralRootIdentity(root_, {}));
  const auto evidence = CodexProjectCleanup::evidence(root_, runner_);
  ASSERT_TRUE(evidence) << toString(evidence.error().failure);
  std::vector<std::string> names;
  for (const auto& [name, digest] : *evidence) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       ".git/HEAD", ".git/config", ".git/index", ".git/info/exclude", ".gitignore",
                       "Package.resolved", "Package.swift", "package-lock.json", "package.json"}));
  EXPECT_EQ(evidence->at(".gitignore"), Sha256Digest::of("node_modules/\n.build/\n"));
  EXPECT_TRUE(project.authorize("node_modules"));
  EXPECT_TRUE(project.authorize(".build"));
}

// A session started by startx, su or ssh -X often has neither TMPDIR nor
// XDG_RUNTIME_DIR: Git still runs, from a folder of its own in the shared
// temporary folder, which it leaves as it found it.
TEST(CodexProjectGit, ChecksAProjectInASessionWithoutTMPDIRNorARuntimeFolder) {
  GitProject project;
  TemporaryFolder shared;
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  const Environment session = {{"HOME", "/nonexistent"}, {"DISPLAY", ":0"}};
  // The places are worked out from the small environment above and not from that of the test run.
  // The two assertions make sure that the shared folder is the one place left.
  auto places = PrivateFolderPlaces::of(
      PlatformLocations::current("/nonexistent", session, ::geteuid()), session, ::geteuid());
  ASSERT_FALSE(places.temporary.has_value());
  ASSERT_FALSE(places.runtime.has_value());
  // Replacing the machine's shared folder makes the last check possible: other programs may have
  // files in the real one, while this one is empty unless Git's folder was left behind.
  places.shared = shared.path();
  const auto runner = CodexCleanupCommand::runner(CodexCommandSettings::standard(places));
  const auto evidence = CodexProjectCleanup::evidence(project.root_, runner);
  ASSERT_TRUE(evidence) << toString(evidence.error().failure);
  EXPECT_TRUE(evidence->contains(".gitignore"));
  EXPECT_TRUE(CodexProjectCleanup::authorize("node_modules", project.root_, runner));
  EXPECT_TRUE(std::filesystem::is_empty(shared.path()));
}

TEST(CodexProjectGit, RefusesRepositoriesGitReadsFromElsewhere) {
  const struct {
    const char* name;
    std::function<std::string(GitProject&)> make;  // the folder to check
    CodexCleanupFailure failure;
  } cases[] = {
      {"includeIf",
       [](GitProject& t) {
         // Git splits this key at its first and last dot: the condition is "gitdir:/elsewhere/"
         // and the setting is "path". The condition does not match this repository, yet its
         // presence is enough for a refusal.
         t.git("config includeIf.gitdir:/elsewhere/.path /elsewhere/config");
         return t.root_;
       },
       CodexCleanupFailure::scope},
      {"worktree config",
       [](GitProject& t) {
         // With this extension Git also reads a second file, config.worktree.
         t.git("config extensions.worktreeConfig true");
         return t.root_;
       },
       CodexCleanupFailure::scope},
      {"a subfolder of the repository",
       [](GitProject& t) {
         // A ".git" folder Git does not take for a repository: it reports
         // the parent as the top level.
         t.tree_.file("app/sub/.git/config", "[core]\n");
         return (t.tree_ / "app/sub").native();
       },
       CodexCleanupFailure::scope},
      {"a linked .gitignore",
       [](GitProject& t) {
         // The target still ignores node_modules, so the refusal is about the link and not about
         // missing rules. The old file has to go first, because a link cannot be made over an
         // existing name.
         t.tree_.file("ignore", "node_modules/\n");
         std::filesystem::remove(t.tree_ / "app/.gitignore");
         t.tree_.link("../ignore", "app/.gitignore");
         return t.root_;
       },
       CodexCleanupFailure::manifest},
      {"a shared-writable index",
       [](GitProject& t) {
         ::chmod((t.root_ + "/.git/index").c_str(), 0666);
         return t.root_;
       },
       CodexCleanupFailure::manifest},
  };
  for (const auto& c : cases) {
    GitProject fresh;
    const std::string folder = c.make(fresh);
    const auto evidence = CodexProjectCleanup::evidence(folder, fresh.runner_);
    // Must stop the test here, since reading error() from a result that holds a value is
    // undefined.
    ASSERT_FALSE(evidence) << c.name;
    EXPECT_EQ(evidence.error(), CodexCleanupError::of(c.failure)) << c.name;
  }
}

// .build depends on Package.swift and Package.resolved, node_modules on package.json holding an
// object and on a lockfile. A bad manifest is reported as such; a folder that is not ignored, or
// holds a file Git tracks or would add, fails as tracked.
TEST(CodexProjectGit, RequiresTrackedManifestsAndAnIgnoredFolder) {
  GitProject project;
  [[maybe_unused]] auto& tree_ = project.tree_;
  [[maybe_unused]] auto& root_ = project.root_;
  [[maybe_unused]] auto& runner_ = project.runner_;
  const struct {
    const char* name;
    const char* folder;
    std::function<void(GitProject&)> make;
    CodexCleanupFailure failure;
  } cases[] = {
      {"untracked Package.resolved", ".build",
       [](GitProject& t) { t.git("rm -q --cached Package.resolved"); },
       CodexCleanupFailure::manifest},
      {"missing Package.swift", ".build", [](GitProject& t) { t.git("rm -q Package.swift"); },
       CodexCleanupFailure::manifest},
      {"package.json an array", "node_modules",
       [](GitProject& t) {
         t.tree_.file("app/package.json", "[1]\n");
         t.commit();
       },
       CodexCleanupFailure::manifest},
      {"package.json not JSON", "node_modules",
       [](GitProject& t) {
         t.tree_.file("app/package.json", "{\n");
         t.commit();
       },
       CodexCleanupFailure::manifest},
      {"no lockfile", "node_modules",
       [](GitProject& t) {
         t.git("rm -q package-lock.json");
         t.commit();
       },
       CodexCleanupFailure::manifest},
      {"an untracked lockfile beside a tracked one", "node_modules",
       [](GitProject& t) { t.tree_.file("app/yarn.lock", "# yarn\n"); },
       CodexCleanupFailure::manifest},
      {"only an untracked lockfile", "node_modules",
       [](GitProject& t) {
         t.git("rm -q package-lock.json");
         t.commit();
         t.tree_.file("app/yarn.lock", "# yarn\n");
       },
       CodexCleanupFailure::manifest},
      {"not ignored", "node_modules",
       [](GitProject& t) { t.tree_.file("app/.gitignore", ".build/\n"); },
       CodexCleanupFailure::tracked},
      {"a force-added file", "node_modules",
       [](GitProject& t) {
         t.git("add -f node_modules/left/index.js");
         t.commit();
       },
       CodexCleanupFailure::tracked},
      {"a re-included untracked file", "node_modules",
       [](GitProject& t) {
         // Git cannot re-include a file below an excluded folder, so the pattern excludes the
         // folder's contents instead. keep.txt is written after the commit, which leaves it
         // untracked but not ignored.
         t.tree_.file("app/.gitignore", "node_modules/*\n!node_modules/keep.txt\n.build/\n");
         t.commit();
         t.tree_.file("app/node_modules/keep.txt", "keep\n");
       },
       CodexCleanupFailure::tracked},
  };
  for (const auto& c : cases) {
    GitProject fixture;
    c.make(fixture);
    const auto authorized = fixture.authorize(c.folder);
    ASSERT_FALSE(authorized) << c.name;
    EXPECT_EQ(authorized.error(), CodexCleanupError::of(c.failure)) << c.name;
  }
}

TEST(CodexProjectGit, ReadsOnlySmallUnchangedFilesOfTheUser) {
  GitProject project;
  [[maybe_unused]] auto& tree_ = project.tree_;
  [[maybe_unused]] auto& root_ = project.root_;
  [[maybe_unused]] auto& runner_ = project.runner_;
  tree_.file("app/big", std::string(CodexProjectCleanup::readLimit + 1, 'x'));
  tree_.file("app/limit", std::string(CodexProjectCleanup::readLimit, 'x'));
  // The file is within the size limit, so the second name is what gets it refused. Once that name
  // is removed below, the same file is read in full, which also shows that the limit itself is
  // allowed.
  ASSERT_EQ(::link((tree_ / "app/limit").c_str(), (tree_ / "app/twice").c_str()), 0);
  tree_.file("app/theirs", "x");
  ASSERT_EQ(::mkfifo((tree_ / "app/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::chown((tree_ / "app/theirs").c_str(), testing::otherUser, testing::otherUser), 0);
  const struct {
    const char* name;
    std::optional<CodexCleanupFailure> failure;
  } cases[] = {
      {"package.json", std::nullopt},
      {"big", CodexCleanupFailure::manifest},
      {"limit", CodexCleanupFailure::manifest},  // two links now
      {"theirs", CodexCleanupFailure::manifest},
      {"node_modules", CodexCleanupFailure::manifest},
      {"missing", CodexCleanupFailure::manifest},
      {"pipe", CodexCleanupFailure::manifest},  // refused without waiting for a writer
  };
  for (const auto& c : cases) {
    const auto bytes = CodexProjectCleanup::read(root_, c.name);
    if (!c.failure) {
      EXPECT_TRUE(bytes) << c.name;
    } else {
      ASSERT_FALSE(bytes) << c.name;
      EXPECT_EQ(bytes.error(), CodexCleanupError::of(*c.failure)) << c.name;
    }
  }
  ::unlink((tree_ / "app/twice").c_str());
  const auto limit = CodexProjectCleanup::read(root_, "limit");
  ASSERT_TRUE(limit);
  EXPECT_EQ(limit->size(), CodexProjectCleanup::readLimit);
}

TEST(CodexProjectGit, PutsTheFixedOptionsFirst) {
  std::vector<std::string> seen;
  std::string binary;
  // Failing at once is enough: the arguments are recorded first, and no output has to be made up
  // for the caller to read.
  const CodexCommandRunner runner =
      [&](const std::string& b,
          const std::vector<std::string>& a) -> CodexCleanupResult<CodexCommandResult> {
    binary = b;
    seen = a;
    return std::unexpected(CodexCleanupError::system(EIO));
  };
  const auto result = CodexProjectCleanup::git("/p", {"status"}, runner);
  EXPECT_EQ(result.error(), CodexCleanupError::system(EIO));  // passed on unchanged
  EXPECT_EQ(binary, "/usr/bin/git");
  // Git takes these options before the subcommand, and "-c" outranks the repository's own
  // settings. So no hook or file monitor named there is run, the user's global ignore file has no
  // say, and optional index updates are avoided.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "--no-optional-locks", "--no-pager", "-c", "core.fsmonitor=false", "-c",
                      "core.untrackedCache=false", "-c", "core.hooksPath=/dev/null", "-c",
                      "core.excludesFile=/dev/null", "-C", "/p", "status"}));
}

}  // namespace
}  // namespace quarvel
