/*
 * Fake homes are built on disk and scanned, and the report is compared with what the tree should
 * yield: projects, missing and skipped starting folders, and the partial and cancelled flags. The
 * fixture owns the tree, the settings and the cancellation that its scan helpers pass on, so a
 * test changes settings or files before it scans. Expected counts follow from the entries a test
 * creates, so one more file in a walked folder can change them. Some tests hand files to another
 * user, which needs a process allowed to do so.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelCodex/CodexProjectDiscovery.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// Dates the entry itself and not a link's target. Call it after the last write to the file, since
// writing renews the date. A failed assertion ends this helper but not the calling test.
void setModified(const std::string& path, std::int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A fake home with the Codex home beside it; projects are folders with a
// ".git" folder, as far as discovery is concerned.
class CodexProjectDiscoveryTest : public ::testing::Test {
 protected:
  std::string project(const std::string& relative) {
    tree.folder("home/" + relative + "/.git");
    return home + "/" + relative;
  }

  CodexDiscoveryReport scan(const std::vector<CodexProjectLocation>& locations,
                            std::int64_t maximumEntries = 20'000, std::int64_t maximumDepth = 5,
                            std::int64_t maximumProjects = 200) {
    return CodexProjectDiscovery::scan(locations, cancellation, maximumEntries, maximumDepth,
                                       maximumProjects, 8.0, settings);
  }

  CodexDiscoveryReport scanFolder(const std::string& relative, bool codexManaged = false) {
    return scan({{home + "/" + relative, codexManaged}});
  }

  static std::vector<std::string> roots(const CodexDiscoveryReport& report) {
    std::vector<std::string> found;
    for (const auto& project : report.projects) found.push_back(project.root);
    return found;
  }

  // Members are initialised in this order, and both home and settings use tree, so tree has to
  // stay first.
  TemporaryFolder tree;
  std::string home = tree.folder("home");
  CodexInventoryCancellation cancellation;
  CodexDiscoverySettings settings = [this] {
    CodexDiscoverySettings made;
    made.protectedRoots = CodexProjectCleanup::protectedRoots(tree / "home", {});
    return made;
  }();
};

// Trailing slashes must not reach the results: "/work/codex/" gives "/work/codex/worktrees". A
// relative CODEX_HOME is neither used nor replaced by the default in the home, which leaves just
// the eight code folders.
TEST_F(CodexProjectDiscoveryTest, LocationsAreTheCodexWorkFoldersThenTheHomeCodeFolders) {
  const std::vector<std::string> code = {"Projects", "Developer", "Development", "Code",
                                         "code",     "src",       "Documents",   "Desktop"};
  const struct {
    const char* name;
    Environment environment;
    std::string codexHome;  // empty: none
  } cases[] = {
      {"no CODEX_HOME", {}, "/home/ana/.codex"},
      {"an empty CODEX_HOME", {{"CODEX_HOME", ""}}, "/home/ana/.codex"},
      {"an absolute CODEX_HOME", {{"CODEX_HOME", "/work/codex/"}}, "/work/codex"},
      {"a relative CODEX_HOME", {{"CODEX_HOME", "codex"}}, ""},
  };
  for (const auto& c : cases) {
    std::vector<CodexProjectLocation> expected;
    if (!c.codexHome.empty()) {
      expected.push_back({c.codexHome + "/worktrees", true});
      expected.push_back({c.codexHome + "/.chatgpt-projects", true});
    }
    for (const auto& name : code) expected.push_back({"/home/ana/" + name, false});
    EXPECT_EQ(CodexProjectDiscovery::locations("/home/ana/", c.environment), expected) << c.name;
  }
}

// The ten locations split into five missing, three skipped, Projects, which is walked, and "code",
// which leads to the same entry as "Code" and is not counted a second time.
TEST_F(CodexProjectDiscoveryTest, CountsMissingStartingFoldersApartFromUnsafeOnes) {
  project("Projects/app");
  tree.folder("elsewhere/linked");
  project("elsewhere/linked/hidden-app");
  tree.link(tree / "elsewhere", "home/Code");
  tree.file("home/src", "not a folder");
  // Developer is not created, yet it counts as skipped and not as missing, so the match with the
  // system's home outranks existence. The trailing slash makes no difference to that match.
  settings.systemHome = home + "/Developer/";  // the password entry's home
  const auto report = scan(CodexProjectDiscovery::locations(home, {}));
  EXPECT_EQ(roots(report), std::vector<std::string>{home + "/Projects/app"});
  // The two Codex folders, Development, Documents and Desktop ("code" is
  // found as "Code").
  EXPECT_EQ(report.missingLocations, 5);
  // The linked Code, the file src and the system's home.
  EXPECT_EQ(report.skipped, 3);
  EXPECT_TRUE(report.partial);
  EXPECT_FALSE(report.cancelled);
  EXPECT_EQ(report.locations.size(), 10u);

  // Missing folders alone leave the report whole.
  const auto whole = scan({{home + "/Projects", false}, {home + "/missing", false}});
  EXPECT_EQ(whole.missingLocations, 1);
  EXPECT_EQ(whole.skipped, 0);
  EXPECT_FALSE(whole.partial);
}

// The project is really there, so a refusal cannot be mistaken for a missing folder. Even a path
// that would resolve to a good folder, through a link or through "..", is refused rather than
// tidied.
TEST_F(CodexProjectDiscoveryTest, RefusesStartingFoldersOutsideAPlainAbsolutePath) {
  project("Projects/app");
  tree.link(home + "/Projects", "home/alias");
  for (const std::string& root :
       {std::string("/"), std::string("relative/Projects"), home + "/alias/app",
        home + "/Projects/../Projects", std::string("")}) {
    const auto report = scan({{root, false}});
    EXPECT_EQ(report.skipped, 1) << root;
    EXPECT_TRUE(report.projects.empty()) << root;
    EXPECT_TRUE(report.partial) << root;
  }
}

// Needs a volume that tells case apart, or the spellings of Projects would be one folder. A single
// given name, "Projects", also leads to "projects", "PROJECTS" and the linked "projectS".
TEST_F(CodexProjectDiscoveryTest, FindsStartingFoldersInEveryCaseSpelling) {
  project("projects/lower");
  project("PROJECTS/upper");
  project("Projects/given");
  project("code/service");
  tree.folder("elsewhere");
  project("elsewhere/linked");
  tree.link(tree / "elsewhere", "home/projectS");
  tree.file("home/DOCUMENTS", "a file");
  const auto report = scan(CodexProjectDiscovery::locations(home, {}));
  auto found = roots(report);
  std::ranges::sort(found);
  // "Code" and "code" name one folder, walked once; the linked spelling is
  // refused like any link.
  EXPECT_EQ(found, (std::vector<std::string>{home + "/PROJECTS/upper", home + "/Projects/given",
                                             home + "/code/service", home + "/projects/lower"}));
  // A name that exists in some other spelling is not missing: DOCUMENTS is a file, so Documents
  // counts here and not among the six below.
  EXPECT_EQ(report.skipped, 2);  // projectS and the DOCUMENTS file
  // The two Codex folders, Developer, Development, src and Desktop.
  EXPECT_EQ(report.missingLocations, 6);
  EXPECT_EQ(report.locations, ([&] {
              std::vector<std::string> given;
              for (const auto& location : CodexProjectDiscovery::locations(home, {}))
                given.push_back(location.root);
              return given;
            }()));
}

// A marker has to be the user's own and of the right kind. ".git" may be a folder or a file, but a
// manifest must be a plain file, so neither a folder named package.json nor a link to one makes a
// project.
TEST_F(CodexProjectDiscoveryTest, RecognisesProjectsByTheirOwnMarkersOnly) {
  project("Projects/git-folder");
  tree.file("home/Projects/worktree/.git", "gitdir: /elsewhere\n");
  tree.file("home/Projects/node/package.json", "{}");
  tree.file("home/Projects/swift/Package.swift", "");
  tree.folder("home/Projects/linked-manifest");
  tree.link(tree / "home/Projects/node/package.json", "home/Projects/linked-manifest/package.json");
  tree.folder("home/Projects/manifest-folder/package.json");
  // Once its ".git" belongs to someone else, this folder has no marker left and is not reported.
  // The next one keeps its own package.json, so it is reported, but without Git.
  tree.folder("home/Projects/foreign-git/.git");
  tree.folder("home/Projects/foreign-with-manifest/.git");
  tree.file("home/Projects/foreign-with-manifest/package.json", "{}");
  testing::run("chown 65534 " + home + "/Projects/foreign-git/.git " + home +
               "/Projects/foreign-with-manifest/.git");
  const auto report = scanFolder("Projects");
  std::map<std::string, bool> git;
  // "/Projects/" is ten characters long, so home.size() + 10 leaves the bare folder name.
  for (const auto& found : report.projects)
    git[found.root.substr(home.size() + 10)] = found.gitDetected;
  EXPECT_EQ(git, (std::map<std::string, bool>{{"git-folder", true},
                                              {"worktree", true},
                                              {"node", false},
                                              {"swift", false},
                                              {"foreign-with-manifest", false}}));
  // The linked manifest is an entry like any link: skipped.
  EXPECT_EQ(report.skipped, 1);
}

// The inner folders have a ".git" of their own, so entering one would add a project to the list.
// node_modules and .build are instead reported by name, as generated folders of the project that
// holds them.
TEST_F(CodexProjectDiscoveryTest, WalksNeitherHiddenNorNeverEnteredFolders) {
  const std::string app = project("Projects/app");
  for (const char* inner : {"node_modules/dep", ".build/x", "build/x", "vendor/x", "Library/x",
                            ".hidden/x", "dist/x"}) {
    project(std::string("Projects/app/") + inner);
  }
  tree.folder("home/Projects/linked/.git");
  tree.link(app + "/node_modules", "home/Projects/linked/node_modules");
  tree.link(app + "/.build", "home/Projects/linked/.build");
  const auto report = scanFolder("Projects");
  // Neither project has a file that could date it, so path order puts app first, and the indexes
  // below rely on that.
  ASSERT_EQ(roots(report), (std::vector<std::string>{app, home + "/Projects/linked"}));
  EXPECT_EQ(report.projects[0].generatedFolders,
            (std::vector<std::string>{".build", "node_modules"}));
  EXPECT_TRUE(report.projects[1].generatedFolders.empty());
  // Names are counted but not looked at: a link is skipped only where it
  // would have been.
  EXPECT_EQ(report.skipped, 0);
  EXPECT_FALSE(report.partial);
}

// Depth counts from the starting folder: a, b, c and d are 1 to 4, so "deep" is at 5 and still
// examined. In the second case e is at 5 and "deeper" would be at 6, so it is left out and the
// report is partial.
TEST_F(CodexProjectDiscoveryTest, ExaminesFolderDownToTheDepthBudget) {
  const struct {
    const char* name;
    std::string relative;
    bool found;
    bool partial;
  } cases[] = {
      {"at depth 5", "Projects/a/b/c/d/deep", true, false},
      {"at depth 6", "Projects/a/b/c/d/e/deeper", false, true},
  };
  for (const auto& c : cases) {
    TemporaryFolder own;
    own.folder(c.relative + "/.git");
    const auto report = scan({{own / "Projects", false}});
    EXPECT_EQ(report.projects.size(), c.found ? 1u : 0u) << c.name;
    EXPECT_EQ(report.partial, c.partial) << c.name;
  }
}

TEST_F(CodexProjectDiscoveryTest, RecordsNoMoreThanTheProjectBudget) {
  for (int i = 0; i < 201; ++i) project("Projects/p" + std::to_string(1000 + i));
  tree.file("home/Code/late/package.json", "{}");
  const auto report = scan({{home + "/Projects", false}, {home + "/Code", false}});
  EXPECT_EQ(report.projects.size(), 200u);
  EXPECT_TRUE(report.partial);
  // The walk went on where it could: the second folder was still listed,
  // though the project in it was over the budget and not walked.
  EXPECT_EQ(report.visited, 201 + 200 + 1);
}

// By date the order is inner at 5000, same-a and same-b tied at 3000 and settled by path, then
// outer at 2000. The undated ones come last, "empty" before "epoch" by path.
TEST_F(CodexProjectDiscoveryTest, SortsByTheNewestFileSeenThenByPathAndDatesNestedProjectsApart) {
  const std::string outer = project("Projects/outer");
  // A project inside another is still found, and its files date it alone: b.c at 5000 must not
  // lift outer above 2000.
  const std::string inner = project("Projects/outer/src/inner");
  setModified(tree.file("home/Projects/outer/src/a.c"), 2'000);
  setModified(tree.file("home/Projects/outer/src/inner/b.c"), 5'000);
  setModified(tree.file("home/Projects/outer/.hidden-file"), 9'000);  // not looked at
  const std::string same1 = project("Projects/same-b");
  const std::string same2 = project("Projects/same-a");
  setModified(tree.file("home/Projects/same-b/x"), 3'000);
  setModified(tree.file("home/Projects/same-a/x"), 3'000);
  const std::string epoch = project("Projects/epoch");
  // A modification time of zero counts as no date, as if the project had no files.
  setModified(tree.file("home/Projects/epoch/old"), 0);
  const std::string empty = project("Projects/empty");

  const auto report = scanFolder("Projects");
  EXPECT_EQ(roots(report), (std::vector<std::string>{inner, same2, same1, outer, empty, epoch}));
  std::map<std::string, std::optional<std::int64_t>> latest;
  for (const auto& found : report.projects) latest[found.root] = found.latestObservedModification;
  EXPECT_EQ(latest[outer], 2'000);
  EXPECT_EQ(latest[inner], 5'000);
  EXPECT_EQ(latest[epoch], std::nullopt);
  EXPECT_EQ(latest[empty], std::nullopt);
  for (const auto& found : report.projects) {
    EXPECT_TRUE(found.accessed.has_value());
  }
}

// Three things protect a project here: lying in the Codex home, a ".git" that is a file, and a
// project folder that others may write to. Protected projects are still reported.
TEST_F(CodexProjectDiscoveryTest, ProtectsCodexWorkAndWhatTheRootCheckRefuses) {
  const Environment environment = {{"CODEX_HOME", tree / "codex"}};
  // The fixture's roots were made with an empty environment and know nothing of this CODEX_HOME,
  // so they have to be worked out again.
  settings.protectedRoots = CodexProjectCleanup::protectedRoots(home, environment);
  tree.folder("codex/worktrees/1234/app/.git");
  const std::string plain = project("Projects/plain");
  tree.file("home/Projects/worktree/.git", "gitdir: /elsewhere\n");
  tree.file("home/Projects/shared/package.json", "{}");
  tree.folder("home/Projects/shared/.git");
  ::chmod((home + "/Projects/shared").c_str(), 0777);
  const auto report = scan(CodexProjectDiscovery::locations(home, environment));
  std::map<std::string, bool> protection;
  for (const auto& found : report.projects) protection[found.root] = found.isProtected;
  EXPECT_EQ(protection, (std::map<std::string, bool>{
                            {tree / "codex/worktrees/1234/app", true},
                            {plain, false},
                            {home + "/Projects/worktree", true},
                            {home + "/Projects/shared", true},
                        }));
}

TEST_F(CodexProjectDiscoveryTest, SkipsWhatIsNotTheUsersAndWalksOneFolderOnce) {
  project("Projects/mine");
  project("Projects/theirs");
  testing::run("chown 65534 " + home + "/Projects/theirs");
  tree.file("home/Projects/mine/pipe-like", "");
  const auto once = scanFolder("Projects");
  EXPECT_EQ(roots(once), std::vector<std::string>{home + "/Projects/mine"});
  EXPECT_EQ(once.skipped, 1);
  // The same folder twice, as "Code" and "code" on a case-insensitive volume.
  const auto twice = scan({{home + "/Projects", false}, {home + "/Projects/", false}});
  EXPECT_EQ(twice.visited, once.visited);
  EXPECT_EQ(twice.projects.size(), 1u);
}

TEST_F(CodexProjectDiscoveryTest, AFolderChangedWhileListedIsCountedAsSkipped) {
  project("Projects/app");
  tree.file("home/Projects/app/a", "");
  bool changed = false;
  // The hook runs during the listing, so the new file changes the folder between its start and its
  // end. The flag limits this to one change and proves that the hook was reached. The project
  // itself is still reported.
  settings.entryRead = [&](const std::string& folder, std::string_view) {
    if (!changed && folder == home + "/Projects/app") {
      changed = true;
      tree.file("home/Projects/app/new", "");
    }
  };
  const auto report = scanFolder("Projects");
  EXPECT_TRUE(changed);
  EXPECT_EQ(report.projects.size(), 1u);
  EXPECT_EQ(report.skipped, 1);
  EXPECT_TRUE(report.partial);
}

TEST_F(CodexProjectDiscoveryTest, StopsAtEntryAndTimeBudgetsAndOnCancelKeepingWhatItFound) {
  for (const char* name : {"a", "b", "c", "d"}) project(std::string("Projects/") + name);
  const struct {
    const char* name;
    std::int64_t entries;
    bool cancelAfterFirst;
    bool cancelled;
  } cases[] = {
      {"entry budget", 2, false, false},
      {"cancelled after the first entry", 20'000, true, true},
  };
  for (const auto& c : cases) {
    // A cancelled object must not reach the next case, and the hook below refers to this one, so
    // it and the copied settings live for a single round.
    CodexInventoryCancellation stop;
    CodexDiscoverySettings own = settings;
    if (c.cancelAfterFirst) {
      own.entryRead = [&](const std::string& folder, std::string_view) {
        // Entries of Projects itself do not cancel. An entry inside a project means that at least
        // one project was reached, so the report cannot be empty.
        if (folder != home + "/Projects") stop.cancel();
      };
    }
    const auto report = CodexProjectDiscovery::scan({{home + "/Projects", false}}, stop, c.entries,
                                                    5, 200, 8.0, own);
    EXPECT_TRUE(report.partial) << c.name;
    EXPECT_EQ(report.cancelled, c.cancelled) << c.name;
    EXPECT_FALSE(report.projects.empty()) << c.name;
    EXPECT_LT(report.projects.size(), 4u) << c.name;
  }

  // A clock that runs past the deadline stops the walk before any entry.
  auto now = std::chrono::steady_clock::now();
  // Each reading is five seconds later than the one before, so the 8.0 allowed for the scan is
  // used up within a few readings.
  settings.clock = [&] { return now += std::chrono::seconds(5); };
  const auto late = scanFolder("Projects");
  EXPECT_TRUE(late.partial);
  EXPECT_EQ(late.visited, 0);
  EXPECT_EQ(late.locations, std::vector<std::string>{home + "/Projects"});
}

}  // namespace
}  // namespace quarvel
