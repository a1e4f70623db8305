/*
 * Runs the capture that moves a reviewed entry out of its root into a private staging folder,
 * writes a receipt beside it and hands the staged path to a mover. The first test drives it
 * through PersonalTrashTransaction with movers that succeed, copy, refuse or fail halfway, then
 * compares the outcome with what is left on disk. Later tests call ScopedTrashCapture directly or
 * watch it through a step hook, because the staging folder is gone again after a confirmed move.
 * The last two check its helpers alone: the comparison of a reviewed tree with the staged one, and
 * the path read back from an open descriptor. Temporary folders stand in for both the personal
 * folder and the Trash.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelTrash/PersonalTrashTransaction.h"
#include "QuarvelTrash/ScopedTrashCapture.h"
#include "QuarvelTrash/TrashSafetyError.h"
#include "Support/TemporaryFolder.h"
#include "TrashMoveFixtures.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::PersonalFolder;
using testing::TemporaryFolder;
using Contents = std::map<std::string, std::string>;
using Result = std::expected<void, TrashCaptureError>;

// What a capture left of the entry.
enum class Left {
  gone,                // handed over: neither in the root nor in a staging folder
  inPlace,             // under its name in the root, no staging folder
  strandedWithEntry,   // in the staging folder with its receipt, named by the outcome
  strandedReceiptOnly  // the staging folder holds only the receipt, named by the outcome
};

// Movers of the tests; `away` is a folder on the same file system.
using MoverFactory =
    std::function<ScopedTrashCapture::Mover(const PersonalFolder& folder, const std::string& away)>;

// Takes the staged entry for real: a rename into `away` under its own last name, then success. The
// rename needs `away` on the same file system as the staging folder; across two of them fs::rename
// throws.
MoverFactory movesAway() {
  return [](const PersonalFolder&, const std::string& away) {
    return [away](const std::string& path, const TrashTreeStamp&) -> Result {
      fs::rename(path, away + "/" + fs::path(path).filename().native());
      return {};
    };
  };
}

// Reports success but leaves the staged entry where it was. The capture has to look for itself
// whether the entry left: the case using this expects moved to be false and the entry back under
// its name.
MoverFactory copies() {
  return [](const PersonalFolder&, const std::string& away) {
    return [away](const std::string& path, const TrashTreeStamp&) -> Result {
      fs::copy(path, away + "/" + fs::path(path).filename().native(), fs::copy_options::recursive);
      return {};
    };
  };
}

// Refuses without touching the staged path. The parameter accepts a CacheCleanupError, a
// TrashSafetyError or a plain errno such as EXDEV, so one factory covers the three kinds of
// refusal.
MoverFactory fails(TrashCaptureError error) {
  return [error](const PersonalFolder&, const std::string&) {
    return [error](const std::string&, const TrashTreeStamp&) -> Result {
      return std::unexpected(error);
    };
  };
}

// Takes the entry and then reports an error, so there is nothing left to put back. It is the
// counterpart of `copies`: there the report claims too much, here too little.
MoverFactory removesThenFails(TrashCaptureError error) {
  return [error](const PersonalFolder&, const std::string& away) {
    return [error, away](const std::string& path, const TrashTreeStamp&) -> Result {
      fs::rename(path, away + "/" + fs::path(path).filename().native());
      return std::unexpected(error);
    };
  };
}

// Another entry takes the name in the root while the real one is staged: an
// empty folder, which a plain rename of the staged folder would replace.
MoverFactory nameTakenThenFails() {
  return [](const PersonalFolder& folder, const std::string&) {
    // Holds the folder by reference, so the mover must not outlive the PersonalFolder it was made
    // for. The test loop declares the folder before the mover, which keeps that order.
    return [&folder](const std::string& path, const TrashTreeStamp&) -> Result {
      // The staged path still ends in the entry's own name, so for .../Fotos this creates an empty
      // Documents/Fotos at the moment the real one is in staging.
      folder.home.folder("Documents/" + fs::path(path).filename().native());
      return std::unexpected(TrashSafetyError::changed);
    };
  };
}

// One row of the table. `meanwhile` changes the disk after the review, `beforeCapture` is the last
// check and may be empty, and the three last fields are what the outcome and the disk must show.
// `failure` is empty only in the row that moves.
struct CaptureCase {
  const char* name;
  std::function<void(PersonalFolder&)> meanwhile;  // between review and execution
  ScopedTrashCapture::Check beforeCapture;
  MoverFactory mover;
  bool moved;
  std::optional<CacheCleanupError> failure;
  Left left;
};

TEST(ScopedTrashCaptureTest, EachFailureLeavesTheEntryWholeInOnePlace) {
  const auto nothing = [](PersonalFolder&) {};
  // The rows also fix how errors are translated. A CacheCleanupError comes out as it went in, so
  // inUse stays inUse and permissions stays permissions; a TrashSafetyError or an errno such as
  // EXDEV comes out as changed.
  const CaptureCase cases[] = {
      {"a confirmed hand-over", nothing, {}, movesAway(), true, std::nullopt, Left::gone},
      {"the root replaced by another folder",
       [](PersonalFolder& f) {
         // Swaps the root for a new folder at the same path and moves both entries back by rename,
         // which keeps their inodes. What differs from the review is then the root's own identity,
         // not a missing entry.
         fs::rename(f.documents(), f.documents() + "-old");
         f.home.folder("Documents", 0700);
         fs::rename(f.documents() + "-old/Fotos", f.entry("Fotos"));
         fs::rename(f.documents() + "-old/otro.txt", f.entry("otro.txt"));
       },
       {},
       movesAway(),
       false,
       CacheCleanupError::changed,
       Left::inPlace},
      {"a file added inside the entry",
       [](PersonalFolder& f) { f.home.file("Documents/Fotos/new.jpg", "x"); },
       {},
       movesAway(),
       false,
       CacheCleanupError::changed,
       Left::inPlace},
      {"a byte appended to a file inside the entry",
       [](PersonalFolder& f) { f.home.file("Documents/Fotos/a.jpg", "jpeg!"); },
       {},
       movesAway(),
       false,
       CacheCleanupError::changed,
       Left::inPlace},
      {"the last check finds the cache in use", nothing,
       [] { return Result(std::unexpected(CacheCleanupError::inUse)); }, movesAway(), false,
       CacheCleanupError::inUse, Left::inPlace},
      {"the last check fails otherwise", nothing,
       [] { return Result(std::unexpected(TrashSafetyError::scope)); }, movesAway(), false,
       CacheCleanupError::changed, Left::inPlace},
      {"a mover that copies",
       nothing,
       {},
       copies(),
       false,
       CacheCleanupError::changed,
       Left::inPlace},
      {"a mover refusing with a clean-up error",
       nothing,
       {},
       fails(CacheCleanupError::permissions),
       false,
       CacheCleanupError::permissions,
       Left::inPlace},
      {"a mover refusing with a safety error",
       nothing,
       {},
       fails(TrashSafetyError::unsupported),
       false,
       CacheCleanupError::changed,
       Left::inPlace},
      {"a mover refusing with an errno",
       nothing,
       {},
       fails(EXDEV),
       false,
       CacheCleanupError::changed,
       Left::inPlace},
      {"a mover that fails after taking the entry",
       nothing,
       {},
       removesThenFails(CacheCleanupError::inUse),
       false,
       CacheCleanupError::inUse,
       Left::strandedReceiptOnly},
      {"a new entry under the name while it is staged",
       nothing,
       {},
       nameTakenThenFails(),
       false,
       CacheCleanupError::changed,
       Left::strandedWithEntry},
      // No record, no move: a journal folder that cannot be trusted stops it
      // before anything is created.
      {"a journal folder others may write",
       [](PersonalFolder& f) { f.home.folder(".local/share/Quarvel/Moves", 0777); },
       {},
       movesAway(),
       false,
       CacheCleanupError::journal,
       Left::inPlace},
      {"a journal folder that is a link",
       [](PersonalFolder& f) {
         // Both the parent and the link's target are made with mode 0700, so the link itself is
         // the reason left for refusing the journal.
         f.home.folder(".local/share/Quarvel", 0700);
         f.home.link(f.home.folder("elsewhere", 0700).native(), ".local/share/Quarvel/Moves");
       },
       {},
       movesAway(),
       false,
       CacheCleanupError::journal,
       Left::inPlace},
      {"a journal name that holds a file",
       [](PersonalFolder& f) { f.home.file(".local/share/Quarvel/Moves", "", 0600); },
       {},
       movesAway(),
       false,
       CacheCleanupError::journal,
       Left::inPlace},
  };
  // Each row gets its own folders, so a staging folder stranded by one row is not counted in the
  // next.
  for (const CaptureCase& item : cases) {
    SCOPED_TRACE(item.name);
    PersonalFolder folder;
    TemporaryFolder away;
    folder.home.file("Documents/Fotos/a.jpg", "jpeg");
    folder.home.file("Documents/Fotos/viaje/b.jpg", "more");
    // A neighbour that is not in the plan. It must read the same after every row, whatever
    // happened to Fotos.
    folder.home.file("Documents/otro.txt", "stays");
    // The review has to come before `meanwhile`: the plan then describes the older state, and the
    // capture is what must notice the difference.
    const TrashReviewPlan plan = folder.review({"Fotos"}, {});
    item.meanwhile(folder);
    // Taken after `meanwhile`, so an added new.jpg or a longer a.jpg counts as part of the entry.
    // A refused capture must keep those changes too, not bring back the reviewed state.
    const Contents before = testing::contentsOf(folder.entry("Fotos"));

    std::vector<std::string> handedOver;
    const ScopedTrashCapture::Mover mover = item.mover(folder, away.path());
    const TrashMoveOutcome outcome = PersonalTrashTransaction::execute(
        plan, plan.items[0], item.beforeCapture, "move-to-trash", std::nullopt,
        [&](const std::string& path, const TrashTreeStamp& stamp) {
          // Notes the path before the mover runs, because after a confirmed move no staging folder
          // is left to read the name from.
          handedOver.push_back(path);
          return mover(path, stamp);
        },
        folder.moves());

    EXPECT_EQ(outcome.name, "Fotos");
    EXPECT_EQ(outcome.moved, item.moved);
    EXPECT_EQ(outcome.cacheFailure, item.failure);
    EXPECT_EQ(testing::readWhole(folder.entry("otro.txt")), "stays");
    const auto staging = testing::stagingFoldersIn(folder.documents());
    switch (item.left) {
      case Left::gone:
        EXPECT_FALSE(testing::exists(folder.entry("Fotos")));
        EXPECT_EQ(testing::contentsOf(away / "Fotos"), before);
        EXPECT_EQ(outcome.recoveryURL, std::nullopt);
        EXPECT_TRUE(staging.empty());
        ASSERT_EQ(handedOver.size(), 1u);
        // The entry is handed over under its own name inside a hidden folder in the root. The
        // pattern asks for an upper-case version 4 UUID: the third group starts with 4 and the
        // fourth with 8, 9, A or B.
        EXPECT_TRUE(std::regex_match(
            handedOver[0], std::regex(folder.documents() +
                                      R"(/\.Quarvel-Trash-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-)"
                                      R"([89AB][0-9A-F]{3}-[0-9A-F]{12}/Fotos)")))
            << handedOver[0];
        break;
      // Covers two routes with the same end: the capture refused before calling the mover, or the
      // mover ran, failed and the entry was put back. In both, no staging folder may remain and no
      // recovery place is named.
      case Left::inPlace:
        EXPECT_EQ(testing::contentsOf(folder.entry("Fotos")), before);
        EXPECT_EQ(outcome.recoveryURL, std::nullopt);
        EXPECT_TRUE(staging.empty());
        break;
      case Left::strandedWithEntry:
        // Putting the entry back would overwrite the newcomer, so the staging folder stays, with
        // entry and receipt, and the outcome tells where it is.
        ASSERT_EQ(staging.size(), 1u);
        EXPECT_EQ(outcome.recoveryURL, staging[0]);
        EXPECT_EQ(testing::namesIn(staging[0]),
                  (std::vector<std::string>{"Fotos", "RECUPERACION.json"}));
        EXPECT_EQ(testing::contentsOf(staging[0] + "/Fotos"), before);
        EXPECT_EQ(testing::contentsOf(folder.entry("Fotos")), (Contents{{"", "dir"}}))
            << "the newer entry is never replaced";
        break;
      case Left::strandedReceiptOnly:
        // The entry has left staging but the mover reported an error, so the move is not
        // confirmed. The folder is kept for its receipt, which still tells what was there.
        ASSERT_EQ(staging.size(), 1u);
        EXPECT_EQ(outcome.recoveryURL, staging[0]);
        EXPECT_EQ(testing::namesIn(staging[0]), (std::vector<std::string>{"RECUPERACION.json"}));
        EXPECT_FALSE(testing::exists(folder.entry("Fotos")));
        break;
    }
  }
}

// Calls the capture with a reviewed item whose tree lacks the stamp of the item itself. The root
// and review callbacks return exactly what was passed in, so those comparisons hold and the
// refusal comes later, once the staging folder exists.
TEST(ScopedTrashCaptureTest, AReviewedTreeWithoutTheEntryItselfRemovesItsStagingFolder) {
  PersonalFolder folder;
  folder.home.file("Documents/nota.txt", "text");
  const TrashReviewPlan plan = folder.review({}, {"nota.txt"});
  TrashReviewItem item = plan.items[0];
  // The stamp is copied to another key before its own key is erased. In the other order at() would
  // throw.
  item.tree.emplace("elsewhere", item.tree.at(""));
  item.tree.erase("");
  std::vector<TrashMoveStep> steps;
  int moverCalls = 0;

  const TrashMoveOutcome outcome = ScopedTrashCapture::execute(
      folder.documents(), plan.rootIdentity, item,
      [&]() -> std::expected<FileIdentity, TrashCaptureError> { return plan.rootIdentity; },
      [&](const std::string&, const std::string&,
          bool) -> std::expected<TrashReviewItem, TrashCaptureError> { return item; },
      {}, {}, "move-to-trash", std::nullopt,
      [&](const std::string&, const TrashTreeStamp&) -> Result {
        ++moverCalls;
        return {};
      },
      MoveJournal(folder.moves(), MoveArea::trashReview),
      [&](TrashMoveStep step) { steps.push_back(step); });

  EXPECT_FALSE(outcome.moved);
  EXPECT_EQ(outcome.cacheFailure, CacheCleanupError::changed);
  EXPECT_EQ(outcome.recoveryURL, std::nullopt);
  // The record comes first and the staging folder second, and the run stops there: no receipt is
  // written and the entry is not moved. The checks below show both steps undone, with the journal
  // empty and only nota.txt in Documents.
  EXPECT_EQ(steps,
            (std::vector<TrashMoveStep>{TrashMoveStep::recorded, TrashMoveStep::stagingCreated}));
  EXPECT_TRUE(testing::namesIn(folder.moves()).empty());
  EXPECT_EQ(moverCalls, 0);
  EXPECT_EQ(testing::namesIn(folder.documents()), std::vector<std::string>{"nota.txt"});
}

// The receipt as a person finds it: exact bytes, mode 0600 in a folder of
// mode 0700 of the user.
TEST(ScopedTrashCaptureTest, TheReceiptIsWrittenPrivatelyWithItsExactBytes) {
  // `folderItem` chooses whether the entry is made and reviewed as a folder or a file;
  // `operation`, `backup` and `options` must reappear in the receipt.
  struct ReceiptCase {
    const char* name;
    bool folderItem;
    const char* operation;
    std::optional<std::string> backup;
    TrashAdvancedOptions options;
    const char* expected;  // ROOT, INODE and BACKUP stand for the test's own values
  };
  // The receipt is one line of JSON with its keys in alphabetical order, no spaces between them
  // and the inode as a string. The pieces of the literal are joined by the compiler, so the splits
  // add no bytes. A missing backup is written as an empty backupPath, not left out.
  const ReceiptCase cases[] = {
      {"a folder to the Trash",
       true,
       "move-to-trash",
       std::nullopt,
       {},
       R"({"backupPath":"","expectedInode":"INODE","instructions":"Do not delete this directory )"
       R"(if it contains your item. Recover using the file manager after checking the original )"
       R"(location, )"
       R"(the recorded backup if present and Trash for move-to-trash operations. No automatic )"
       R"(overwrite.","itemType":"directory","operation":"move-to-trash","originalName":)"
       R"("Fotos ñ","originalParent":"ROOT","ownedSharedWriteException":false,)"
       R"("projectItemsException":false,"version":1})"},
      {"a file deleted after a backup",
       false,
       "delete-with-backup",
       "/media/usb/Quarvel-Backup-1",
       {.includeProjectItems = true, .allowOwnedSharedWrite = true},
       R"({"backupPath":"BACKUP","expectedInode":"INODE","instructions":"Do not delete this )"
       R"(directory if it contains your item. Recover using the file manager after checking the )"
       R"(original )"
       R"(location, the recorded backup if present and Trash for move-to-trash operations. No )"
       R"(automatic overwrite.","itemType":"file","operation":"delete-with-backup",)"
       R"("originalName":"Fotos ñ","originalParent":"ROOT","ownedSharedWriteException":true,)"
       R"("projectItemsException":true,"version":1})"},
  };
  // The receipt writes each slash as \/, so /media/usb becomes \/media\/usb. The backslash passes
  // through regex_replace unchanged, as only $ is special in its replacement text.
  const auto escaped = [](std::string text) {
    return std::regex_replace(text, std::regex("/"), "\\/");
  };
  for (const ReceiptCase& item : cases) {
    SCOPED_TRACE(item.name);
    PersonalFolder folder;
    TemporaryFolder away;
    if (item.folderItem) {
      folder.home.file("Documents/Fotos ñ/a.jpg", "jpeg");
    } else {
      folder.home.file("Documents/Fotos ñ", "text");
    }
    const TrashReviewPlan plan = item.folderItem ? folder.review({"Fotos ñ"}, {}, item.options)
                                                 : folder.review({}, {"Fotos ñ"}, item.options);
    std::string expected = item.expected;
    expected = std::regex_replace(expected, std::regex("ROOT"), escaped(folder.documents()));
    // The inode must be read now, while the entry is still under its name. The matching is
    // case-sensitive, so INODE is replaced and the key expectedInode is not.
    expected =
        std::regex_replace(expected, std::regex("INODE"),
                           std::to_string(testing::identityOf(folder.entry("Fotos ñ")).inode));
    expected =
        std::regex_replace(expected, std::regex("BACKUP"), escaped(item.backup.value_or("")));

    // Filled by the hook. The text and the modes start with values that cannot match, so the test
    // fails if the receiptWritten step is never reported.
    std::string written;
    mode_t receiptMode = 0, stagingMode = 0;
    uid_t owner = 1;
    // The receipt can only be read during the move, since the staging folder is removed after a
    // confirmed hand-over. A failed ASSERT in here leaves just the hook; the test body goes on to
    // its own checks.
    const auto hook = [&](TrashMoveStep step) {
      if (step != TrashMoveStep::receiptWritten) return;
      const auto staging = testing::stagingFoldersIn(folder.documents());
      ASSERT_EQ(staging.size(), 1u);
      written = testing::readWhole(staging[0] + "/RECUPERACION.json");
      struct stat status {};
      ::lstat((staging[0] + "/RECUPERACION.json").c_str(), &status);
      // Copied out before the second lstat reuses the same structure. lstat does not follow links,
      // so the mode is that of the receipt itself.
      receiptMode = status.st_mode;
      ::lstat(staging[0].c_str(), &status);
      stagingMode = status.st_mode;
      owner = status.st_uid;
      // The entry is not in the folder yet either: the receipt is written first, so an entry in
      // staging has its receipt beside it.
      EXPECT_EQ(testing::namesIn(staging[0]), std::vector<std::string>{"RECUPERACION.json"})
          << "no hidden file left by the write";
    };
    const auto outcome =
        PersonalTrashTransaction::execute(plan, plan.items[0], {}, item.operation, item.backup,
                                          movesAway()(folder, away.path()), folder.moves(), hook);
    EXPECT_TRUE(outcome.moved);
    EXPECT_EQ(written, expected);
    // Compares the whole mode, type bits included, so a link or an extra permission bit would fail
    // as well.
    EXPECT_EQ(receiptMode, S_IFREG | 0600);
    EXPECT_EQ(stagingMode, S_IFDIR | 0700);
    EXPECT_EQ(owner, ::geteuid());
  }
}

// A rename can update the status time of what it moves, so the comparison has to forgive that on
// the staged entry itself. Entries inside are not renamed, and for them the same difference counts
// as a change.
TEST(ScopedTrashCaptureTest, AStagedEntryKeepsItsOwnFieldsButMayChangeItsStatusTime) {
  const TrashTreeStamp entry{{7, 70}, S_IFDIR | 0700, 0, 4096, std::nullopt, 100, 1, 200, 2};
  const TrashTreeStamp child{{7, 71}, S_IFREG | 0600, 0, 12, std::nullopt, 100, 1, 200, 2};
  // Takes the stamp by value, so the edits of one row do not reach the shared `entry`, `child` and
  // `file`.
  const auto changed = [](TrashTreeStamp stamp, const std::function<void(TrashTreeStamp&)>& edit) {
    edit(stamp);
    return stamp;
  };
  using Tree = std::map<std::string, TrashTreeStamp>;
  const Tree folder = {{"", entry}, {"a.jpg", child}};
  // The same stamp as the folder except for its mode, so that the file rows and the folder rows
  // start from equal values.
  const TrashTreeStamp file = changed(entry, [](auto& s) { s.mode = S_IFREG | 0600; });
  struct TreeCase {
    const char* name;
    Tree reviewed;
    Tree fresh;
    // Decides whether the entry's own size and modification time count. A folder going to 8192
    // bytes is still the same; a file going to 1 byte is not.
    bool isDirectory;
    bool same;
  };
  // Inside a folder the names and stamps must match exactly. The last two rows show that equal
  // trees are not enough: two empty ones, or two without the entry itself, are refused, since
  // there is nothing to prove what was captured.
  const TreeCase cases[] = {
      {"a folder as reviewed", folder, folder, true, true},
      {"the folder's own status time",
       folder,
       {{"", changed(entry, [](auto& s) { s.changedNanos = 9; })}, {"a.jpg", child}},
       true,
       true},
      {"the folder's own size and modification time",
       folder,
       {{"", changed(entry,
                     [](auto& s) {
                       // Size and modification time change together here because a folder may
                       // differ in both. The file rows change them one at a time, as either alone
                       // must be refused.
                       s.bytes = 8192;
                       s.modifiedSeconds = 5;
                     })},
        {"a.jpg", child}},
       true,
       true},
      {"the status time of an entry inside",
       folder,
       {{"", entry}, {"a.jpg", changed(child, [](auto& s) { s.changedSeconds = 9; })}},
       true,
       false},
      {"an entry inside replaced",
       folder,
       {{"", entry}, {"a.jpg", changed(child, [](auto& s) { s.identity.inode = 99; })}},
       true,
       false},
      {"an entry inside renamed", folder, {{"", entry}, {"b.jpg", child}}, true, false},
      {"an entry more inside",
       folder,
       {{"", entry}, {"a.jpg", child}, {"b.jpg", child}},
       true,
       false},
      {"the folder replaced",
       folder,
       {{"", changed(entry, [](auto& s) { s.identity.inode = 99; })}, {"a.jpg", child}},
       true,
       false},
      {"the folder's mode",
       folder,
       {{"", changed(entry, [](auto& s) { s.mode = S_IFDIR | 0755; })}, {"a.jpg", child}},
       true,
       false},
      {"the folder's attributes",
       folder,
       {{"", changed(entry, [](auto& s) { s.flags = 0x10; })}, {"a.jpg", child}},
       true,
       false},
      {"a file's own status time",
       {{"", file}},
       {{"", changed(file, [](auto& s) { s.changedSeconds = 9; })}},
       false,
       true},
      {"a file's size",
       {{"", file}},
       {{"", changed(file, [](auto& s) { s.bytes = 1; })}},
       false,
       false},
      {"a file's modification time",
       {{"", file}},
       {{"", changed(file, [](auto& s) { s.modifiedNanos = 3; })}},
       false,
       false},
      {"nothing reviewed", {}, {}, true, false},
      {"no entry itself", {{"a.jpg", child}}, {{"a.jpg", child}}, true, false},
  };
  for (const TreeCase& item : cases) {
    EXPECT_EQ(ScopedTrashCapture::sameCapturedTree(item.reviewed, item.fresh, item.isDirectory),
              item.same)
        << item.name;
  }
}

// Asks for the path of an open descriptor as the folder behind it is renamed, removed or nested
// too deep. The answer must follow the folder, not the name it was opened by, and be empty when
// there is no usable path.
TEST(ScopedTrashCaptureTest, ADescriptorPathIsGivenOnlyWhenItCanBeTrusted) {
  TemporaryFolder tree;
  const auto folder = tree.folder("a b/ñ");
  auto open = openNoLinks(folder.native(), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(open.has_value());
  // The space and the ñ must come back as they are, with no escaping.
  EXPECT_EQ(ScopedTrashCapture::path(open->get()), folder.native());

  fs::rename(folder, tree / "moved");
  EXPECT_EQ(ScopedTrashCapture::path(open->get()), (tree / "moved").native());

  // The descriptor stays open after the removal, but the folder no longer has a name in the tree.
  fs::remove(tree / "moved");
  EXPECT_EQ(ScopedTrashCapture::path(open->get()), std::nullopt) << "a removed folder";
  EXPECT_EQ(ScopedTrashCapture::path(-1), std::nullopt);

  // A path of 1,024 bytes or more does not fit the buffer.
  auto deep = openNoLinks(tree.path().native(), O_RDONLY | O_DIRECTORY);
  std::string path = tree.path().native();
  const std::string piece(200, 'd');
  // Each turn adds 201 bytes, a slash and 200 letters. From a 20-byte start the lengths are 221,
  // 422, 623, 824, 1025 and 1226; the loop ends there, past the buffer whatever the length of the
  // temporary path.
  while (path.size() < 1100) {
    // Created relative to the open parent, so the long path is never passed to a call as a whole.
    ASSERT_EQ(::mkdirat(deep->get(), piece.c_str(), 0700), 0);
    // The old descriptor is used to open the next folder before the assignment replaces it.
    deep = openDirectoryAt(deep->get(), piece);
    ASSERT_TRUE(deep.has_value());
    path += "/" + piece;
    // While the path still fits, the exact text is expected, which shows that the empty answer at
    // the end comes from the length and not from the nesting.
    if (path.size() < ScopedTrashCapture::pathBufferSize) {
      EXPECT_EQ(ScopedTrashCapture::path(deep->get()), path);
    }
  }
  EXPECT_EQ(ScopedTrashCapture::path(deep->get()), std::nullopt);
}

}  // namespace
}  // namespace quarvel
