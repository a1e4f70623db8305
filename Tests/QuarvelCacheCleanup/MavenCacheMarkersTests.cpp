/*
 * Exercises the path of a Maven marker from discovery to a plan for moving it. A scan walks a
 * repository on disk and returns markers with their stamps; validate proves one marker again under
 * the policy and returns a plan; prepare asks once whether the Java tools are active, then
 * validates a list within limits. The tests change the disk, the marker or the environment between
 * these stages. Time limits are tested with a stepping clock, which turns elapsed time into a
 * count of readings.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MavenFixtures.h"
#include "QuarvelTrash/TrashMoveFixtures.h"

// Finding Maven's failed-download markers and verifying them for a move.

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::MavenHome;
using testing::pathsOf;
using Paths = std::vector<std::string>;

// A clock that moves on by `step` each time it is read.
MonotonicClock steppingClock(std::chrono::milliseconds step) {
  // Held through a shared pointer so that copies of the returned clock advance one common time;
  // with a time of its own, each copy would start again at zero.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  return [now, step] {
    // The time before the step is returned: with a step of one second the readings are 0, 1, 2 and
    // so on.
    const auto current = *now;
    *now += step;
    return current;
  };
}

TEST(MavenCacheMarkers, TheNameRule) {
  struct Case {
    const char* name;
    bool allowed;
  };
  // The rule is case-sensitive and wants a plain file name that ends in .jar.lastUpdated or
  // .pom.lastUpdated. The name may not begin with a dot or contain a slash.
  for (const auto& item :
       {Case{"a-1.0.jar.lastUpdated", true}, Case{"a-1.0.pom.lastUpdated", true},
        Case{".jar.lastUpdated", false}, Case{".a.jar.lastUpdated", false},
        Case{"a.JAR.lastUpdated", false}, Case{"a.jar.lastupdated", false},
        Case{"a.war.lastUpdated", false}, Case{"a.jar.lastUpdated.bak", false},
        Case{"x/a.jar.lastUpdated", false}, Case{"resolver-status.properties", false}}) {
    EXPECT_EQ(MavenCacheMarkers::allowedName(item.name), item.allowed) << item.name;
  }
}

TEST(MavenCacheMarkers, ARepositoryThatCannotBeWalkedIsOneOmission) {
  struct Case {
    const char* name;
    // Gets the home and the environment, so a case can alter either the disk or what the scan is
    // told about it.
    std::function<void(const MavenHome&, CacheCleanupEnvironment&)> change;
    bool missing;
  };
  const std::initializer_list<Case> cases = {
      {"no repository", [](const MavenHome& h, auto&) { fs::remove_all(h.repository()); }, true},
      {"no .m2 folder", [](const MavenHome& h, auto&) { fs::remove_all(h.home() + "/.m2"); }, true},
      {"the repository is a link",
       [](const MavenHome& h, auto&) {
         fs::rename(h.repository(), h.home() + "/elsewhere");
         fs::create_directory_symlink(h.home() + "/elsewhere", h.repository());
       },
       false},
      {".m2 is a link",
       [](const MavenHome& h, auto&) {
         fs::rename(h.home() + "/.m2", h.home() + "/elsewhere");
         fs::create_directory_symlink(h.home() + "/elsewhere", h.home() + "/.m2");
       },
       false},
      {"another user's repository",
       [](const MavenHome& h, auto&) {
         // Giving a folder to another user needs root privileges. A failed assertion leaves only
         // this lambda, so the scan below still runs.
         ASSERT_EQ(::chown(h.repository().c_str(), testing::otherUser, testing::otherUser), 0);
       },
       false},
      {"a network volume",
       [](const MavenHome&, CacheCleanupEnvironment& environment) {
         // Stands in for a network mount: the volume check answers "not local" for whatever
         // descriptor it gets.
         environment.localVolume = [](int) -> SystemResult<bool> { return false; };
       },
       false},
      {"a file",
       [](const MavenHome& h, auto&) {
         fs::remove_all(h.repository());
         h.folder.file(".m2/repository", "not a folder");
       },
       false},
  };
  for (const auto& item : cases) {
    MavenHome home;
    // A valid marker is planted first, so a scan that entered the repository in spite of the
    // change would list it and differ from the expected inventory.
    home.file("org/a/1.0/a-1.0.jar.lastUpdated");
    CacheCleanupEnvironment environment;
    item.change(home, environment);
    MavenMarkerInventory expected;
    expected.missing = item.missing;
    // An absent repository is reported as missing with no omission; one that is there but refused
    // is a single omission.
    expected.omissions = item.missing ? 0 : 1;
    EXPECT_EQ(home.scan(2000, 100000, 5.0, environment), expected) << item.name;
  }
}

TEST(MavenCacheMarkers, OnlySmallOwnedSingleLinkMarkersAreListedAndEveryFileCounts) {
  MavenHome home;
  home.file("org/a/1.0/a-1.0.jar", std::string(100, 'j'));
  const auto jar = home.file("org/a/1.0/a-1.0.jar.lastUpdated", std::string(10, 'm'));
  const auto pom = home.file("org/a/1.0/a-1.0.pom.lastUpdated", std::string(5, 'm'));
  // This file and the next break the name rule, so they are not listed, but their 3 and 2 bytes
  // still count.
  home.file("org/a/1.0/A-1.0.JAR.LASTUPDATED", "abc");
  home.file("org/a/1.0/notes.lastUpdated", "ab");
  const auto direct = home.file("direct.pom.lastUpdated", "d");
  // One byte above the limit of 65536, so it is counted and not listed; the edge file below is
  // exactly at the limit and is listed.
  home.file("org/big/big.jar.lastUpdated", std::string(65537, 'b'));
  const auto edge = home.file("org/big/edge.jar.lastUpdated", std::string(65536, 'e'));
  const auto linked = home.file("org/linked/one.jar.lastUpdated", "four");
  // Both names now have a link count of two, so neither is listed, while the four bytes are
  // counted once for each name.
  fs::create_hard_link(linked, home.at("org/linked/two.jar.lastUpdated"));
  const auto foreign = home.file("org/foreign/f.jar.lastUpdated", "sixsix");
  ASSERT_EQ(::chown(foreign.c_str(), testing::otherUser, testing::otherUser), 0);
  // The hidden folder is counted as an entry but not entered: its 1000 bytes are absent from the
  // total and its file from the visited count.
  home.file(".hidden/h.jar.lastUpdated", std::string(1000, 'h'));
  fs::create_symlink(jar, home.at("org/link.jar.lastUpdated"));
  testing::makeFifo(home.at("org/pipe.jar.lastUpdated"));

  const auto inventory = home.scan();
  EXPECT_EQ(pathsOf(inventory.markers), (Paths{direct, jar, pom, edge}));
  // The terms follow the order in which the files are created above, with the second hard link
  // after the first. The symbolic link and the pipe add no bytes.
  EXPECT_EQ(inventory.bytes, 100 + 10 + 5 + 3 + 2 + 1 + 65537 + 65536 + 4 + 4 + 6);
  // repository: org, direct, .hidden; org: a, big, linked, foreign, link, pipe;
  // a: 1.0; 1.0: five files; big: two; linked: two; foreign: one.
  EXPECT_EQ(inventory.visited, 3 + 6 + 1 + 5 + 2 + 2 + 1);
  EXPECT_EQ(inventory.omissions, 2);  // the link and the pipe
  EXPECT_FALSE(inventory.limited);
  EXPECT_FALSE(inventory.missing);

  // Each marker's stamp is the file's own, not its target's or its folder's.
  for (const auto& marker : inventory.markers) {
    struct stat status {};
    // lstat describes the path itself, so a link in the marker's place could not pass for the file
    // it leads to.
    ASSERT_EQ(::lstat(marker.url.c_str(), &status), 0);
    EXPECT_EQ(marker.stamp.identity, FileIdentity::of(status)) << marker.url;
    EXPECT_EQ(marker.stamp.bytes, status.st_size) << marker.url;
  }
}

TEST(MavenCacheMarkers, TheWalkReadsTwelveLevelsBelowTheRepository) {
  MavenHome home;
  std::string twelve;
  // Builds "l1/l2/" and so on to "l12/", so a file placed directly in the result lies in the
  // twelfth folder below the repository.
  for (int level = 1; level <= 12; ++level) twelve += 'l' + std::to_string(level) + '/';
  const auto found = home.file(twelve + "found.jar.lastUpdated");
  home.file(twelve + "l13/deep.jar.lastUpdated", std::string(50, 'x'));

  const auto inventory = home.scan();
  EXPECT_EQ(pathsOf(inventory.markers), (Paths{found}));
  // Twelve folders, then the two entries of the twelfth: the marker and l13. The folder that is
  // too deep is still visited as an entry, though its 50 bytes are not counted.
  EXPECT_EQ(inventory.visited, 12 + 2);
  EXPECT_EQ(inventory.omissions, 1);  // l13, never read
  EXPECT_EQ(inventory.bytes, 1);
}

// Something mounted inside the repository is another volume: counted, never
// entered, whether bound from elsewhere or a file system of its own.
TEST(MavenCacheMarkers, TheWalkNeverCrossesAMount) {
  MavenHome home;
  const auto kept = home.file("org/a/a.jar.lastUpdated");
  // Creates org/bound to serve as the mount point; once the mount is in place, the placeholder is
  // hidden beneath it.
  home.file("org/bound/placeholder");
  home.folder.folder("other/inside", 0700);
  home.folder.file("other/inside/b.jar.lastUpdated", "b", 0600);
  home.folder.folder(".m2/repository/org/fresh", 0700);
  // A marker of the user's bound over a marker of the repository.
  const auto covered = home.file("org/c/c.jar.lastUpdated");
  home.folder.file("other/c.jar.lastUpdated", "c", 0600);
  // The body reports by number: 10 and 11 for a mount that could not be made, 12 to 14 for the
  // expectation that failed, and 0 for success.
  const int status = testing::runInPrivateMounts([&] {
    if (!testing::mountForTest(home.home() + "/other", home.at("org/bound"))) return 10;
    if (!testing::mountForTest("", home.at("org/fresh"))) return 11;
    // Binds a single file over a file. Its name, owner and size would suit a marker, so the mount
    // is what keeps it off the list.
    if (!testing::mountForTest(home.home() + "/other/c.jar.lastUpdated", covered)) return 10;
    const auto inventory = home.scan();
    if (pathsOf(inventory.markers) != Paths{kept}) return 12;
    // One omission for each mount: the bound folder, the fresh file system and the bound file.
    if (inventory.omissions != 3) return 13;
    // org; a, bound, c, fresh; a's marker, c's bound file
    if (inventory.visited != 1 + 4 + 2) return 14;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(MavenCacheMarkers, LimitsReachedExactlyStillMarkTheScanLimited) {
  struct Case {
    const char* name;
    // The limit counts listed markers, not entries. With a limit of 2 the scan visits "g" and two
    // markers, so it has found 2 and visited 3 when it stops.
    int markers;
    int entries;
    double seconds;
    std::chrono::milliseconds step;  // of the clock, per reading
    std::size_t found;
    int visited;
    bool limited;
  };
  using std::chrono::milliseconds;
  // With the still clock no time passes, so those cases are decided by the marker and entry limits
  // alone.
  const milliseconds still{0}, second{1000};
  // The repository holds "g", which holds three markers: four entries.
  const std::initializer_list<Case> cases = {
      {"everything read", 2000, 100000, 5.0, still, 3, 4, false},
      {"entry limit one above", 2000, 5, 5.0, still, 3, 4, false},
      {"entry limit reached at the last entry", 2000, 4, 5.0, still, 3, 4, true},
      {"entry limit reached earlier", 2000, 2, 5.0, still, 1, 2, true},
      {"entry limit 0 acts as 1", 2000, 0, 5.0, still, 0, 1, true},
      {"marker limit reached at the last marker", 3, 100000, 5.0, still, 3, 4, true},
      {"marker limit reached earlier", 2, 100000, 5.0, still, 2, 3, true},
      {"marker limit -1 acts as 1", -1, 100000, 5.0, still, 1, 2, true},
      {"marker limit above 2,000 acts as 2,000", 5000, 100000, 5.0, still, 3, 4, false},
      // One reading for the deadline, then one before each entry and one
      // before the end of each folder.
      {"time runs out in the folder", 2000, 100000, 3.5, second, 2, 3, true},
      {"more than 5 s acts as 5 s", 2000, 100000, 100.0, second, 3, 4, true},
      {"no time acts as 0.01 s", 2000, 100000, 0.0, milliseconds(5), 0, 1, true},
      {"not a number acts as 0.01 s", 2000, 100000, std::nan(""), milliseconds(5), 0, 1, true},
  };
  for (const auto& item : cases) {
    MavenHome home;
    for (const char* name : {"a.jar.lastUpdated", "b.jar.lastUpdated", "c.pom.lastUpdated"}) {
      home.file(std::string("g/") + name);
    }
    CacheCleanupEnvironment environment;
    // With one-second steps and 3.5 seconds allowed, the deadline is read at 0, "g" at 1 and two
    // markers at 2 and 3; the reading of 4 stops the scan before the third. With 5 seconds all
    // three are read, but the reading of 5 at the end of the folder meets the deadline and still
    // marks the scan limited.
    environment.clock = steppingClock(item.step);
    const auto inventory = home.scan(item.markers, item.entries, item.seconds, environment);
    EXPECT_EQ(inventory.markers.size(), item.found) << item.name;
    EXPECT_EQ(inventory.visited, item.visited) << item.name;
    EXPECT_EQ(inventory.limited, item.limited) << item.name;
    // What a limit leaves unread is shown by the limited flag and is not added to the omissions.
    EXPECT_EQ(inventory.omissions, 0) << item.name;
  }
}

TEST(MavenCacheMarkers, VerificationProvesThePlaceTheFoldersAndTheFileAsFound) {
  struct Case {
    const char* name;
    // A case may change the disk, the marker handed to validate, or both.
    std::function<void(const MavenHome&, MavenCacheMarker&)> change;
    std::optional<CacheCleanupError> error;
  };
  const std::string marker = "org/a/1.0/a-1.0.jar.lastUpdated";
  const std::initializer_list<Case> cases = {
      {"as found", [](const MavenHome&, MavenCacheMarker&) {}, std::nullopt},
      {"directly in the repository",
       [](const MavenHome& h, MavenCacheMarker& m) {
         m.url = h.file("top.jar.lastUpdated");
         // The stamp is renewed to match the new file, which leaves its place directly in the
         // repository as the reason for refusal.
         m.stamp = testing::stampOf(m.url);
       },
       CacheCleanupError::protected_},
      {"outside the repository",
       [](const MavenHome& h, MavenCacheMarker& m) {
         // The stamp still belongs to the first marker, yet protected_ is expected rather than
         // changed: the place takes precedence over the file's state.
         m.url = h.folder.file("x/out.jar.lastUpdated").string();
       },
       CacheCleanupError::protected_},
      {"climbing out of it",
       [&](const MavenHome& h, MavenCacheMarker& m) {
         // The text begins with the repository's path, but the three ".." steps lead from org up
         // to the home folder. No such file exists in this home, so the path alone has to be
         // refused.
         m.url = h.at("org/../../../x/out.jar.lastUpdated");
       },
       CacheCleanupError::protected_},
      {"a name out of the rule",
       [](const MavenHome& h, MavenCacheMarker& m) {
         m.url = h.file("org/a/1.0/a-1.0.jar");
         m.stamp = testing::stampOf(m.url);
       },
       CacheCleanupError::protected_},
      {"a byte changed in place",
       [&](const MavenHome& h, MavenCacheMarker&) { h.file(marker, "Y"); },
       CacheCleanupError::changed},
      {"another file in its place",
       [&](const MavenHome& h, MavenCacheMarker&) {
         // The new file holds the same single byte, so comparing size or contents would not reveal
         // the swap.
         fs::rename(h.file("org/a/new", "x"), h.at(marker));
       },
       CacheCleanupError::changed},
      {"a second link to it",
       [&](const MavenHome& h, MavenCacheMarker&) {
         fs::create_hard_link(h.at(marker), h.at("org/a/other"));
       },
       CacheCleanupError::changed},
      {"grown beyond 64 KiB",
       [&](const MavenHome& h, MavenCacheMarker& m) {
         h.file(marker, std::string(65537, 'x'));
         // With the stamp renewed, the size of 65537 bytes is the only thing left to refuse.
         m.stamp = testing::stampOf(m.url);
       },
       CacheCleanupError::changed},
      {"its folder writable by the group",
       [](const MavenHome& h, MavenCacheMarker&) { ::chmod(h.at("org/a/1.0").c_str(), 0770); },
       CacheCleanupError::permissions},
      {"the repository writable by others",
       [](const MavenHome& h, MavenCacheMarker&) { ::chmod(h.repository().c_str(), 0703); },
       CacheCleanupError::permissions},
      {"its folder swapped for a link",
       [](const MavenHome& h, MavenCacheMarker&) {
         fs::rename(h.at("org/a/1.0"), h.at("org/a/moved"));
         // The link leads to the very folder that was moved, so the marker can still be reached;
         // validation has to notice the link on the way.
         fs::create_directory_symlink(h.at("org/a/moved"), h.at("org/a/1.0"));
       },
       CacheCleanupError::permissions},
  };
  for (const auto& item : cases) {
    MavenHome home;
    home.file(marker, "x");
    const auto found = home.scan().markers;
    ASSERT_EQ(found.size(), 1u) << item.name;
    MavenCacheMarker changed = found[0];
    item.change(home, changed);

    const auto plan = MavenCacheMarkers::validate(changed, home.policy);
    if (item.error) {
      ASSERT_FALSE(plan.has_value()) << item.name;
      EXPECT_EQ(plan.error(), *item.error) << item.name;
      continue;
    }
    ASSERT_TRUE(plan.has_value()) << item.name << ": " << toString(plan.error());
    struct stat parent {
    }, repository{};
    ASSERT_EQ(::stat(home.at("org/a/1.0").c_str(), &parent), 0);
    ASSERT_EQ(::stat(home.repository().c_str(), &repository), 0);
    EXPECT_EQ(plan->marker, found[0]);
    EXPECT_EQ(plan->parent, home.at("org/a/1.0"));
    EXPECT_EQ(plan->identity, FileIdentity::of(parent));
    EXPECT_EQ(plan->repositoryIdentity, FileIdentity::of(repository));
    EXPECT_EQ(plan->item.name, "a-1.0.jar.lastUpdated");
    // A marker is a single file, so its tree holds one stamp under the empty key, the same one the
    // scan found.
    EXPECT_EQ(plan->item.tree, (std::map<std::string, TrashTreeStamp>{{"", found[0].stamp}}));
    EXPECT_EQ(plan->item.logicalBytes, 1);
  }
}

TEST(MavenCacheMarkers, PreparationChecksTheJavaToolsOnceThenCountsWhatFails) {
  MavenHome home;
  home.file("top.jar.lastUpdated");
  home.file("org/a/a.jar.lastUpdated");
  home.file("org/b/b.pom.lastUpdated");
  const auto markers = home.scan().markers;
  ASSERT_EQ(markers.size(), 3u);

  std::vector<std::pair<CacheProvider, Paths>> asked;
  // Records each question before refusing it, which lets the test see that one call covered all
  // three markers and that the refusal left every one unverified.
  const CacheActivityCheck refusing =
      [&](CacheProvider provider, const Paths& paths) -> std::expected<void, CacheCleanupError> {
    asked.emplace_back(provider, paths);
    return std::unexpected(CacheCleanupError::inUse);
  };
  auto prepared = MavenCacheMarkers::prepare(markers, home.policy, refusing);
  EXPECT_TRUE(prepared.plans.empty());
  EXPECT_EQ(prepared.unverified, 3);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, CacheProvider::java);
  EXPECT_EQ(asked[0].second, (Paths{markers[0].url, markers[1].url, markers[2].url}));

  // The default check's coverage is kept; the marker in the repository
  // itself is found but never verified.
  CacheCleanupEnvironment environment;
  int inspected = 0;
  environment.inspect = [&](CacheProvider, const Paths&) {
    ++inspected;
    return std::expected<CacheActivityCoverage, CacheCleanupError>(CacheActivityCoverage{2});
  };
  // An empty check selects the default one, which goes through environment.inspect. Its made-up
  // coverage of 2 should come back as protectedForeignReferences.
  prepared = MavenCacheMarkers::prepare(markers, home.policy, {}, environment);
  EXPECT_EQ(prepared.plans.size(), 2u);
  EXPECT_EQ(prepared.unverified, 1);
  EXPECT_EQ(prepared.protectedForeignReferences, 2);
  EXPECT_EQ(inspected, 1);

  // The sandbox looks at no process.
  CacheCleanupPolicy sandbox = home.policy;
  sandbox.isDemo = true;
  prepared = MavenCacheMarkers::prepare(markers, sandbox, {}, environment);
  EXPECT_EQ(prepared.plans.size(), 2u);
  EXPECT_EQ(prepared.protectedForeignReferences, 0);
  // The count is still 1 from the previous call, so the demo policy did not reach the inspection
  // at all.
  EXPECT_EQ(inspected, 1);

  // A default check that finds the markers in use names what uses them.
  const std::vector<ProcessHolder> holders = {{"java", 31}, {"gradle", 32}};
  environment.inspect = [&](CacheProvider, const Paths&) -> CacheActivityResult {
    return std::unexpected(CacheActivityRefusal(CacheCleanupError::inUse, holders));
  };
  prepared = MavenCacheMarkers::prepare(markers, home.policy, {}, environment);
  EXPECT_TRUE(prepared.plans.empty());
  EXPECT_EQ(prepared.unverified, 3);
  EXPECT_EQ(prepared.holders, holders);

  EXPECT_EQ(MavenCacheMarkers::prepare({}, home.policy, refusing).unverified, 0);
  // The count stays at the one question from the first call: an empty list is not worth asking
  // about.
  EXPECT_EQ(asked.size(), 1u);
}

TEST(MavenCacheMarkers, PreparationVerifiesAtMost2000MarkersWithinFiveSeconds) {
  MavenHome home;
  // A scan lists at most 2,000 markers, so 1,250 are made and the list is doubled below to reach
  // 2,500. Of these 2,000 are planned and 500 are counted as unverified.
  for (int index = 0; index < 1250; ++index) {
    home.file('g' + std::to_string(index % 10) + "/m" + std::to_string(index) + ".jar.lastUpdated");
  }
  auto markers = home.scan().markers;
  ASSERT_EQ(markers.size(), 1250u);
  // A separate copy is needed because a vector may not insert a range of its own elements.
  const auto again = markers;
  markers.insert(markers.end(), again.begin(), again.end());
  // A clock that stands still: the cap holds however slow the machine is.
  CacheCleanupEnvironment still;
  still.clock = steppingClock(std::chrono::milliseconds(0));
  auto prepared = MavenCacheMarkers::prepare(markers, home.policy, testing::idle, still);
  EXPECT_EQ(prepared.plans.size(), 2000u);
  EXPECT_EQ(prepared.unverified, 500);

  // One clock reading for the deadline and one before each marker.
  markers.resize(6);
  CacheCleanupEnvironment environment;
  // The deadline is read at 0 and falls at 5 seconds. Four markers are verified at readings 1 to
  // 4; the reading of 5 meets the deadline, so the last two count as unverified.
  environment.clock = steppingClock(std::chrono::seconds(1));
  prepared = MavenCacheMarkers::prepare(markers, home.policy, testing::idle, environment);
  EXPECT_EQ(prepared.plans.size(), 4u);
  EXPECT_EQ(prepared.unverified, 2);
}

}  // namespace
}  // namespace quarvel
