/*
 * Checks how rows picked from one folder become a review plan, and how selecting or clearing the
 * shown names changes a set of names. A fixture test puts files under a temporary Documents
 * folder, records their identities as rows, may alter the disk, then calls review, which passes
 * the fixture's scope and root identity along. A malformed selection or an unacceptable root fails
 * the call as a whole, while trouble with one entry goes to the plan's blocked list and leaves the
 * others as items. Rows for replaced entries must be built before the disk changes, since their
 * identity is what reveals the replacement.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "QuarvelTrash/TrashDemoEngine.h"
#include "QuarvelTrash/TrashSelection.h"
#include "Support/TemporaryFolder.h"
#include "TrashFixtures.h"
#include "TrashTestPrinting.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;
using Reason = TrashReviewFailure::Reason;

// lstat does not follow a final symbolic link, so a link yields its own identity. A missing path
// throws instead of handing a test an identity made of zeros.
FileIdentity identityOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("lstat failed: " + path);
  return FileIdentity::of(status);
}

// A personal scope on the Documents folder of a home of the test's own, and
// rows as an exploration of it lists them.
class TrashReviewSelectionTest : public ::testing::Test {
 protected:
  // The 0700 mode matters, since the same scope is refused once the folder is 0777. The root
  // identity is taken here, so a folder put at this path later will not match it.
  TrashReviewSelectionTest() {
    home.folder("Documents", 0700);
    scope = *TrashDemoScope::selection(documents(), {.directCleanupEnabled = true}, context);
    rootIdentity = identityOf(documents());
  }

  std::string documents() const { return home.path().native() + "/Documents"; }

  // Reads the identity when called, so the entry must exist by then, and a row kept in a variable
  // goes on describing the old entry after a replacement.
  FolderSize folderRow(const std::string& name) const {
    return {name, 0, identityOf(documents() + "/" + name)};
  }
  ImmediateFile fileRow(const std::string& name) const {
    return {name, 0, identityOf(documents() + "/" + name)};
  }

  std::expected<TrashReviewPlan, TrashSafetyError> review(
      const std::vector<FolderSize>& folders, const std::vector<ImmediateFile>& files,
      const TrashAdvancedOptions& options = {}) const {
    return TrashDemoEngine::reviewSelection(scope, rootIdentity, folders, files, options);
  }

  // Declared before context, whose initializer reads home.path(): members are initialized in
  // declaration order.
  TemporaryFolder home;
  LocationContext context = testing::contextFor(home.path());
  TrashDemoScope scope;
  FileIdentity rootIdentity;
};

TEST_F(TrashReviewSelectionTest, TwoFoldersAndAFileGiveReadyItemsAndOneBlockedFolder) {
  home.file("Documents/Fotos/a.jpg", "jpeg");
  home.file("Documents/Proyecto/.secret", "x");
  home.file("Documents/informe.pdf", "pdf!");
  const auto plan = review({folderRow("Fotos"), folderRow("Proyecto")}, {fileRow("informe.pdf")});
  ASSERT_TRUE(plan.has_value()) << ::testing::PrintToString(plan.error());
  ASSERT_EQ(plan->items.size(), 2u);
  EXPECT_EQ(plan->items[0].name, "Fotos");
  EXPECT_TRUE(plan->items[0].isDirectory);
  EXPECT_EQ(plan->items[1].name, "informe.pdf");
  EXPECT_FALSE(plan->items[1].isDirectory);
  // One hidden file blocks its whole picked folder. The failure gives that folder and then the
  // path inside it.
  EXPECT_EQ(plan->blocked,
            (std::vector<TrashReviewFailure>{{Reason::hidden, "Proyecto", ".secret"}}));
  EXPECT_EQ(plan->rootIdentity, rootIdentity);
  EXPECT_EQ(plan->scope.root, documents());
  EXPECT_EQ(plan->exceptionalItemCount(), 0);

  const auto another = review({folderRow("Fotos")}, {});
  ASSERT_TRUE(another.has_value());
  EXPECT_NE(another->id, plan->id);
}

TEST_F(TrashReviewSelectionTest, MalformedSelectionsFailAsAWhole) {
  home.folder("Documents/a");
  const FolderSize a = folderRow("a");
  // Copies the row of an existing folder and changes only its name, so the name alone can cause
  // the failure.
  const auto named = [&](std::string name) {
    FolderSize row = a;
    row.path = std::move(name);
    return row;
  };
  std::vector<FolderSize> many;
  // Makes f0 to f220, one more than the 220 accepted at the end of this test.
  for (int index = 0; index < 221; ++index) many.push_back(named('f' + std::to_string(index)));
  struct SelectionCase {
    const char* name;
    std::vector<FolderSize> folders;
    std::vector<ImmediateFile> files;
  };
  // The explicit length 3 keeps the NUL byte, where a plain literal would stop after the a. The
  // byte 0xE9 opens a multi-byte UTF-8 sequence that never continues.
  const SelectionCase cases[] = {
      {"nothing picked", {}, {}},
      {"221 entries", many, {}},
      {"a name twice", {a, a}, {}},
      {"a folder and a file of one name", {a}, {{"a", 0, a.identity.value()}}},
      {"a nested row", {a, named("a/b")}, {}},
      {"an empty name", {named("")}, {}},
      {"a dot", {named(".")}, {}},
      {"two dots", {named("..")}, {}},
      {"a NUL byte", {named(std::string("a\0b", 3))}, {}},
      {"a name that is not UTF-8", {a}, {{"caf\xe9", 0, a.identity.value()}}},
  };
  for (const SelectionCase& item : cases) {
    const auto plan = review(item.folders, item.files);
    ASSERT_FALSE(plan.has_value()) << item.name;
    EXPECT_EQ(plan.error(), TrashSafetyError::scope) << item.name;
  }
  // f0 to f219 pass as a selection although none is on disk: missing entries are blocked one by
  // one and do not fail the plan.
  std::vector<FolderSize> most(many.begin(), many.begin() + 220);
  const auto plan = review(most, {});
  ASSERT_TRUE(plan.has_value()) << "220 entries";
  EXPECT_EQ(plan->blocked.size(), 220u) << "none of them exists";
}

TEST_F(TrashReviewSelectionTest, AReplacedRootOrAScopeThatNoLongerHoldsFails) {
  home.folder("Documents/a");
  const FolderSize a = folderRow("a");
  // The old folder lives on under another name and keeps its inode, so the new Documents must get
  // a different one.
  std::filesystem::rename(documents(), home / "Old");
  home.folder("Documents/a", 0700);
  ::chmod(documents().c_str(), 0700);
  const auto replaced = review({a}, {});
  ASSERT_FALSE(replaced.has_value());
  EXPECT_EQ(replaced.error(), TrashSafetyError::scope);

  // Taking the new root's identity makes the review succeed, which shows that the mismatch alone
  // caused the failure above. After that only the mode changes.
  rootIdentity = identityOf(documents());
  EXPECT_TRUE(review({folderRow("a")}, {}).has_value());
  ::chmod(documents().c_str(), 0777);
  const auto open = review({folderRow("a")}, {});
  ASSERT_FALSE(open.has_value());
  EXPECT_EQ(open.error(), TrashSafetyError::scope);
}

TEST_F(TrashReviewSelectionTest, EntriesNoLongerTheOnesListedAreBlockedAndTheRestReviewed) {
  home.file("Documents/a/x", "1");
  home.file("Documents/b/x", "2");
  home.file("Documents/f.txt", "old");
  home.file("Documents/g.txt", "gone");
  const ImmediateFile listedFile = fileRow("f.txt");
  const ImmediateFile goneFile = fileRow("g.txt");
  // A row without an identity cannot be matched to what is on disk, so b is reported as changed
  // though nobody touched it.
  FolderSize unidentified = folderRow("b");
  unidentified.identity.reset();
  // Made before the old one goes, so that it cannot take the old inode.
  home.file("Documents/f.new", "new");
  std::filesystem::rename(home / "Documents/f.new", home / "Documents/f.txt");
  std::filesystem::remove(home / "Documents/g.txt");

  const auto plan = review({folderRow("a"), unidentified}, {listedFile, goneFile});
  ASSERT_TRUE(plan.has_value());
  ASSERT_EQ(plan->items.size(), 1u);
  EXPECT_EQ(plan->items[0].name, "a");
  // Folders come before files, each in the order picked. The path is empty because the picked
  // entry itself is at fault, not something inside it.
  EXPECT_EQ(plan->blocked, (std::vector<TrashReviewFailure>{
                               {Reason::changed, "b", std::nullopt},
                               {Reason::changed, "f.txt", std::nullopt},
                               {Reason::unreadable, "g.txt", std::nullopt},
                           }));
}

TEST_F(TrashReviewSelectionTest, ThePlanKeepsItsOptionsAndCountsExceptionalItems) {
  home.file("Documents/app/.git/HEAD", "ref");
  home.file("Documents/notes/a.txt", "x");
  const TrashAdvancedOptions options{.includeProjectItems = true, .allowOwnedSharedWrite = false};
  const auto plan = review({folderRow("app"), folderRow("notes")}, {}, options);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->options, options);
  ASSERT_EQ(plan->items.size(), 2u);
  // The .git folder counts as one entry, even with HEAD inside it. Only app carries an exception,
  // so one of the two items is exceptional.
  EXPECT_EQ(plan->items[0].exceptions.projectEntries, 1);
  EXPECT_EQ(plan->exceptionalItemCount(), 1);
}

TEST(TrashSelectionTest, SelectAllShownChangesOnlyTheShownNames) {
  using Names = std::set<std::string>;
  struct UpdateCase {
    const char* name;
    Names selected;
    Names shown;
    bool select;
    Names expected;
  };
  // Selecting is a union and clearing a difference. In the third case {a, b, x} without {a, b, c}
  // leaves {x}: x stays because it is not shown, and c was never selected.
  const UpdateCase cases[] = {
      {"select joins", {"a", "x"}, {"a", "b"}, true, {"a", "b", "x"}},
      {"nothing shown keeps the selection", {"a"}, {}, true, {"a"}},
      {"clear removes only the shown", {"a", "b", "x"}, {"a", "b", "c"}, false, {"x"}},
      {"clear of nothing shown", {"a"}, {}, false, {"a"}},
  };
  for (const UpdateCase& item : cases) {
    EXPECT_EQ(TrashSelection::updating(item.selected, item.shown, item.select), item.expected)
        << item.name;
  }
}

}  // namespace
}  // namespace quarvel
