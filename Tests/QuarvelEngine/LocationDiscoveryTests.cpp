/*
 * Checks the text form of the discovery categories and how each category resolves to a folder path
 * or to nothing. The fixture makes real folders, links, modes and owners, since resolution depends
 * on what is on disk. Each test passes a context of home path, environment and, where it matters,
 * user, then changes one of these or a file and resolves again.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "QuarvelEngine/DiscoveryCategory.h"
#include "QuarvelEngine/LocationDiscovery.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// Matching is exact: another case, a trailing space or empty text gives no category. Through JSON
// the same texts throw, so a caller reading JSON must expect an exception instead of an empty
// optional.
TEST(DiscoveryCategory, RawTextsInOrderAndNothingElse) {
  std::vector<std::string_view> texts;
  for (DiscoveryCategory category : allDiscoveryCategories) texts.push_back(toString(category));
  EXPECT_EQ(texts, (std::vector<std::string_view>{"downloads", "temporary", "home"}));
  for (DiscoveryCategory category : allDiscoveryCategories) {
    EXPECT_EQ(discoveryCategoryFromString(toString(category)), category);
    nlohmann::ordered_json json = category;
    EXPECT_EQ(json, toString(category));
    EXPECT_EQ(json.get<DiscoveryCategory>(), category);
  }
  for (std::string_view bad : {"Downloads", "tmp", "", "home "}) {
    EXPECT_EQ(discoveryCategoryFromString(bad), std::nullopt) << bad;
    EXPECT_THROW(nlohmann::ordered_json(bad).get<DiscoveryCategory>(), nlohmann::json::exception);
  }
}

class LocationDiscoveryTest : public ::testing::Test {
 protected:
  // The trailing slash is deliberate: the expected paths have none, so resolving must cope with it
  // and drop it.
  LocationContext context() const { return {home.path().string() + "/", {}}; }
  std::optional<std::string> resolve(DiscoveryCategory category, const LocationContext& c) const {
    return LocationDiscovery::resolve(category, c);
  }
  // Writes to .config unless told otherwise, the place consulted when XDG_CONFIG_HOME is not set.
  void userDirs(const std::string& content, const std::string& config = ".config") const {
    home.file(config + "/user-dirs.dirs", content);
  }
  TemporaryFolder home;
};

TEST_F(LocationDiscoveryTest, HomeMustBeARealFolderOfTheUser) {
  EXPECT_EQ(resolve(DiscoveryCategory::home, context()), home.path().string());

  TemporaryFolder elsewhere;
  elsewhere.link(home.path(), "alias");
  elsewhere.file("plain");
  // The alias points to the very home accepted above, so it is refused for being a link and not
  // for its target.
  for (const std::filesystem::path& path :
       {elsewhere / "alias", elsewhere / "plain", elsewhere / "missing"}) {
    EXPECT_EQ(resolve(DiscoveryCategory::home, {path.string(), {}}), std::nullopt) << path;
  }
  // A folder of someone else: given away when we may, else asked for as
  // another user.
  const std::string given = elsewhere.folder("given");
  // Changing the owner normally needs privilege, so the result decides which route is taken. A
  // group of -1 leaves the group as it is.
  const bool gaveAway = ::chown(given.c_str(), testing::otherUser, static_cast<gid_t>(-1)) == 0;
  LocationContext other{given, {}};
  // Without that privilege the folder stays ours and the context claims a different user. Either
  // way owner and user differ.
  if (!gaveAway) other.user = ::geteuid() + 1;
  EXPECT_EQ(resolve(DiscoveryCategory::home, other), std::nullopt);
}

TEST_F(LocationDiscoveryTest, DownloadsFollowTheUserDirsFile) {
  const std::string downloads = home.folder("Downloads");
  const std::string descargas = home.folder("Mis Descargas");
  TemporaryFolder outside;
  const std::string absolute = outside.folder("dl");

  // No user-dirs file exists yet, so this is the default folder.
  EXPECT_EQ(resolve(DiscoveryCategory::downloads, context()), downloads);

  struct Case {
    std::string file;
    std::optional<std::string> expected;
  };
  // Two outcomes must stay apart. A line that is commented out, unterminated, relative or set to
  // the bare home counts as no setting, and Downloads is used. A well-formed line whose folder is
  // missing or reached through a parent step gives nothing, with no return to Downloads. An
  // escaped space is unescaped, a final slash dropped, and a folder outside the home accepted.
  const Case cases[] = {
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Mis Descargas\"\n",
       descargas},
      {"  XDG_DOWNLOAD_DIR=\"$HOME/Mis\\ Descargas/\"\n", descargas},
      {"XDG_DOWNLOAD_DIR=\"" + absolute + "\"\n", absolute},
      {"#XDG_DOWNLOAD_DIR=\"$HOME/Mis Descargas\"\n", downloads},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", downloads},             // switched off
      {"XDG_DOWNLOAD_DIR=\"relative\"\n", downloads},           // not a form the file allows
      {"XDG_DOWNLOAD_DIR=\"$HOME/Mis Descargas\n", downloads},  // unterminated
      {"XDG_DOWNLOAD_DIR=\"$HOME/../" + std::string("x") + "\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/missing\"\n", std::nullopt},
  };
  for (const Case& c : cases) {
    userDirs(c.file);
    EXPECT_EQ(resolve(DiscoveryCategory::downloads, context()), c.expected) << c.file;
  }

  // XDG_CONFIG_HOME moves the file.
  userDirs("XDG_DOWNLOAD_DIR=\"$HOME/Mis Descargas\"\n", "elsewhere");
  // Empties the file in the default place, so the expected folder can only come from the moved
  // one.
  userDirs("");
  LocationContext moved = context();
  moved.environment["XDG_CONFIG_HOME"] = home / "elsewhere";
  EXPECT_EQ(resolve(DiscoveryCategory::downloads, moved), descargas);
}

TEST_F(LocationDiscoveryTest, DownloadsReachedThroughALinkAreRefused) {
  // The target is a real folder in the same home, so only the link can be the cause of the
  // refusal.
  const std::string real = home.folder("real-downloads");
  home.link(real, "Downloads");
  EXPECT_EQ(resolve(DiscoveryCategory::downloads, context()), std::nullopt);
}

TEST_F(LocationDiscoveryTest, TemporaryFolderIsThePrivateTmpdir) {
  TemporaryFolder tree;
  const std::string own = tree.folder("own");
  ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
  LocationContext c = context();
  EXPECT_EQ(resolve(DiscoveryCategory::temporary, c), std::nullopt);  // no TMPDIR

  c.environment["TMPDIR"] = own;
  EXPECT_EQ(resolve(DiscoveryCategory::temporary, c), own);
  // Exists on ordinary systems but is shared between users, so being named by TMPDIR is not
  // enough.
  c.environment["TMPDIR"] = "/tmp";
  EXPECT_EQ(resolve(DiscoveryCategory::temporary, c), std::nullopt);

  c.environment["TMPDIR"] = own;
  // Group write and search access without read is already too open.
  ASSERT_EQ(::chmod(own.c_str(), 0730), 0);
  EXPECT_EQ(resolve(DiscoveryCategory::temporary, c), std::nullopt);
  // Restores the accepted mode, leaving the user as the only difference in the last check.
  ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
  c.user = ::geteuid() + 1;  // asked for by someone who does not own it
  EXPECT_EQ(resolve(DiscoveryCategory::temporary, c), std::nullopt);
}

}  // namespace
}  // namespace quarvel
