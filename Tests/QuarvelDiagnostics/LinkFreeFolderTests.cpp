/*
 * Checks which folders and files the diagnostics agree to open, and how the assisted choices turn
 * into paths. The fixture passes a root and an optional child or file name to FolderInspection,
 * with a context built from a temporary home; the answer is the joined path, or nullopt for a
 * refusal. Real trees with links, a FIFO and mounts are built on disk, because the refusals depend
 * on what a name really is and not on its spelling alone. The later tests resolve home, downloads
 * and temporary through a LocationContext, which carries the home, the environment and optionally
 * a user id.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "QuarvelDiagnostics/AssistedFolderLocation.h"
#include "QuarvelDiagnostics/FolderInspection.h"
#include "QuarvelDiagnostics/FolderScanMode.h"
#include "QuarvelDiagnostics/UserTemporaryFolder.h"
#include "Support/MountedTree.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;
using namespace std::string_literals;

// The test's own user, with the temporary folder the tests run under, so
// that the path gate judges the trees as it would in the app.
LocationContext contextFor(const std::string& home) {
  // TMPDIR is copied only when it is set: getenv returns null otherwise, which must not be turned
  // into a std::string, and the key then stays absent instead of being empty.
  LocationContext context{home, {}};
  if (const char* tmp = std::getenv("TMPDIR")) context.environment["TMPDIR"] = tmp;
  return context;
}

class LinkFreeFolderTest : public ::testing::Test {
 protected:
  // Without a child the root itself is judged; with one, the result is the path of the child.
  std::optional<std::string> validated(const std::string& root,
                                       std::optional<std::string> child = std::nullopt) const {
    return FolderInspection::validated(root, child, contextFor(home.path()));
  }
  std::optional<std::string> validatedFile(const std::string& root, const std::string& name) const {
    return FolderInspection::validatedFile(root, name, contextFor(home.path()));
  }

  // The context's home and the tree under test are separate folders, so a path in the tree is not
  // accepted merely for lying inside the home.
  TemporaryFolder home;
  TemporaryFolder tree;
};

TEST_F(LinkFreeFolderTest, AcceptsRealFoldersAndRefusesLinksOnTheWay) {
  const std::string root = tree.folder("root");
  tree.folder("root/child");
  tree.link(root, "linked-root");
  tree.link(root + "/child", "root/linked-child");
  tree.folder("outside/inner");
  // root/via/inner ends in a real folder but passes through this link, so a check of the last
  // component alone would accept it.
  tree.link(tree / "outside", "root/via");
  tree.file("root/plain");

  EXPECT_EQ(validated(root), root);
  EXPECT_EQ(validated(root + "/"), root + "/");  // the root comes back as given
  EXPECT_EQ(validated(root, "child"), root + "/child");
  // The trailing slash of the root is not doubled when a child is appended, although the root
  // alone comes back with it.
  EXPECT_EQ(validated(root + "/", "child"), root + "/child");
  EXPECT_EQ(validated(root + "/./", "child"), root + "/./child");  // "." opens the same folder

  struct Refused {
    std::string root;
    std::optional<std::string> child;
  };
  // Every row must give nullopt. The two rows with ".." would land on folders that are accepted
  // when named directly, so they show that the component itself is refused before it is resolved.
  for (const Refused& c : std::vector<Refused>{
           {tree / "linked-root", std::nullopt},  // the last component is a link
           {tree / "linked-root", "child"s},
           {tree / "root/via/inner", std::nullopt},  // a linked parent
           {root, "linked-child"s},                  // the child is a link
           {root, "plain"s},                         // not a folder
           {root, "missing"s},
           {tree / "missing", std::nullopt},
           {root + "/child/..", std::nullopt},  // ".." even where it lands on an allowed folder
           {root + "/../root", "child"s},
           {"relative/path", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(validated(c.root, c.child), std::nullopt) << c.root << " " << c.child.value_or("-");
  }
}

TEST_F(LinkFreeFolderTest, RefusesBadChildNamesAndGatedRoots) {
  const std::string root = tree.folder("root");
  // The folder "a" exists so that "a/" and "a\0b" would reach something real if the slash were
  // dropped or the name were cut at the NUL.
  tree.folder("root/a");
  // The s suffix keeps the embedded NUL: "a\0b"s has three characters, while a plain literal
  // converted to std::string would stop after "a".
  for (const std::string& child : {""s, "."s, ".."s, "a/"s, "/a"s, "a/b"s, "a\0b"s}) {
    EXPECT_EQ(validated(root, child), std::nullopt) << child;
  }
  // The path gate decides before anything opens; these exist on every system.
  for (const std::string& gated : {"/usr"s, "/etc"s, "/proc"s, "/"s, "/home"s}) {
    EXPECT_EQ(validated(gated), std::nullopt) << gated;
  }
  // Splitting a refused path into root and child does not help: "/" is refused as a root, so the
  // child is of no use.
  EXPECT_EQ(validated("/", "usr"), std::nullopt);
}

TEST_F(LinkFreeFolderTest, RefusesAChildAcrossAMountBoundary) {
  using testing::Mounted;
  struct Expected {
    bool folderAccepted;  // "inner"
    bool fileAccepted;    // "plain.txt"
  };
  // What matters is whether the requested entry itself sits on another mount. With a folder or
  // volume mounted, "inner" is refused while "plain.txt" beside it is still accepted; a bound file
  // turns the two answers round.
  const std::map<Mounted, Expected> expected = {
      {Mounted::nothing, {true, true}},
      {Mounted::boundFolder, {false, true}},
      {Mounted::volume, {false, true}},
      {Mounted::boundFile, {true, false}},
  };
  for (const auto& c : testing::mountCases) {
    SCOPED_TRACE(c.name);
    testing::MountedTree fixture;
    const Expected& want = expected.at(c.mounted);
    // The callback returns its mismatches as text instead of using EXPECT macros, and an empty
    // string means that both answers were as expected.
    const auto failures = testing::failuresWithMount(fixture, c.mounted, [&]() -> std::string {
      // An empty optional compares unequal to any string, so false covers a refusal as well as an
      // unexpected path.
      const bool folder = validated(fixture.walked, "inner") == fixture.inner;
      const bool file = validatedFile(fixture.walked, "plain.txt") == fixture.plain;
      return testing::expectEqual("folder accepted", folder, want.folderAccepted) +
             testing::expectEqual("file accepted", file, want.fileAccepted);
    });
    EXPECT_EQ(failures, "");
  }
}

TEST_F(LinkFreeFolderTest, FilesMustBeVisibleRegularFilesReachedWithoutLinks) {
  const std::string root = tree.folder("root");
  tree.file("root/report.txt", "x");
  tree.file("root/.DS_Store", "x");
  tree.link(root + "/report.txt", "root/alias.txt");
  tree.folder("root/folder");
  // Opening a FIFO for reading normally waits for a writer, so the check has to turn it down
  // without blocking; otherwise this test would hang instead of failing.
  ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
  tree.link(root, "linked-root");

  EXPECT_EQ(validatedFile(root, "report.txt"), root + "/report.txt");
  EXPECT_EQ(validatedFile(root + "/", "report.txt"), root + "/report.txt");
  struct Refused {
    std::string root;
    std::string name;
  };
  // The name with a NUL begins with "report.txt", which exists and is accepted above. Cut at the
  // NUL it would pass, so the refusal shows that the whole name is judged.
  for (const Refused& c : std::vector<Refused>{
           {root, ".DS_Store"},
           {root, "alias.txt"},  // a link to a regular file
           {root, "folder"},
           {root, "pipe"},
           {root, "missing"},
           {root, ""},
           {root, ".."},
           {root, "folder/x"},
           {root, "report.txt\0"s + "x"},
           {tree / "linked-root", "report.txt"},
           {root + "/folder/..", "report.txt"},
       }) {
    EXPECT_EQ(validatedFile(c.root, c.name), std::nullopt) << c.root << " " << c.name;
  }
}

TEST(FolderChoiceNames, RawValuesInOrderAndNothingElse) {
  // The views are kept after toString returns, so the characters they refer to must outlive the
  // call.
  std::vector<std::string_view> modes, locations;
  for (FolderScanMode mode : allFolderScanModes) {
    modes.push_back(toString(mode));
    // Each value goes to its raw name and back, so a name that parsing does not know fails here
    // even if the list below is right.
    EXPECT_EQ(folderScanModeFromString(toString(mode)), mode);
  }
  for (AssistedFolderLocation location : allAssistedFolderLocations) {
    locations.push_back(toString(location));
    EXPECT_EQ(assistedFolderLocationFromString(toString(location)), location);
  }
  EXPECT_EQ(modes, (std::vector<std::string_view>{"manual", "assisted"}));
  EXPECT_EQ(locations, (std::vector<std::string_view>{"home", "downloads", "temporary"}));
  for (std::string_view bad : {"Manual", "", "tmp", "Home"}) {
    EXPECT_EQ(folderScanModeFromString(bad), std::nullopt) << bad;
    EXPECT_EQ(assistedFolderLocationFromString(bad), std::nullopt) << bad;
  }
}

TEST(AssistedFolderLocation, ResolvesTheUsersOwnFoldersOnly) {
  TemporaryFolder home;
  LocationContext context{home.path(), {}};
  EXPECT_EQ(resolve(AssistedFolderLocation::home, context), home.path().string());
  // The same context is used before and after the folder is made, so the answer must come from the
  // disk at the time of the call.
  EXPECT_EQ(resolve(AssistedFolderLocation::downloads, context), std::nullopt);  // none yet
  home.folder("Downloads");
  EXPECT_EQ(resolve(AssistedFolderLocation::downloads, context), (home / "Downloads").string());

  // Downloads as a link to a real folder of the user: refused.
  TemporaryFolder elsewhere;
  // The real Downloads folder made above is still there, so nullopt also shows that a refused
  // configured folder is not replaced by the default one.
  home.file(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Linked\"\n");
  home.link(elsewhere.path(), "Linked");
  EXPECT_EQ(resolve(AssistedFolderLocation::downloads, context), std::nullopt);

  // A home that the discovery accepts (a real folder owned by the user) but
  // the path gate refuses.
  EXPECT_EQ(resolve(AssistedFolderLocation::home, LocationContext{"/usr", {}, 0}), std::nullopt);
}

TEST(AssistedFolderLocation, TemporaryIsThePrivateTemporaryFolderOrNothing) {
  TemporaryFolder base;
  const std::string mine = base.folder("mine");
  ::chmod(mine.c_str(), 0700);
  const std::string open = base.folder("open");
  ::chmod(open.c_str(), 0777);
  base.link(mine, "alias");

  // An empty tmpdir means that the variable is left out of the environment, not that it is set to
  // an empty string.
  struct Case {
    std::optional<std::string> tmpdir;
    std::optional<std::string> expected;
  };
  for (const Case& c : std::vector<Case>{
           {mine, mine},
           {base / "alias", mine},  // the real path of the folder
           {open, std::nullopt},    // others may write there
           {"/tmp", std::nullopt},  // the shared one never
           {base / "missing", std::nullopt},
           {std::nullopt, std::nullopt},
       }) {
    LocationContext context{base.path(), {}};
    if (c.tmpdir) context.environment["TMPDIR"] = *c.tmpdir;
    EXPECT_EQ(UserTemporaryFolder::current(context), c.expected) << c.tmpdir.value_or("-");
    // The assisted choice must give the same answer as UserTemporaryFolder, including its
    // refusals.
    EXPECT_EQ(resolve(AssistedFolderLocation::temporary, context), c.expected);
  }
  // Someone else's folder is not this user's.
  LocationContext other{base.path(), {{"TMPDIR", mine}}, ::geteuid() + 1};
  // The folder is the one accepted in the first case; only the user id differs, one above the
  // effective id, so ownership alone decides.
  EXPECT_EQ(UserTemporaryFolder::current(other), std::nullopt);
}

}  // namespace
}  // namespace quarvel
