/*
 * Checks how browser cache folders become rows and locations in a storage report. Each fixture
 * test lays files out under a sandbox home, sets options and environment, and then calls scan,
 * which builds a new inventory from them. A row is one cache folder of one profile; a location is
 * one base folder with the state of its reading. Running browsers are recognised from a fake
 * process table whose result is passed in through the options, so it must be computed before scan.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "QuarvelStorageAreas/BrowserCacheProfiles.h"
#include "QuarvelStorageAreas/RunningApplications.h"
#include "QuarvelStorageAreas/StorageAreaInventory.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using State = StorageReadState;

// A profile folder is exactly "Default", or "Profile" with one space and at least one ASCII digit.
// Leading zeros pass, while other letter case, trailing characters and the Arabic-Indic digit
// U+0661 do not.
TEST(BrowserCacheProfiles, ProfileFolderNames) {
  const struct {
    const char* name;
    bool profile;
  } cases[] = {
      {"Default", true},         {"Profile 1", true},      {"Profile 10", true},
      {"Profile 007", true},     {"Profile", false},       {"Profile ", false},
      {"Profile 1a", false},     {"Profile  1", false},    {"profile 1", false},
      {"default", false},        {"Default ", false},      {"Profile \u0661", false},
      {"System Profile", false}, {"Guest Profile", false},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(BrowserCacheProfiles::isProfileFolder(entry.name), entry.profile) << entry.name;
  }
}

// A sandbox home laid out as this system's (or a Mac's) browser folders.
class BrowserCacheTest : public ::testing::Test {
 protected:
  // Creates the home and temporary folders in the sandbox and starts with the Linux layout and
  // clean-up candidates only. Tests that need something else change the members before they call
  // scan.
  BrowserCacheTest() : home(sandbox.folder("home")), options(home, sandbox.folder("tmp")) {
    options.cleanupCandidatesOnly = true;
    useLinuxLayout();
  }

  void useLinuxLayout() {
    // A default Environment is passed instead of the process's own, so variables set in the
    // session that runs the tests can't move the folders.
    environment.locations = [](const std::string& home) {
      return PlatformLocations::forLinux(home, Environment(), ::geteuid());
    };
  }
  // Swaps in the Mac paths on whatever system runs the test; the files still lie in the same
  // sandbox home.
  void useMacLayout() {
    environment.locations = [](const std::string& home) {
      return PlatformLocations::forMacOS(home, Environment(), ::geteuid());
    };
  }

  // The path is relative to the sandbox home, and size is the number of bytes the file adds to its
  // row.
  std::string file(const std::string& relative, std::size_t size) {
    return sandbox.file("home/" + relative, std::string(size, 'b'));
  }

  StorageAreaReport scan() {
    return StorageAreaInventory(environment).scan(StorageAreaKind::browsers, options, cancellation);
  }

  // Members are initialised in the order declared: home needs sandbox, and options needs both, so
  // these three must keep this order.
  testing::TemporaryFolder sandbox;
  std::string home;
  StorageAreaOptions options;
  StorageAreaEnvironment environment;
  DiagnosticCancellation cancellation;
};

using RowView = std::tuple<std::string, std::string, std::optional<std::int64_t>, State, bool>;

// Keeps the report's order, so comparisons check the sorting as well. Bytes stay optional, which
// keeps an unread folder apart from an empty one.
std::vector<RowView> rowViews(const StorageAreaReport& report) {
  std::vector<RowView> views;
  for (const auto& row : report.rows) {
    views.emplace_back(row.owner, row.name, row.bytes, row.state, row.running);
  }
  return views;
}

std::vector<std::tuple<std::string, std::string, State>> locationViews(
    const StorageAreaReport& report) {
  std::vector<std::tuple<std::string, std::string, State>> views;
  for (const auto& location : report.locations) {
    views.emplace_back(location.id, location.label, location.state);
  }
  return views;
}

// The Linux browser locations in reading order, labelled, with their states.
std::vector<std::tuple<std::string, std::string, State>> linuxBrowserLocations(
    const std::string& home, const std::array<State, 9>& states) {
  const std::pair<const char*, const char*> places[] = {
      {"/.cache/google-chrome", "Chrome"},
      {"/.config/google-chrome", "Chrome"},
      {"/.var/app/com.google.Chrome/cache/google-chrome", "Chrome (Flatpak)"},
      {"/.var/app/com.google.Chrome/config/google-chrome", "Chrome (Flatpak)"},
      {"/.cache/BraveSoftware/Brave-Browser", "Brave"},
      {"/.config/BraveSoftware/Brave-Browser", "Brave"},
      {"/.var/app/com.brave.Browser/cache/BraveSoftware/Brave-Browser", "Brave (Flatpak)"},
      {"/.var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser", "Brave (Flatpak)"},
      {"/snap/brave/common/.cache/BraveSoftware/Brave-Browser", "Brave (Snap)"},
  };
  std::vector<std::tuple<std::string, std::string, State>> views;
  // States pair with places by position: index 5, for example, is Brave under .config. A new place
  // has to be added at the same position in the expected states of the tests.
  for (std::size_t index = 0; index < states.size(); ++index) {
    views.emplace_back(home + places[index].first, places[index].second, states[index]);
  }
  return views;
}

TEST_F(BrowserCacheTest, RowsPerProfileWithTheRunningBrowserMarked) {
  const std::string chromeCache = ".cache/google-chrome";
  // The seven files that count have sizes from 700 down to 100, 2800 bytes together. The five
  // decoys of 5000 bytes would head the list if one of them were let in.
  file(chromeCache + "/Default/Cache/data_1", 700);
  file(chromeCache + "/Default/Code Cache/js/index", 600);
  file(chromeCache + "/Default/DawnCache/data", 5000);  // not a clean-up candidate
  file(chromeCache + "/Profile 10/Cache/data_1", 400);
  file(chromeCache + "/Profile 1/Cache/data_1", 500);
  file(chromeCache + "/Profile/Cache/data_1", 5000);
  file(chromeCache + "/Profile 1a/Cache/data_1", 5000);
  file(chromeCache + "/Crashpad/settings.dat", 5000);
  file(chromeCache + "/Local State", 5000);
  // The same profile also has a cache under .config. It gets a row of its own with the same owner
  // and is not merged with the rows from .cache.
  file(".config/google-chrome/Default/GPUCache/data_0", 300);
  file(".config/BraveSoftware/Brave-Browser/Default/Cache/data_1", 200);
  file(".config/BraveSoftware/Brave-Browser/Profile 2/GPUCache/data_0", 100);

  // Brave runs, as the process table shows; Chrome does not.
  sandbox.folder("proc/31");
  // The process is recognised by the target of its exe link; the program need not exist in the
  // sandbox.
  sandbox.link("/opt/brave.com/brave/brave", "proc/31/exe");
  options.runningBundleIDs = runningBundleIDs(sandbox / "proc");

  auto report = scan();

  const std::string dot = " \u00B7 ";
  // Rows run from largest to smallest across locations and browsers, so Chrome's GPUCache from
  // .config comes after the .cache rows. Profile 10 follows Profile 1 because of its size, not its
  // name.
  EXPECT_EQ(rowViews(report),
            (std::vector<RowView>{
                {"Chrome" + dot + "Default", "Cache", 700, State::complete, false},
                {"Chrome" + dot + "Default", "Code Cache", 600, State::complete, false},
                {"Chrome" + dot + "Profile 1", "Cache", 500, State::complete, false},
                {"Chrome" + dot + "Profile 10", "Cache", 400, State::complete, false},
                {"Chrome" + dot + "Default", "GPUCache", 300, State::complete, false},
                {"Brave" + dot + "Default", "Cache", 200, State::complete, true},
                {"Brave" + dot + "Profile 2", "GPUCache", 100, State::complete, true},
            }));
  EXPECT_EQ(report.rows[0].path, home + "/" + chromeCache + "/Default/Cache");
  EXPECT_EQ(report.rows[0].id, report.rows[0].path);
  EXPECT_EQ(report.observedBytes(), 2800);
  // A browser folder that does not exist is missing, which adds no omission and does not make the
  // report limited.
  EXPECT_EQ(locationViews(report),
            linuxBrowserLocations(home, {State::complete, State::complete, State::missing,
                                         State::missing, State::missing, State::complete,
                                         State::missing, State::missing, State::missing}));
  EXPECT_EQ(report.omissions, 0);
  EXPECT_FALSE(report.limited);
}

TEST_F(BrowserCacheTest, TheProfileBudgetLimitsThisAndEveryLaterLocation) {
  file(".cache/google-chrome/Default/Cache/a", 10);
  file(".cache/google-chrome/Profile 1/Cache/a", 10);
  file(".config/google-chrome/Default/Cache/a", 10);
  options.maxProfiles = 1;

  auto report = scan();

  // One profile is read in each of the two locations: Profile 1 is dropped from the first, but
  // Default under .config still gets its row.
  ASSERT_EQ(report.rows.size(), 2u);
  EXPECT_EQ(report.rows[0].owner, "Chrome \u00B7 Default");
  EXPECT_EQ(report.rows[1].owner, "Chrome \u00B7 Default");
  EXPECT_TRUE(report.limited);
  EXPECT_EQ(report.locations[0].state, State::partial);
  // This location's single profile was read, yet it is partial too: a limit once reached carries
  // over to the locations after it.
  EXPECT_EQ(report.locations[1].state, State::partial);
}

TEST_F(BrowserCacheTest, LinksAndOtherUsersProfilesAreNotRead) {
  file(".cache/google-chrome/Default/GPUCache/a", 10);
  file("elsewhere/big", 9000);
  sandbox.link(home + "/elsewhere", "home/.cache/google-chrome/Default/Cache");
  // Here the profile folder itself is the link, whereas above it is a cache folder inside a real
  // profile. The two are reported differently below.
  sandbox.link(home + "/elsewhere", "home/.cache/google-chrome/Profile 3");
  const auto foreign = sandbox.folder("home/.config/google-chrome/Profile 4/Cache");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a profile to another user";
  // Only the profile folder changes owner. The Cache folder inside keeps its own, so the profile's
  // owner alone must stop the reading.
  ASSERT_EQ(::lchown((home + "/.config/google-chrome/Profile 4").c_str(), testing::otherUser,
                     testing::otherUser),
            0);

  auto report = scan();

  // A linked cache folder keeps a row, without bytes and marked unavailable, and sorts after the
  // row with a size. The linked and the foreign profile leave no row and show up just as
  // omissions.
  EXPECT_EQ(rowViews(report),
            (std::vector<RowView>{
                {"Chrome \u00B7 Default", "GPUCache", 10, State::complete, false},
                {"Chrome \u00B7 Default", "Cache", std::nullopt, State::unavailable, false},
            }));
  // The linked cache folder, the linked profile and the foreign profile.
  EXPECT_EQ(report.omissions, 3);
  EXPECT_EQ(report.locations[0].state, State::partial);
  EXPECT_EQ(report.locations[1].state, State::partial);
}

TEST_F(BrowserCacheTest, CancellationBetweenChromeAndBraveLeavesBraveUnread) {
  file(".cache/google-chrome/Default/Cache/a", 10);
  file(".config/google-chrome/Default/Cache/a", 10);
  file(".config/BraveSoftware/Brave-Browser/Default/Cache/a", 10);
  // Cancel as soon as Chrome's second base folder has been opened.
  int opened = 0;
  environment.localVolume = [&](int) -> SystemResult<bool> {
    // The second folder opened is .config/google-chrome, so the cancellation falls while Chrome is
    // being read and before Brave's turn.
    if (++opened == 2) cancellation.cancel();
    return true;
  };

  auto report = scan();

  // What was read before the cancellation stays in the report; the file under .config gets no row.
  ASSERT_EQ(report.rows.size(), 1u);
  EXPECT_EQ(report.rows[0].path, home + "/.cache/google-chrome/Default/Cache");
  EXPECT_TRUE(report.cancelled);
  // The location under way is cancelled and the later ones are notRead, even those that don't
  // exist, because nobody looked for them.
  EXPECT_EQ(locationViews(report),
            linuxBrowserLocations(home, {State::complete, State::cancelled, State::notRead,
                                         State::notRead, State::notRead, State::notRead,
                                         State::notRead, State::notRead, State::notRead}));
}

TEST_F(BrowserCacheTest, FlatpakAndSnapBrowsersAreReadAndKnownRunningByTheirOwnIdentity) {
  const std::string flatpak = ".var/app/com.google.Chrome/cache/google-chrome";
  const std::string snap = "snap/brave/common/.cache/BraveSoftware/Brave-Browser";
  file(flatpak + "/Default/Cache/data_1", 700);
  file(".var/app/com.google.Chrome/config/google-chrome/Profile 1/GPUCache/data_0", 300);
  file(snap + "/Default/Code Cache/js", 200);
  // The Brave Flatpak's cache folder is a link: never followed.
  file("elsewhere/Default/Cache/big", 9000);
  sandbox.folder("home/.var/app/com.brave.Browser/cache/BraveSoftware");
  sandbox.link(home + "/elsewhere",
               "home/.var/app/com.brave.Browser/cache/BraveSoftware/Brave-Browser");

  // The process function fills in one fake process folder; chrome and brave are the running marks
  // expected from it.
  struct Case {
    const char* name;
    std::function<void(const std::string& pid)> process;
    bool chrome;
    bool brave;
  };
  const std::vector<Case> cases = {
      {"the Chrome Flatpak by its cgroup scope",
       [&](const std::string& pid) {
         sandbox.link("/app/extra/chrome", "proc/" + pid + "/exe");
         sandbox.file("proc/" + pid + "/cgroup",
                      "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                      "app-flatpak-com.google.Chrome-3141.scope\n");
       },
       true, false},
      // What a process's root holds is the process's to choose: never read.
      {"a sandbox's .flatpak-info without the Flatpak's cgroup scope",
       [&](const std::string& pid) {
         sandbox.link("/app/extra/chrome", "proc/" + pid + "/exe");
         sandbox.file("proc/" + pid + "/cgroup", "0::/user.slice/session-2.scope\n");
         sandbox.file("proc/" + pid + "/root/.flatpak-info",
                      "[Runtime]\nname=org.freedesktop.Platform\n"
                      "[Application]\nname=com.google.Chrome\nruntime=x\n");
       },
       false, false},
      {"another Flatpak",
       [&](const std::string& pid) {
         // Both the scope and the sandbox's own file name another application here, so Chrome must
         // stay unmarked.
         sandbox.link("/app/bin/chromium", "proc/" + pid + "/exe");
         sandbox.file("proc/" + pid + "/cgroup",
                      "0::/app.slice/app-flatpak-org.chromium.Chromium-77.scope\n");
         sandbox.file("proc/" + pid + "/root/.flatpak-info",
                      "[Application]\nname=org.chromium.Chromium\n");
       },
       false, false},
      {"a scope that only starts like Chrome's",
       [&](const std::string& pid) {
         // The scope holds "com.google.Chrome" as a mere prefix of a longer name, so matching by
         // prefix would wrongly mark Chrome as running.
         sandbox.file("proc/" + pid + "/cgroup",
                      "0::/app.slice/app-flatpak-com.google.ChromeDev-77.scope\n");
       },
       false, false},
      {"the Brave Snap",
       [&](const std::string& pid) {
         // The second path component names the snap and the third is its revision, so the match
         // can't depend on the number 412.
         sandbox.link("/snap/brave/412/opt/brave.com/brave/brave", "proc/" + pid + "/exe");
       },
       false, true},
      {"another Snap",
       [&](const std::string& pid) {
         // Shares the first letters of "brave" and even the program name, but the snap is another
         // one.
         sandbox.link("/snap/bravely/1/bin/brave", "proc/" + pid + "/exe");
       },
       false, false},
  };
  int pid = 100;
  for (const auto& item : cases) {
    const std::string id = std::to_string(++pid);
    // The process table is emptied first, so a process from an earlier case can't mark a browser
    // as running in this one.
    std::filesystem::remove_all(sandbox / "proc");
    sandbox.folder("proc/" + id);
    item.process(id);
    options.runningBundleIDs = runningBundleIDs(sandbox / "proc");
    const auto report = scan();
    const std::string dot = " \u00B7 ";
    // The same three rows are expected in every case; the running marks alone vary, as the files
    // do not change.
    EXPECT_EQ(
        rowViews(report),
        (std::vector<RowView>{
            {"Chrome (Flatpak)" + dot + "Default", "Cache", 700, State::complete, item.chrome},
            {"Chrome (Flatpak)" + dot + "Profile 1", "GPUCache", 300, State::complete, item.chrome},
            {"Brave (Snap)" + dot + "Default", "Code Cache", 200, State::complete, item.brave},
        }))
        << item.name;
    EXPECT_EQ(report.rows[0].path, home + "/" + flatpak + "/Default/Cache") << item.name;
    const auto linked = std::ranges::find(
        report.locations, home + "/.var/app/com.brave.Browser/cache/BraveSoftware/Brave-Browser",
        &StorageAreaLocation::id);
    // Must stop the test before the iterator is used, since end() can't be dereferenced.
    ASSERT_NE(linked, report.locations.end());
    // The link's target holds 9000 bytes in a valid profile layout, so following it would add a
    // row at the top.
    EXPECT_EQ(linked->state, State::unavailable) << item.name;
  }
}

TEST_F(BrowserCacheTest, AllCacheFoldersAndSafariUnlessOnlyCandidatesAreWanted) {
  useMacLayout();
  const std::string profile = "Library/Caches/Google/Chrome/Default/";
  // In reading order. With 10 bytes in each folder the sizes tie, so this order is what the rows
  // must keep.
  const std::vector<std::string> caches = {"Cache",     "Code Cache",    "GPUCache",
                                           "DawnCache", "GrShaderCache", "ShaderCache"};
  for (const auto& cache : caches) file(profile + cache + "/a", 10);
  file("Library/Caches/com.apple.Safari/Cache.db", 30);
  options.runningBundleIDs = {"com.apple.Safari"};

  options.cleanupCandidatesOnly = false;
  auto all = scan();
  // Six cache folders and Safari, whose 30 bytes put it first although it is read after Chrome.
  ASSERT_EQ(all.rows.size(), 7u);
  EXPECT_EQ(all.rows[0].owner, "Safari");
  EXPECT_EQ(all.rows[0].name, "com.apple.Safari");
  EXPECT_TRUE(all.rows[0].running);
  for (std::size_t index = 0; index < caches.size(); ++index) {
    EXPECT_EQ(all.rows[index + 1].name, caches[index]);  // equal sizes keep reading order
  }
  ASSERT_EQ(all.locations.size(), 6u);
  EXPECT_EQ(all.locations[4].label, "Safari");
  EXPECT_EQ(all.locations[4].state, State::complete);
  // Safari's folder above is complete, while the last place does not exist in the sandbox and is
  // still listed.
  EXPECT_EQ(all.locations[5].state, State::missing);

  options.cleanupCandidatesOnly = true;
  auto candidates = scan();
  // Of the six folders three are left: Cache, Code Cache and GPUCache are the candidates, as in
  // the Linux test.
  EXPECT_EQ(candidates.rows.size(), 3u);
  // Six places shrink to four: Safari is not even listed as missing when candidates alone are
  // wanted, although its files are still there.
  EXPECT_EQ(candidates.locations.size(), 4u);
  for (const auto& location : candidates.locations) EXPECT_NE(location.label, "Safari");
}

}  // namespace
}  // namespace quarvel
