/*
 * Builds small folder trees with application bundles, scans them and compares the records field by
 * field with the expected values. Each test owns a temporary tree, so its counts depend only on
 * what it put there. Options start from appRoots, and a test then adds what it needs, such as
 * running paths or the metadata switch, before the scan. Where time matters, an environment with a
 * fixed wall clock and a metadata function replaces the real sources.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "InventoryFixtures.h"

namespace quarvel {
namespace {

using testing::bundle;
using testing::named;

// Everything except the application roots stays as noRoots sets it, so the records and omissions a
// test counts come from the roots it names. The list is taken by value and moved on, which lets
// callers pass a braced list.
ApplicationInventoryOptions appRoots(std::vector<std::string> roots) {
  auto options = testing::noRoots();
  options.appRoots = std::move(roots);
  return options;
}

// Bundles are found in a root and up to three folders below it, never inside
// another bundle or a hidden folder; one folder reached twice is one record,
// from the first root.
TEST(BundleInventory, SearchDepthNamesAndOneRecordPerBundle) {
  testing::TemporaryFolder tree;
  const std::string root = tree.folder("Applications");
  // The folder is called A and the plist says Alpha, so the expected name shows which of the two
  // wins.
  bundle(tree, "Applications/A.app",
         {{"CFBundleName", "Alpha"}, {"CFBundleIdentifier", "com.example.alpha"}});
  bundle(tree, "Applications/A.app/Contents/Helpers/Nested.app", {{"CFBundleName", "Nested"}});
  // one, two and three are the three folders allowed below the root, so Deep3.app is found. The
  // next line adds a fourth folder, and Deep4.app must not appear.
  bundle(tree, "Applications/one/two/three/Deep3.app", {});
  bundle(tree, "Applications/one/two/three/four/Deep4.app", {});
  // A bare folder with an upper-case extension: it must still count as a bundle, take its name
  // from the folder and have nothing to measure.
  tree.folder("Applications/Upper.APP");
  bundle(tree, "Applications/.hidden/Hidden.app", {});
  tree.file("Applications/notes.app", "a file, not a bundle");
  bundle(tree, "Applications/Shared/Twice.app", {});

  // The second root names a folder of the first another way.
  const auto result = testing::scan(appRoots({root, root + "/./Shared"}));
  // The order follows the names, not the paths: Deep3 comes before Twice, although a byte-wise
  // sort would put /one after /Shared and /Upper.APP.
  EXPECT_EQ(testing::paths(result),
            (std::vector<std::string>{root + "/A.app", root + "/one/two/three/Deep3.app",
                                      root + "/Shared/Twice.app", root + "/Upper.APP"}));
  EXPECT_EQ(testing::names(result), (std::vector<std::string>{"Alpha", "Deep3", "Twice", "Upper"}));
  // The second root counts as read even though its one bundle was already recorded through the
  // first.
  EXPECT_EQ(result.rootsRead, 2);
  // Passing over the hidden folder, the nested bundle, the one too deep and the plain file is
  // normal searching, so none of them counts as an omission.
  EXPECT_EQ(result.omissions, 0);
  // An empty plist dictionary is read but holds nothing.
  EXPECT_FALSE(named(result, "Deep3").metadataReadable);
  EXPECT_FALSE(named(result, "Upper").metadataReadable);
  EXPECT_TRUE(named(result, "Alpha").metadataReadable);
  // An empty bundle has a measured size of 0. A size that was never measured would be an empty
  // optional and fail this comparison.
  EXPECT_EQ(named(result, "Upper").logicalBytes, 0);
  EXPECT_FALSE(named(result, "Upper").sizeLimited);
}

// An Info.plist is read only when it is a small regular file with one link.
TEST(BundleInventory, InfoPlistLimits) {
  testing::TemporaryFolder tree;
  const std::string root = tree.folder("Applications");
  // Returns a plist of exactly the given size. The comment marks take 7 characters, 4 to open and
  // 3 to close, so the filler is the size less the plain text less 7. The size must be at least
  // the plain text plus 7, or the unsigned subtraction wraps to a huge length. The filler is an
  // XML comment, so the dictionary keeps its content.
  const auto padded = [](std::size_t size) {
    std::string text = testing::plist({{"CFBundleName", "Named"}});
    const std::string comment = "<!--" + std::string(size - text.size() - 7, 'x') + "-->";
    return text.insert(text.find("</dict>"), comment);
  };
  // Checks the padding sum first: one byte off here would make both limit cases below test the
  // wrong size.
  ASSERT_EQ(padded(262'144).size(), 262'144u);
  // 262,144 bytes is the largest size still read; the next file is one byte larger and must be
  // refused.
  tree.file("Applications/AtLimit.app/Contents/Info.plist", padded(262'144));
  tree.file("Applications/OverLimit.app/Contents/Info.plist", padded(262'145));
  tree.file("Applications/real.plist", testing::plist({{"CFBundleName", "Named"}}));
  // The link leads to a valid plist with the name Named. If it were followed, the record would
  // carry that name instead of Linked.
  tree.link(root + "/real.plist", "Applications/Linked.app/Contents/Info.plist");
  tree.file("Applications/Shared.app/Contents/Info.plist",
            testing::plist({{"CFBundleName", "Named"}}));
  // The second name raises the link count of the plist inside the bundle to 2. The plist itself is
  // valid and unchanged, so the count alone must make it unreadable.
  std::filesystem::create_hard_link(root + "/Shared.app/Contents/Info.plist", tree / "second");
  tree.file("Applications/Garbage.app/Contents/Info.plist", "not a property list");
  // This is well-formed XML, but its top value is an array. A dictionary is needed, so it ends
  // like the garbage file.
  tree.file("Applications/Array.app/Contents/Info.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array>"
            "</plist>");

  const auto result = testing::scan(appRoots({root}));
  // A refused plist costs a bundle its metadata but not its record: all six bundles must be found.
  const std::map<std::string, bool> readable = {{"AtLimit", true},  {"OverLimit", false},
                                                {"Linked", false},  {"Shared", false},
                                                {"Garbage", false}, {"Array", false}};
  for (const auto& [bundleName, expected] : readable) {
    // Looks the record up by its path, since the name is one of the values under test and changes
    // with the plist.
    const auto found = std::ranges::find(result.applications, root + "/" + bundleName + ".app",
                                         &InstalledApplication::path);
    ASSERT_NE(found, result.applications.end()) << bundleName;
    EXPECT_EQ(found->metadataReadable, expected) << bundleName;
    // With a readable plist the name is Named; otherwise it falls back to the folder name without
    // its extension, as in OverLimit.
    EXPECT_EQ(found->name, expected ? "Named" : bundleName) << bundleName;
  }
  EXPECT_EQ(result.omissions, 0);
}

// Names, versions and identifiers pass the plain-text test; kinds and
// origins follow the identifier and the web-app shortcut.
TEST(BundleInventory, RecordFieldsFromTheInfoPlist) {
  // Each row pairs the plist keys with the record they must give. The folder is Bundle.app in
  // every row, so the name Bundle means that the plist offered no usable one. A display name of
  // 513 characters or one with a tab is passed over, and CFBundleName is used instead.
  const struct {
    std::map<std::string, std::string> plist;
    std::string name;
    // Either a web-app identifier or the shortcut key is enough for the web kind. The row with
    // only the ftp shortcut shows this, and without an identifier its origin is Chrome.
    ApplicationKind kind;
    std::string origin;
    // The short version string wins when both are present: 2.1 and 2100 give 2.1. CFBundleVersion
    // is used only when the short one is absent.
    std::optional<std::string> version;
    std::optional<std::string> host;
  } cases[] = {
      {{{"CFBundleDisplayName", "Shown"}, {"CFBundleName", "Plain"}},
       "Shown",
       ApplicationKind::mac,
       "Unknown",
       std::nullopt,
       std::nullopt},
      {{{"CFBundleDisplayName", std::string(513, 'd')}, {"CFBundleName", "Plain"}},
       "Plain",
       ApplicationKind::mac,
       "Unknown",
       std::nullopt,
       std::nullopt},
      {{{"CFBundleDisplayName", "Tab\there"}, {"CFBundleName", "Plain"}},
       "Plain",
       ApplicationKind::mac,
       "Unknown",
       std::nullopt,
       std::nullopt},
      {{{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "2100"}},
       "Bundle",
       ApplicationKind::mac,
       "Unknown",
       "2.1",
       std::nullopt},
      {{{"CFBundleVersion", "2100"}},
       "Bundle",
       ApplicationKind::mac,
       "Unknown",
       "2100",
       std::nullopt},
      {{{"CFBundleIdentifier", "com.google.Chrome.app.abc"},
        {"CrAppModeShortcutURL", "https://mail.example.com/inbox"}},
       "Bundle",
       ApplicationKind::web,
       "Chrome web app",
       std::nullopt,
       "mail.example.com"},
      {{{"CrAppModeShortcutURL", "ftp://files.example.com/"}},
       "Bundle",
       ApplicationKind::web,
       "Chrome web app",
       std::nullopt,
       std::nullopt},
      {{{"CFBundleIdentifier", "com.brave.Browser.app.xyz"},
        {"CrAppModeShortcutURL", "HTTP://user@chat.example.com:8080/"}},
       "Bundle",
       ApplicationKind::web,
       "Brave web app",
       std::nullopt,
       "chat.example.com"},
      {{{"CFBundleIdentifier", "com.apple.Safari.WebApp.1234"}},
       "Bundle",
       ApplicationKind::web,
       "Safari web app",
       std::nullopt,
       std::nullopt},
  };
  // A new tree for each row lets all rows use the same bundle path without seeing the plist of the
  // row before.
  for (const auto& item : cases) {
    testing::TemporaryFolder tree;
    bundle(tree, "Applications/Bundle.app", item.plist);
    const auto result = testing::scan(appRoots({tree / "Applications"}));
    ASSERT_EQ(result.applications.size(), 1u);
    const auto& record = result.applications[0];
    // The printed plist tells which row failed. The leading :: selects GoogleTest's own namespace,
    // whatever plain testing means inside quarvel.
    EXPECT_EQ(record.name, item.name) << ::testing::PrintToString(item.plist);
    EXPECT_EQ(record.kind, item.kind) << ::testing::PrintToString(item.plist);
    EXPECT_EQ(record.origin, item.origin) << ::testing::PrintToString(item.plist);
    EXPECT_EQ(record.version, item.version) << ::testing::PrintToString(item.plist);
    EXPECT_EQ(record.downloadHost, item.host) << ::testing::PrintToString(item.plist);
  }
}

// A receipt counts only as a regular file reached without a link. Store has one, while Folder and
// Linked each break one half of that rule.
TEST(BundleInventory, AppStoreReceiptAndRunningState) {
  testing::TemporaryFolder tree;
  const std::string root = tree.folder("Applications");
  bundle(tree, "Applications/Store.app", {});
  tree.file("Applications/Store.app/Contents/_MASReceipt/receipt", "receipt");
  bundle(tree, "Applications/Folder.app", {});
  tree.folder("Applications/Folder.app/Contents/_MASReceipt/receipt");
  bundle(tree, "Applications/Linked.app", {});
  tree.file("elsewhere/receipt", "receipt");
  // Following this link would reach a real receipt file, so the origin Unknown shows that a linked
  // parent folder is refused too.
  tree.link(tree / "elsewhere", "Applications/Linked.app/Contents/_MASReceipt");

  auto options = appRoots({root});
  // Only Store's path is listed, and it is spelled as the scan reports it: the root, a slash and
  // the bundle folder.
  options.runningPaths = {root + "/Store.app"};
  const auto result = testing::scan(options);
  EXPECT_EQ(named(result, "Store").origin, "App Store receipt");
  EXPECT_EQ(named(result, "Folder").origin, "Unknown");
  EXPECT_EQ(named(result, "Linked").origin, "Unknown");
  EXPECT_TRUE(named(result, "Store").running);
  EXPECT_FALSE(named(result, "Folder").running);
}

// A size walk stops after 3000 entries of one item, with what it counted.
TEST(BundleInventory, SizeWalkCapAndHiddenFiles) {
  testing::TemporaryFolder tree;
  const std::string root = tree.folder("Applications");
  // The 10 hidden bytes and the 90 visible ones must add up to 100, so leaving out dot files would
  // show as 90.
  tree.file("Applications/Small.app/.hidden", std::string(10, 'h'));
  tree.file("Applications/Small.app/Contents/file", std::string(90, 'f'));
  // Each file holds one byte, so the byte total equals the number of files counted, whatever order
  // the folder is listed in. With 3005 files the walk must stop at 3000.
  for (int index = 0; index < 3005; ++index) {
    tree.file("Applications/Large.app/f" + std::to_string(index), "x");
  }
  auto options = appRoots({root});
  const auto result = testing::scan(options);
  EXPECT_EQ(named(result, "Small").logicalBytes, 100);
  EXPECT_FALSE(named(result, "Small").sizeLimited);
  EXPECT_TRUE(named(result, "Large").sizeLimited);
  EXPECT_EQ(named(result, "Large").logicalBytes, 3000);
}

// Last use comes from the metadata service or the reader, within five
// minutes of now; dated items lead the order, oldest first.
TEST(BundleInventory, LastUseWhereFromsAndOrder) {
  testing::TemporaryFolder tree;
  const std::string root = tree.folder("Applications");
  // Undated 10 is created before Undated 2, and plain text order would keep it first. The expected
  // order compares the digits as numbers.
  for (const char* name : {"Old", "Recent", "Soon", "Later", "Undated 10", "Undated 2"}) {
    bundle(tree, std::string("Applications/") + name + ".app", {});
  }
  // A fixed clock makes the five-minute edge exact: 299 seconds ahead is accepted and 301 is
  // dropped.
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(2'000'000'000));
  ApplicationInventoryEnvironment environment;
  environment.wallClock = [now] { return now; };
  // The first web address in a list gives the host. For Old the ftp entry is skipped and the HTTPS
  // one gives b.example; for Recent the text that is no address is skipped.
  const std::map<std::string, ItemMetadata> metadata = {
      {"Old", {now - std::chrono::hours(48), {"ftp://a.example/x", "HTTPS://b.example/y"}}},
      {"Recent", {now - std::chrono::hours(1), {"not an address", "http://c.example"}}},
      {"Soon", {now + std::chrono::seconds(299), {}}},
      {"Later", {now + std::chrono::seconds(301), {}}},
  };
  // Answers by folder name and returns empty metadata for the undated bundles. It holds the map by
  // reference, so the map must outlive every scan that uses this environment.
  environment.metadata = [&](const std::string& path) {
    const auto name = std::filesystem::path(path).stem().string();
    auto found = metadata.find(name);
    return found == metadata.end() ? ItemMetadata{} : found->second;
  };
  auto options = appRoots({root});
  options.spotlight = true;
  const auto result = testing::scan(options, environment);
  // Later has lost its date, so it is sorted by name among the undated items, although its raw
  // date was the newest.
  EXPECT_EQ(testing::names(result), (std::vector<std::string>{"Old", "Recent", "Soon", "Later",
                                                              "Undated 2", "Undated 10"}));
  EXPECT_EQ(named(result, "Old").downloadHost, "b.example");
  EXPECT_EQ(named(result, "Recent").downloadHost, "c.example");
  EXPECT_TRUE(named(result, "Soon").lastUsed.has_value());
  EXPECT_FALSE(named(result, "Later").lastUsed.has_value());

  // Without the service nothing is dated, unless a reader dates it.
  options.spotlight = false;
  const auto undated = testing::scan(options, environment);
  // With the switch off, the same metadata function must contribute neither a date nor a download
  // host.
  for (const auto& record : undated.applications) {
    EXPECT_FALSE(record.lastUsed || record.downloadHost) << record.name;
  }
  DiagnosticCancellation cancellation;
  // Built directly because the reader is a constructor argument. It dates only Later, three hours
  // back, which puts that record first; Old stays undated because the service is still off.
  const auto read = ApplicationInventory(
                        [&](const std::string& path) -> std::optional<InstalledApplication::Date> {
                          if (path.ends_with("/Later.app")) return now - std::chrono::hours(3);
                          return std::nullopt;
                        },
                        environment)
                        .scan(options, cancellation);
  EXPECT_EQ(read.applications.front().name, "Later");
  EXPECT_FALSE(named(read, "Old").lastUsed.has_value());
}

}  // namespace
}  // namespace quarvel
