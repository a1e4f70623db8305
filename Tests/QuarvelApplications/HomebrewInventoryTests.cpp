/*
 * Lays out small Cellar and Caskroom folders, scans them and checks the records and the omission
 * count. A formula is recorded for a version folder with a usable receipt, while a cask either
 * labels the bundle its link leads to or gets a record of its own. One flag ties the records
 * together: homebrewAssociationChecked is true only when nothing was left out, so a fault in one
 * Cellar shows on records from other roots too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "InventoryFixtures.h"

namespace quarvel {
namespace {

using testing::bundle;
using testing::named;

// Only a receipt that parses to a JSON object gives a record. An array, cut-off text or no file at
// all gives none and one omission.
TEST(HomebrewInventory, FormulaRecordsFollowTheirReceipts) {
  const struct {
    const char* receipt;  // nullptr: none
    bool recorded;
    // Set only from a JSON boolean. A missing key and the text "yes" both leave it empty, which
    // differs from false.
    std::optional<bool> asDependency;
    // The length of the array: [1,2,3] gives 3 and [] gives 0. An object in its place gives no
    // count at all.
    std::optional<std::int64_t> dependencies;
  } cases[] = {
      {R"({"installed_as_dependency":true,"runtime_dependencies":[1,2,3]})", true, true, 3},
      {R"({"runtime_dependencies":[]})", true, std::nullopt, 0},
      {R"({"installed_as_dependency":"yes","runtime_dependencies":{"a":1}})", true, std::nullopt,
       std::nullopt},
      {R"([1,2])", false, std::nullopt, std::nullopt},
      {R"({"installed_as_dependency":)", false, std::nullopt, std::nullopt},
      {nullptr, false, std::nullopt, std::nullopt},
  };
  for (const auto& item : cases) {
    testing::TemporaryFolder tree;
    const std::string cellar = tree.folder("Cellar");
    // The version folder exists in every row, so the row without a receipt tests a missing file
    // and not a missing formula.
    tree.folder("Cellar/jq/1.7");
    if (item.receipt) tree.file("Cellar/jq/1.7/INSTALL_RECEIPT.json", item.receipt);
    auto options = testing::noRoots();
    options.cellarRoots = {cellar};
    const auto result = testing::scan(options);
    const std::string label = item.receipt ? item.receipt : "no receipt";
    ASSERT_EQ(result.applications.size(), item.recorded ? 1u : 0u) << label;
    // The omission count and the record go together: each version folder gives one or the other.
    EXPECT_EQ(result.omissions, item.recorded ? 0 : 1) << label;
    if (!item.recorded) continue;
    const auto& record = result.applications[0];
    // The receipts hold neither a name nor a version, so jq and 1.7 can only come from the two
    // folder names in this path.
    EXPECT_EQ(record.path(), cellar + "/jq/1.7");
    EXPECT_EQ(record.name, "jq");
    EXPECT_EQ(record.version, "1.7");
    EXPECT_EQ(record.brewToken, "jq");
    EXPECT_EQ(record.origin, "Homebrew");
    EXPECT_EQ(record.installedAsDependency, item.asDependency) << label;
    EXPECT_EQ(record.dependencyCount, item.dependencies) << label;
    EXPECT_TRUE(record.homebrewAssociationChecked);
  }
}

// One missing receipt costs every record its association check.
TEST(HomebrewInventory, AnOmissionLeavesNoRecordChecked) {
  testing::TemporaryFolder tree;
  bundle(tree, "Applications/Tool.app", {});
  tree.file("Cellar/jq/1.7/INSTALL_RECEIPT.json", "{}");
  // Creates version 1.6 without a receipt. This is the single omission; version 1.7 beside it is
  // still recorded.
  tree.file("Cellar/jq/1.6/other.txt", "");
  tree.file("Other/jq/1.7/INSTALL_RECEIPT.json", "{}");
  auto options = testing::noRoots();
  options.appRoots = {tree / "Applications"};
  options.cellarRoots = {tree / "Cellar", tree / "Other"};
  const auto result = testing::scan(options);
  EXPECT_EQ(result.omissions, 1);
  // The same formula in two Cellars: two records.
  EXPECT_EQ(testing::paths(result),
            (std::vector<std::string>{tree / "Cellar/jq/1.7", tree / "Other/jq/1.7",
                                      tree / "Applications/Tool.app"}));
  // Tool.app and the formula in the second Cellar had no fault of their own, yet they lose the
  // flag as well.
  for (const auto& record : result.applications) EXPECT_FALSE(record.homebrewAssociationChecked);
}

// A cask whose version folder links to an inventoried bundle labels that
// bundle; a cask whose bundle was not found is a record of its own.
TEST(HomebrewInventory, CaskLinksLabelBundlesOrBecomeCaskRecords) {
  testing::TemporaryFolder tree;
  const std::string apps = tree.folder("Applications");
  bundle(tree, "Applications/Absolute.app", {{"CFBundleIdentifier", "com.example.absolute"}});
  bundle(tree, "Applications/Relative.app", {});
  bundle(tree, "Applications/Unlinked.app", {});
  const std::string caskroom = tree.folder("Caskroom");
  // An absolute link target, compared with the inventoried bundle's path as it stands. The cask
  // token is the folder directly below the Caskroom, here absolute.
  tree.link(apps + "/Absolute.app", "Caskroom/absolute/1.0/Absolute.app");
  // Relative to the version folder: Caskroom/relative/2.0/../../../Applications.
  tree.link("../../../Applications/Relative.app", "Caskroom/relative/2.0/Relative.APP");
  // One step up too few: from Caskroom/wrong/1.0 this leads to Caskroom/Applications/Unlinked.app,
  // which does not exist. The bundle of that name must stay unlabelled, so a match by file name
  // alone would fail here, and wrong becomes a cask record.
  tree.link("../../Applications/Unlinked.app", "Caskroom/wrong/1.0/Unlinked.app");
  // A real folder instead of a link says nothing about an inventoried bundle, so copied gets its
  // own record.
  tree.folder("Caskroom/copied/1.0/Copied.app");
  // A token without any version folder is still recorded.
  tree.folder("Caskroom/empty");
  tree.link(tree / "Caskroom/empty", "Caskroom/linked-token");
  const std::string other = tree.folder("Other");
  // The same token in a second Caskroom must give a second record, as the path tells them apart.
  tree.folder("Other/empty");

  auto options = testing::noRoots();
  options.appRoots = {apps};
  options.caskRoots = {caskroom, other};
  const auto result = testing::scan(options);

  EXPECT_EQ(named(result, "Absolute").origin, "Homebrew cask");
  EXPECT_EQ(named(result, "Absolute").brewToken, "absolute");
  EXPECT_EQ(named(result, "Relative").origin, "Homebrew cask");
  EXPECT_EQ(named(result, "Relative").brewToken, "relative");
  EXPECT_EQ(named(result, "Unlinked").origin, "Unknown");
  EXPECT_EQ(named(result, "Unlinked").brewToken, std::nullopt);
  std::vector<std::string> casks;
  for (const auto& record : result.applications) {
    // Casks that labelled a bundle must not appear here as well: absolute and relative are missing
    // from the expected list.
    if (record.kind != ApplicationKind::cask) continue;
    casks.push_back(record.path());
    EXPECT_EQ(record.origin, "Homebrew cask metadata");
    EXPECT_EQ(record.brewToken, record.name);
    // No version is reported, even where a folder such as wrong/1.0 exists.
    EXPECT_EQ(record.version, std::nullopt);
  }
  // The token folder that is a link is left out and counted.
  EXPECT_EQ(casks, (std::vector<std::string>{caskroom + "/copied", caskroom + "/empty",
                                             other + "/empty", caskroom + "/wrong"}));
  EXPECT_EQ(result.omissions, 1);
}

}  // namespace
}  // namespace quarvel
