/*
 * Checks how installed applications are sorted into families and how the members of one family are
 * compared by version. Small builders make records in memory, so nothing is read from disk. The
 * first test feeds a flat list to the grouping and checks membership, order, ids and names. The
 * second hands ready-made families to the comparison, skipping the grouping, and the third covers
 * the version parsing and ordering on their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuarvelApplications/ApplicationGrouping.h"

namespace quarvel {
namespace {

using Comparison = ApplicationComparison;

// Metadata is marked readable here, so a case about an unreadable bundle has to clear the flag
// afterwards. A bundle identifier or version left out stays an empty optional, which is different
// from an empty string.
InstalledApplication app(const std::string& path, const std::string& name,
                         std::optional<std::string> bundleID = {},
                         std::optional<std::string> version = {},
                         ApplicationKind kind = ApplicationKind::mac,
                         const std::string& origin = "Unknown") {
  InstalledApplication record(path, name, kind, origin);
  record.bundleID = std::move(bundleID);
  record.version = std::move(version);
  record.metadataReadable = true;
  return record;
}

// Name and token are fixed, so records built here differ in path and version alone.
InstalledApplication formula(const std::string& path, const std::string& version) {
  InstalledApplication record(path, "wget", ApplicationKind::formula, "Homebrew");
  record.version = version;
  record.brewToken = "wget";
  record.metadataReadable = true;
  return record;
}

// Keeps the order of the groups and of the members inside each, so comparing the result checks
// both orders as well as the membership.
std::vector<std::vector<std::string>> memberPaths(const std::vector<ApplicationGroup>& groups) {
  std::vector<std::vector<std::string>> result;
  for (const auto& group : groups) {
    result.emplace_back();
    for (const auto& member : group.installations) result.back().push_back(member.path());
  }
  return result;
}

TEST(ApplicationGrouping, FamiliesJoinByNameBundleAndToken) {
  // The name "Cask App" and the cask's "cask-app" differ by more than case, so the shared token is
  // the one thing that could join this bundle to the casks below.
  InstalledApplication caskBundle = app("/c/Cask.app", "Cask App");
  caskBundle.brewToken = "cask-app";
  InstalledApplication cask("/Caskroom/cask-app", "cask-app", ApplicationKind::cask,
                            "Homebrew cask metadata");
  cask.brewToken = "cask-app";
  InstalledApplication sameTokenCask("/Caskroom2/cask-app", "cask-app", ApplicationKind::cask,
                                     "Homebrew cask metadata");
  sameTokenCask.brewToken = "cask-app";
  // The input order matters: groups are expected in the order their first member appears here, and
  // members keep their input order too. That is why /z/Visual  Studio.app comes before /a/visual
  // studio.app, although its path sorts later. The same pair shows that case, outer spaces and
  // repeated inner spaces do not separate names, while an accent does.
  const std::vector<InstalledApplication> records = {
      app("/z/Visual  Studio.app", "Visual  Studio"),
      app("/a/visual studio.app", " visual studio "),
      app("/a/Cafe.app", "Cafe"),
      app("/b/Café.app", "Café"),
      // A and C share a name, B shares A's identifier: one family.
      app("/y/A.app", "Tool", "com.example.tool"),
      app("/x/B.app", "Other name", "com.example.tool"),
      app("/w/C.app", "tool"),
      caskBundle,
      cask,
      sameTokenCask,
      formula("/Cellar/wget/1.9", "1.9"),
      app("/u/wget.app", "wget"),
  };
  const auto groups = ApplicationGrouping::groups(records);
  EXPECT_EQ(memberPaths(groups),
            (std::vector<std::vector<std::string>>{
                {"/z/Visual  Studio.app", "/a/visual studio.app"},
                {"/a/Cafe.app"},
                {"/b/Café.app"},
                {"/y/A.app", "/x/B.app", "/w/C.app"},
                // A bundle linked to a cask and the cask: tokens of different kinds.
                {"/c/Cask.app"},
                {"/Caskroom/cask-app", "/Caskroom2/cask-app"},
                // A formula and an app of the same name are one family by name.
                {"/Cellar/wget/1.9", "/u/wget.app"}}));
  // The expected id is the smallest path in the family, not the first member's: among /y/A.app,
  // /x/B.app and /w/C.app it is /w/C.app. The name does come from the first member, so that family
  // is called "Tool" and not "tool".
  EXPECT_EQ(groups[0].id, "/a/visual studio.app");
  EXPECT_EQ(groups[3].id, "/w/C.app");
  EXPECT_EQ(groups[3].name, "Tool");
  EXPECT_EQ(groups[6].name, "wget");
  EXPECT_EQ(groups[6].installations[1].kind, ApplicationKind::mac);
}

TEST(ApplicationGrouping, ComparisonsWithinAFamily) {
  // Identifier and version match the /a/X.app it is paired with, so the unreadable metadata alone
  // accounts for the differentVariant result on both sides.
  InstalledApplication unreadable = app("/b/X.app", "X", "com.example.x", "2.0");
  unreadable.metadataReadable = false;
  InstalledApplication linked = app("/b/Y.app", "Y", "com.example.y", "1.0");
  linked.brewToken = "y";
  // Each expected entry belongs to the family member at the same position. With 2.0 beside 2.1,
  // the first gets possibleOlder carrying the newer version and its path, while the newer one gets
  // insufficientEvidence, since no result says "newer". 2.1 beside 2.1.0 is not reported as
  // sameVersion, although the two tie in numeric order.
  const struct {
    std::vector<InstalledApplication> family;
    std::vector<Comparison> expected;
  } cases[] = {
      {{app("/a/Solo.app", "Solo", "com.example.solo", "1.0")},
       {Comparison::insufficientEvidence()}},
      {{app("/a/X.app", "X", "com.example.x", "2.0"), app("/b/X.app", "X", "com.example.x", "2.1")},
       {Comparison::possibleOlder("2.1", "/b/X.app"), Comparison::insufficientEvidence()}},
      {{app("/a/X.app", "X", "com.example.x", "2.1"), app("/b/X.app", "X", "com.example.x", "2.1")},
       {Comparison::sameVersion("/b/X.app"), Comparison::sameVersion("/a/X.app")}},
      {{app("/a/X.app", "X", "com.example.x", "2.1"),
        app("/b/X.app", "X", "com.example.x", "2.1.0")},
       {Comparison::insufficientEvidence(), Comparison::insufficientEvidence()}},
      {{app("/a/X.app", "X", "com.example.x", "2.0", ApplicationKind::mac, "App Store receipt"),
        app("/b/X.app", "X", "com.example.x", "2.0")},
       {Comparison::differentVariant(), Comparison::differentVariant()}},
      {{app("/a/X.app", "X", "com.example.x", "2.0"), unreadable},
       {Comparison::differentVariant(), Comparison::differentVariant()}},
      // The same identifier, one bundle installed by a cask.
      {{app("/a/Y.app", "Y", "com.example.y", "1.0"), linked},
       {Comparison::differentVariant(), Comparison::differentVariant()}},
      {{formula("/C/wget/1.9", "1.9"), formula("/C/wget/1.10", "1.10")},
       {Comparison::possibleOlder("1.10", "/C/wget/1.10"), Comparison::insufficientEvidence()}},
      // The highest of several newer versions, the first of equal ones.
      {{formula("/C/wget/1.0", "1.0"), formula("/C/wget/1.2", "1.2"), formula("/C/wget/1.3", "1.3"),
        formula("/D/wget/1.3", "01.3")},
       {Comparison::possibleOlder("1.3", "/C/wget/1.3"),
        Comparison::possibleOlder("1.3", "/C/wget/1.3"), Comparison::insufficientEvidence(),
        Comparison::insufficientEvidence()}},
      {{formula("/C/wget/1.0", "1.0"), formula("/C/wget/x", "1.0-beta")},
       {Comparison::insufficientEvidence(), Comparison::insufficientEvidence()}},
      {{app("/a/W.app", "W", "com.web.w", "1.0", ApplicationKind::web, "Chrome web app"),
        app("/b/W.app", "W", "com.web.w", "1.0", ApplicationKind::web, "Chrome web app")},
       {Comparison::differentVariant(), Comparison::differentVariant()}},
      // A member without a version is neither newer nor the same.
      {{app("/a/X.app", "X", "com.example.x"), app("/b/X.app", "X", "com.example.x", "1.0")},
       {Comparison::insufficientEvidence(), Comparison::insufficientEvidence()}},
  };
  for (const auto& item : cases) {
    const auto comparisons = ApplicationGrouping::comparisons(item.family);
    // The results are looked up by record id, so two records of a family sharing an id would leave
    // fewer entries than members. A wrong size ends the test here, before the lookups below.
    ASSERT_EQ(comparisons.size(), item.family.size());
    for (std::size_t index = 0; index < item.family.size(); ++index) {
      const auto& record = item.family[index];
      EXPECT_EQ(comparisons.at(record.id()), item.expected[index])
          << record.path() << " " << record.version.value_or("-") << " got "
          << toString(comparisons.at(record.id()).kind);
      // Asking for one record must give the same answer as the result for the whole family.
      EXPECT_EQ(ApplicationGrouping::comparison(record, item.family), item.expected[index]);
    }
  }
}

TEST(ApplicationGrouping, NumericVersionsAndTheirOrder) {
  using Pieces = std::vector<std::string>;
  // Pieces stay text because 80 digits, the longest accepted here, fit no built-in integer.
  // Leading zeros are dropped but one digit remains, so "000" becomes "0". Eight pieces pass and
  // nine do not; a 1 followed by 80 zeros has 81 digits and is refused.
  const struct {
    std::string text;
    std::optional<Pieces> pieces;
  } versions[] = {
      {"1.2", Pieces{"1", "2"}},
      {"01.002.0", Pieces{"1", "2", "0"}},
      {"000", Pieces{"0"}},
      {"1.2.3.4.5.6.7.8", Pieces{"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"1.2.3.4.5.6.7.8.9", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2.", std::nullopt},
      {"1.2a", std::nullopt},
      {"", std::nullopt},
      {"1" + std::string(80, '0'), std::nullopt},
      {std::string(80, '1'), Pieces{std::string(80, '1')}},
  };
  for (const auto& item : versions) {
    EXPECT_EQ(ApplicationGrouping::numericVersion(item.text), item.pieces) << item.text;
  }
  // Pieces compare as numbers, so 1.9 comes before 1.10 although text order would reverse them. A
  // missing piece counts as zero, which makes 1.2 and 1.2.0 equal.
  const struct {
    const char* x;
    const char* y;
    int order;
  } orders[] = {
      {"1.9", "1.10", -1}, {"1.10", "1.9", 1}, {"1.2", "1.2.0", 0},
      {"01.2", "1.2", 0},  {"2", "10", -1},    {"1.2.1", "1.2", 1},
  };
  for (const auto& item : orders) {
    // Both optionals are dereferenced unchecked, so each text in the table above must be a version
    // that parses.
    const int order = ApplicationGrouping::order(*ApplicationGrouping::numericVersion(item.x),
                                                 *ApplicationGrouping::numericVersion(item.y));
    // Reduces the result to -1, 0 or 1, so the test relies on the sign and not on the size of the
    // returned number.
    EXPECT_EQ((order > 0) - (order < 0), item.order) << item.x << " " << item.y;
  }
}

}  // namespace
}  // namespace quarvel
