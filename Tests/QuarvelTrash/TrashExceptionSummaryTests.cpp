/*
 * Checks how a tree of stamps, keyed by path relative to the picked item, is reduced to counts and
 * example paths for the exceptions the options accept. The trees are written by hand, so no file
 * system is involved. One table covers what counts as which kind, and a larger tree covers the
 * limit on examples.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>

#include "QuarvelTrash/TrashExceptionSummary.h"

namespace quarvel {
namespace {

using Kind = TrashExceptionExample::Kind;
using Tree = std::map<std::string, TrashTreeStamp>;

// Sets just the mode and link target and leaves the other fields at their defaults. Sixteen bits
// hold both the file type and the permission bits.
TrashTreeStamp stamp(mode_t mode, std::optional<std::string> target = std::nullopt) {
  TrashTreeStamp result;
  result.mode = static_cast<std::uint16_t>(mode);
  result.symbolicLinkTarget = std::move(target);
  return result;
}

// Leaves shared write off, so that the same kind of tree can be compared with and without that
// exception.
const TrashAdvancedOptions projects{.includeProjectItems = true, .allowOwnedSharedWrite = false};
const TrashAdvancedOptions both{.includeProjectItems = true, .allowOwnedSharedWrite = true};

struct SummaryCase {
  const char* name;
  // The empty key stands for the picked item itself.
  Tree tree;
  TrashAdvancedOptions options;
  std::int64_t projectEntries;
  std::int64_t symbolicLinks;
  std::int64_t sharedWriteEntries;
  std::vector<TrashExceptionExample> examples;
};

// One entry can count twice: .git with mode 0775 adds one to projectEntries and one to
// sharedWriteEntries, and gives two examples with project metadata first. A link counts just as a
// link, because Linux reports mode 0777 for links anyway. The top-level .bin has no node_modules
// above it, so that tree gives 2 and not 3.
TEST(TrashExceptionSummaryTest, CountsAndExamplesFollowTheAcceptedExceptions) {
  const SummaryCase cases[] = {
      {"no exceptions",
       {{"", stamp(S_IFDIR | 0700)}, {"a.txt", stamp(S_IFREG | 0600)}},
       both,
       0,
       0,
       0,
       {}},
      {"writable entries are not counted without the exception",
       {{"", stamp(S_IFDIR | 0775)}, {"a.txt", stamp(S_IFREG | 0666)}},
       projects,
       0,
       0,
       0,
       {}},
      {"a writable picked folder is named, not the empty key",
       {{"", stamp(S_IFDIR | 0770)}},
       both,
       0,
       0,
       1,
       {{"Fotos", Kind::sharedWrite}}},
      {"a writable .git counts as project metadata, then as shared write",
       {{"", stamp(S_IFDIR | 0700)}, {".git", stamp(S_IFDIR | 0775)}},
       both,
       1,
       0,
       1,
       {{".git", Kind::projectMetadata}, {".git", Kind::sharedWrite}}},
      {"a link with group write counts as a link only",
       {{"", stamp(S_IFDIR | 0700)}, {"l", stamp(S_IFLNK | 0777, "target")}},
       both,
       0,
       1,
       0,
       {{"l", Kind::symbolicLink}}},
      {"node_modules names count only below a node_modules folder",
       {{"", stamp(S_IFDIR | 0700)},
        {".bin", stamp(S_IFDIR | 0700)},
        {"web/node_modules/.bin", stamp(S_IFDIR | 0700)},
        {"web/node_modules/x/.package-lock.json", stamp(S_IFREG | 0600)}},
       projects,
       2,
       0,
       0,
       {{"web/node_modules/.bin", Kind::projectMetadata},
        {"web/node_modules/x/.package-lock.json", Kind::projectMetadata}}},
      {"project names are not counted without the exception",
       {{"", stamp(S_IFDIR | 0700)}, {".git", stamp(S_IFDIR | 0700)}},
       {},
       0,
       0,
       0,
       {}},
      {"a file item is never project metadata", {{"", stamp(S_IFREG | 0600)}}, both, 0, 0, 0, {}},
  };
  for (const SummaryCase& item : cases) {
    const auto summary = TrashExceptionSummary::build("Fotos", item.tree, item.options);
    EXPECT_EQ(summary.projectEntries, item.projectEntries) << item.name;
    EXPECT_EQ(summary.symbolicLinks, item.symbolicLinks) << item.name;
    EXPECT_EQ(summary.sharedWriteEntries, item.sharedWriteEntries) << item.name;
    EXPECT_EQ(summary.examples, item.examples) << item.name;
    // Ties empty() to the three counts: the writable .git case sums to 1 + 0 + 1 = 2, so its
    // summary must not be empty.
    EXPECT_EQ(summary.empty(),
              item.projectEntries + item.symbolicLinks + item.sharedWriteEntries == 0)
        << item.name;
  }
}

// The limit applies to the examples and not to the count. Each project adds .git and .git/HEAD,
// yet the total is 20 and not 40, since a file inside .git is not counted again.
TEST(TrashExceptionSummaryTest, TwentyProjectsGiveTheTwelveSmallestKeysAsExamples) {
  Tree tree{{"", stamp(S_IFDIR | 0700)}};
  std::vector<std::string> keys;
  // Inserted largest first, so only the path order can pick the twelve.
  for (int index = 20; index >= 1; --index) {
    char key[32];
    // The zero padding makes text order match number order; without it "p10" would sort before
    // "p2".
    std::snprintf(key, sizeof key, "p%02d/.git", index);
    tree.emplace(key, stamp(S_IFDIR | 0700));
    tree.emplace(std::string(key) + "/HEAD", stamp(S_IFREG | 0600));
  }
  const auto summary = TrashExceptionSummary::build("Work", tree, projects);
  EXPECT_EQ(summary.projectEntries, 20);
  // An ASSERT, because the loop below indexes elements 0 to 11.
  ASSERT_EQ(summary.examples.size(), 12u);
  for (int index = 1; index <= 12; ++index) {
    char key[32];
    std::snprintf(key, sizeof key, "p%02d/.git", index);
    // p01 is expected at index 0 and p12 at index 11; p13 to p20 appear in the count alone.
    EXPECT_EQ(summary.examples[index - 1], (TrashExceptionExample{key, Kind::projectMetadata}));
  }
}

}  // namespace
}  // namespace quarvel
