/*
 * Checks which folders are derived from a home folder, environment variables and a user id, and
 * which TMPDIR values are accepted as a temporary folder. The layout tests compare strings for
 * homes that they never create. The temporary-folder tests build real folders with chosen modes,
 * owners and links, then pass the asking user as an argument, so one process can ask for several
 * users. Several of them change owners or mount a file system, which needs root. A refused folder
 * is an empty optional, so the tables pair each input with either a path or nothing.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "QuarvelSystem/PlatformLocations.h"
#include "Support/MountedTree.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

TEST(PlatformLocations, LinuxFollowsTheXdgFoldersWithTheirDefaults) {
  // The home is given with a trailing slash and the environment is empty. The slash is dropped
  // before anything is joined, so the paths below hold no double slash.
  const auto plain = PlatformLocations::forLinux("/home/alice/", {}, ::geteuid());
  EXPECT_EQ(plain.home, "/home/alice");
  EXPECT_EQ(plain.applicationSupport, "/home/alice/.local/share");
  EXPECT_EQ(plain.caches, "/home/alice/.cache");
  // The trash hangs off the data folder, not the home. That is why moving XDG_DATA_HOME to /data
  // further down also moves it to /data/Trash/files.
  EXPECT_EQ(plain.trash, "/home/alice/.local/share/Trash/files");
  // Comparing vectors checks the order too: cache before configuration, and the native folders
  // before those below .var/app. The second half of this test relies on that order when it picks
  // entries by index.
  EXPECT_EQ(plain.chrome,
            (std::vector<std::string>{
                "/home/alice/.cache/google-chrome", "/home/alice/.config/google-chrome",
                "/home/alice/.var/app/com.google.Chrome/cache/google-chrome",
                "/home/alice/.var/app/com.google.Chrome/config/google-chrome"}));
  EXPECT_EQ(plain.brave,
            (std::vector<std::string>{
                "/home/alice/.cache/BraveSoftware/Brave-Browser",
                "/home/alice/.config/BraveSoftware/Brave-Browser",
                "/home/alice/.var/app/com.brave.Browser/cache/BraveSoftware/Brave-Browser",
                "/home/alice/.var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser",
                "/home/alice/snap/brave/common/.cache/BraveSoftware/Brave-Browser"}));
  EXPECT_EQ(plain.pipCache, "/home/alice/.cache/pip");
  EXPECT_EQ(plain.homebrewCache, "/home/alice/.cache/Homebrew");
  EXPECT_EQ(plain.maven, "/home/alice/.m2");
  // The macOS-only places stay empty on Linux. The temporary folder is empty for another reason as
  // well: no TMPDIR is in the environment passed in.
  EXPECT_TRUE(plain.safari.empty());
  EXPECT_FALSE(plain.applications.has_value());
  EXPECT_FALSE(plain.userApplications.has_value());
  EXPECT_FALSE(plain.xcodeDerivedData.has_value());
  EXPECT_FALSE(plain.temporary.has_value());

  // Each variable is judged alone: the absolute data and cache folders take effect, with "/data/"
  // losing its slash, while the relative "cfg" leaves the configuration folder at its default.
  const auto moved = PlatformLocations::forLinux(
      "/home/alice",
      {{"XDG_DATA_HOME", "/data/"}, {"XDG_CACHE_HOME", "/fast/cache"}, {"XDG_CONFIG_HOME", "cfg"}},
      ::geteuid());
  EXPECT_EQ(moved.applicationSupport, "/data");
  EXPECT_EQ(moved.trash, "/data/Trash/files");
  EXPECT_EQ(moved.pipCache, "/fast/cache/pip");
  // A relative XDG folder is ignored; a Flatpak's folders stay its own.
  EXPECT_EQ(moved.chrome[0], "/fast/cache/google-chrome");
  EXPECT_EQ(moved.chrome[1], "/home/alice/.config/google-chrome");
  EXPECT_EQ(moved.chrome[2], "/home/alice/.var/app/com.google.Chrome/cache/google-chrome");
}

TEST(PlatformLocations, MacOSKeepsTheLibraryLayout) {
  const auto mac = PlatformLocations::forMacOS("/Users/alice", {}, 501);
  EXPECT_EQ(mac.applicationSupport, "/Users/alice/Library/Application Support");
  EXPECT_EQ(mac.caches, "/Users/alice/Library/Caches");
  EXPECT_EQ(mac.trash, "/Users/alice/.Trash");
  EXPECT_EQ(mac.chrome.front(), "/Users/alice/Library/Caches/Google/Chrome");
  EXPECT_EQ(mac.pipCache, "/Users/alice/Library/Caches/pip");
  EXPECT_EQ(mac.homebrewCache, "/Users/alice/Library/Caches/Homebrew");
  EXPECT_EQ(mac.applications, "/Applications");
  EXPECT_EQ(mac.userApplications, "/Users/alice/Applications");
  EXPECT_EQ(mac.xcodeDerivedData, "/Users/alice/Library/Developer/Xcode/DerivedData");
  EXPECT_EQ(mac.safari.size(), 2u);
}

TEST(PlatformLocations, TheTemporaryFolderIsTheUsersOwnAndPrivate) {
  TemporaryFolder tree;
  const uid_t me = ::geteuid();
  const std::string privateFolder = tree.folder("private");
  const std::string readable = tree.folder("readable");
  const std::string groupWritable = tree.folder("group");
  const std::string otherWritable = tree.folder("other");
  const std::string someoneElses = tree.folder("someone");
  // The modes are set with chmod because, unlike the mode given to mkdir, they are not narrowed by
  // the umask. The exact bits decide the cases below.
  ASSERT_EQ(::chmod(privateFolder.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(readable.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(groupWritable.c_str(), 0770), 0);
  // Mode 0702 gives the group nothing, so only the write bit for others can cause the refusal.
  // Together with 0770 it tests each write bit separately; 0755 shows that read access for others
  // is accepted.
  ASSERT_EQ(::chmod(otherWritable.c_str(), 0702), 0);
  ASSERT_EQ(::chmod(someoneElses.c_str(), 0700), 0);
  // The stranger must differ from the running user, so if the tests already run as otherUser, root
  // takes that part.
  const uid_t stranger = me == testing::otherUser ? 0 : testing::otherUser;
  // Only root may give a folder away; as any other user the check is the
  // same with the roles swapped: a folder of ours asked for another user.
  const bool gaveAway = ::chown(someoneElses.c_str(), stranger, static_cast<gid_t>(-1)) == 0;
  tree.link("private", "alias");

  // Each pair holds the TMPDIR value and the expected answer. The tree itself is passed as the
  // home below, so its folders are in an allowed place and only mode, existence or form can refuse
  // them.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},
      {privateFolder, privateFolder},
      {privateFolder + "/", privateFolder},
      {tree / "alias", privateFolder},  // a link on the way is resolved
      {readable, readable},
      {groupWritable, std::nullopt},
      {otherWritable, std::nullopt},
      {tree / "missing", std::nullopt},
      {"relative/folder", std::nullopt},
      {"/tmp", std::nullopt},
  };
  for (const auto& [configured, expected] : cases) {
    Environment environment;
    // An empty optional leaves the variable out altogether instead of setting it to an empty
    // string.
    if (configured) environment["TMPDIR"] = *configured;
    EXPECT_EQ(PlatformLocations::linuxTemporaryFolder(environment, me, tree.path()), expected)
        << configured.value_or("(unset)");
  }
  // If the chown worked, we ask for a folder that now belongs to the stranger. If not, the
  // stranger asks for a folder of ours. Either way owner and user differ, and that must be enough
  // for a refusal.
  const Environment elsewhere{{"TMPDIR", gaveAway ? someoneElses : privateFolder}};
  EXPECT_EQ(
      PlatformLocations::linuxTemporaryFolder(elsewhere, gaveAway ? me : stranger, tree.path()),
      std::nullopt);
}

// Owned and private is not enough: for root that is most of the system. Each
// case names a folder, the user asking and the home folder; the answer is the
// folder itself or nothing.
TEST(PlatformLocations, TheTemporaryFolderLiesWhereAUsersOwnFoldersLive) {
  const uid_t root = 0;
  const uid_t other = testing::otherUser;
  TemporaryFolder shared(TemporaryFolder::Access::everyone);  // below /tmp
  TemporaryFolder varTmp("/var/tmp", TemporaryFolder::Access::everyone);
  // Somewhere neither below /tmp nor /var/tmp nor a runtime folder.
  TemporaryFolder elsewhere("/dev/shm", TemporaryFolder::Access::everyone);
  // The home lies below /dev/shm, so being inside the home is the only ground on which home/tmp
  // can be accepted.
  const std::string home = elsewhere.folder("home", 0755);
  const std::string inHome = elsewhere.folder("home/tmp", 0700);
  const std::string outsideHome = elsewhere.folder("private", 0700);
  const std::string rootsBelowTmp = shared.folder("mine", 0700);
  const std::string othersBelowTmp = shared.folder("others", 0700);
  const std::string belowVarTmp = varTmp.folder("mine", 0700);
  // Ownership is set explicitly because the cases compare it with the user who asks. Without root
  // this assertion ends the test before the table is reached.
  ASSERT_EQ(::chown(othersBelowTmp.c_str(), other, other), 0) << "the test runs as root";
  ASSERT_EQ(::chown(rootsBelowTmp.c_str(), root, root), 0);
  ASSERT_EQ(::chown(belowVarTmp.c_str(), root, root), 0);
  ASSERT_EQ(::chown(inHome.c_str(), root, root), 0);
  ASSERT_EQ(::chown(outsideHome.c_str(), root, root), 0);
  // The link's own path is below the home, but its target is not. A check on the text of TMPDIR
  // alone would accept it.
  elsewhere.link("/usr/lib", "home/tmp/to-usr-lib");

  // An accepted case expects exactly the string in tmpdir, so such rows must use paths without
  // links or a trailing slash.
  struct Case {
    std::string tmpdir;
    uid_t user;
    std::string home;
    bool accepted;
  };
  const Case cases[] = {
      {"/usr/lib", root, home, false},
      {"/etc", root, home, false},
      {"/usr/lib", root, "/", false},               // "below /" counts for nothing
      {inHome + "/to-usr-lib", root, home, false},  // the real path is judged
      {inHome, root, home, true},
      {home, root, home, false},         // the home itself is no temporary folder
      {outsideHome, root, home, false},  // private and the user's, but out of place
      {rootsBelowTmp, root, home, true},
      {belowVarTmp, root, home, true},
      {"/tmp", root, home, false},
      {othersBelowTmp, other, home, true},
      {othersBelowTmp, root, home, false},  // someone else's
      {rootsBelowTmp, other, home, false},
  };
  for (const Case& c : cases) {
    const auto found =
        PlatformLocations::linuxTemporaryFolder({{"TMPDIR", c.tmpdir}}, c.user, c.home);
    EXPECT_EQ(found, c.accepted ? std::optional<std::string>(c.tmpdir) : std::nullopt)
        << c.tmpdir << " for " << c.user << " with home " << c.home;
  }
}

TEST(PlatformLocations, TheUsersRuntimeFolderHoldsATemporaryFolder) {
  // /run is replaced by a tmpfs in a private mount namespace, so that the
  // runtime folders exist for the test alone.
  const uid_t user = testing::otherUser;
  // The folder name is built from the user's id. /run/user/1/x gets the same owner and mode as the
  // accepted folders, so only the other id in its path sets it apart.
  const std::string runtime = "/run/user/" + std::to_string(user);
  // The body reports through its returned text, where an empty string means success, and holds no
  // test assertions. The comparison after it turns the text into a test failure.
  const auto failures = testing::failuresInPrivateMounts([&]() -> std::string {
    if (!testing::mountForTest("", "/run")) return "no tmpfs on /run\n";
    std::filesystem::create_directories(runtime + "/x");
    std::filesystem::create_directories("/run/user/1/x");
    // create_directories makes folders owned by the running user with a mode cut by the umask, so
    // owner and mode are both set here. /run/user is left as created.
    for (const std::string& folder : {runtime, runtime + "/x", std::string("/run/user/1/x")}) {
      if (::chown(folder.c_str(), user, user) != 0 || ::chmod(folder.c_str(), 0700) != 0) {
        return "cannot prepare " + folder + "\n";
      }
    }
    std::string text;
    const std::pair<std::string, bool> cases[] = {
        {runtime, true}, {runtime + "/x", true}, {"/run/user/1/x", false}, {"/run/user", false}};
    for (const auto& [folder, accepted] : cases) {
      const auto found = PlatformLocations::linuxTemporaryFolder({{"TMPDIR", folder}}, user);
      if (found != (accepted ? std::optional<std::string>(folder) : std::nullopt)) {
        text += folder + (accepted ? " refused\n" : " accepted\n");
      }
    }
    return text;
  });
  EXPECT_EQ(failures, "");
}

TEST(PlatformLocations, MacOSTemporaryFolderNeedsThePerUserShape) {
  TemporaryFolder tree;
  // An existing folder of the user's own is still refused, because its path lacks the expected
  // shape.
  EXPECT_EQ(PlatformLocations::macOSTemporaryFolder({{"TMPDIR", tree.folder("T")}}), std::nullopt);
  EXPECT_EQ(PlatformLocations::macOSTemporaryFolder({{"TMPDIR", "/tmp"}}), std::nullopt);
}

TEST(PlatformLocations, HomeComesFromTheEnvironmentWhenAbsolute) {
  EXPECT_EQ(processHomeFolder({{"HOME", "/home/alice/"}}), "/home/alice");
  // A missing HOME and a relative one are handled alike: both fall back to another source, which
  // must still give an absolute path.
  for (const Environment& unusable : {Environment{}, Environment{{"HOME", "relative"}}}) {
    auto home = processHomeFolder(unusable);
    ASSERT_TRUE(home.has_value());  // the password database knows the user
    EXPECT_TRUE(home->starts_with('/')) << *home;
  }
  // The real environment is read here, so PATH must be set where the tests run.
  EXPECT_EQ(processEnvironment().count("PATH"), 1u);
}

}  // namespace
}  // namespace quarvel
