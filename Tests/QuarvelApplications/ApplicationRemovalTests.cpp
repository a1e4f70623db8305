/*
 * Exercises the way an application goes to the Trash: `snapshot()` records an item's whole tree,
 * `prepare()` checks an inventory record against the disk and makes a plan with such a snapshot,
 * and `execute()` carries out the plan through a mover. The order read, prepare, execute matters,
 * and many tests change the disk between two of these steps to see that the later one notices.
 * Each works in a temporary home with its own Trash. Some need a process that may change owners or
 * mount files, and one runs the `trash-list` command.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "QuarvelApplications/ApplicationRemoval.h"
#include "QuarvelTrash/TrashMover.h"
#include "RemovalFixtures.h"
#include "Support/MountedTree.h"

namespace quarvel {
namespace {

using testing::editorKeys;
using testing::neverRunning;
using testing::RemovalHome;

// Wraps the plain error in the failure type the results hold, so it can be compared through
// `std::unexpected`. That type also carries `TrashSafetyError`, which the limits test builds
// directly.
ApplicationRemovalFailure failureOf(ApplicationRemovalError error) {
  return error;
}

// Uses `lstat`, so a link counts as present even when its target is gone. Any failure of the call,
// not just a missing file, reads as absent.
bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Lists hidden names too, so a leftover folder starting with a dot would show. A folder that can't
// be opened gives an empty list, which means that an empty result doesn't prove the folder exists.
// The order is whatever the file system gives.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().native());
  }
  return names;
}

// A bundle with a subfolder, a nested one, a file in each and a link.
std::string bundleIn(const RemovalHome& home, const std::string& name = "Editor.app") {
  testing::bundle(
      home.tree, "home/Applications/" + name,
      {{"CFBundleIdentifier", "org.example.editor"}, {"CFBundleShortVersionString", "3.1"}});
  // The contents are part of the tests' arithmetic: "binary" is 6 bytes here and "a=b;" below is
  // 4, and the byte total of the snapshot test adds exactly these.
  home.tree.file("home/Applications/" + name + "/Contents/MacOS/editor", "binary", 0700);
  home.tree.file("home/Applications/" + name + "/Contents/Resources/en.lproj/a.strings", "a=b;");
  std::filesystem::create_symlink("MacOS/editor",
                                  home.appImages + "/" + name + "/Contents/current");
  // Runs last, once all the entries exist. A permissive umask could leave folders writable by the
  // group, and `snapshot()` refuses such entries, so every test using this bundle would fail for
  // the wrong reason.
  testing::run("chmod -R go-w '" + home.appImages + "/" + name + "'");
  return home.appImages + "/" + name;
}

TrashMover mover(const RemovalHome& home) {
  return TrashMover(home.trash());
}

TEST(ApplicationRemovalTest, SnapshotRecordsEveryEntryOfABundle) {
  RemovalHome home;
  const std::string bundle = bundleIn(home);
  auto item = ApplicationRemoval::snapshot(home.appImages, "Editor.app", home.context());
  // The message calls `error()`, which is allowed only on a failed result. That holds because
  // gtest evaluates what is streamed into an assertion only when the assertion fails.
  ASSERT_TRUE(item) << toString(item.error());
  EXPECT_TRUE(item->isDirectory);
  EXPECT_EQ(item->name, "Editor.app");
  std::vector<std::string> keys;
  for (const auto& [path, stamp] : item->tree) keys.push_back(path);
  // Paths are relative to the bundle, and the empty one is the bundle itself. The order is by
  // bytes, capitals before small letters, which is why `Contents/current` follows everything under
  // `Contents/Resources`.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "", "Contents", "Contents/Info.plist", "Contents/MacOS",
                      "Contents/MacOS/editor", "Contents/Resources", "Contents/Resources/en.lproj",
                      "Contents/Resources/en.lproj/a.strings", "Contents/current"}));
  // Counts entries of every sort, not just files: five folders with the bundle itself, three files
  // and one link.
  EXPECT_EQ(item->fileCount, 9);
  // The link is recorded by its own text and not followed; `editor` appears in the tree once,
  // under its real path.
  EXPECT_EQ(item->tree.at("Contents/current").symbolicLinkTarget, "MacOS/editor");
  // Only the three regular files add bytes. Folders add nothing, nor does the 12-byte text of the
  // link.
  EXPECT_EQ(item->logicalBytes,
            static_cast<std::int64_t>(std::filesystem::file_size(bundle + "/Contents/Info.plist")) +
                6 + 4);
}

TEST(ApplicationRemovalTest, SnapshotLimitsFailWithBudgetJustPastThem) {
  RemovalHome home;
  bundleIn(home);  // 9 entries, 5 folders deep at most 3
  struct Case {
    const char* label;
    ApplicationSnapshotLimits limits;
    bool passes;
  };
  // The limits of entries and depth are inclusive: 9 entries pass a limit of 9 and fail one of 8.
  ApplicationSnapshotLimits exactEntries;
  exactEntries.entries = 9;
  ApplicationSnapshotLimits fewerEntries;
  fewerEntries.entries = 8;
  // The deepest folder, `Contents/Resources/en.lproj`, is three below the bundle, so 3 passes and
  // 2 fails. The file inside it doesn't count as a further level.
  ApplicationSnapshotLimits exactDepth;
  exactDepth.depth = 3;
  ApplicationSnapshotLimits shallower;
  shallower.depth = 2;
  // Path budget: the relative paths' bytes, the link's target, 128 each.
  std::int64_t pathBytes = 9 * 128 + std::string("MacOS/editor").size();
  // The nine paths add up to 160 bytes. With 9 × 128 = 1152 and the link's 12, the total is 1324.
  for (const char* path :
       {"", "Contents", "Contents/Info.plist", "Contents/MacOS", "Contents/MacOS/editor",
        "Contents/Resources", "Contents/Resources/en.lproj",
        "Contents/Resources/en.lproj/a.strings", "Contents/current"}) {
    pathBytes += static_cast<std::int64_t>(std::string(path).size());
  }
  // Unlike the entry limit, this budget must stay above the total: 1325 passes, and 1324, reached
  // exactly, fails.
  ApplicationSnapshotLimits pathJustAbove;
  pathJustAbove.pathBytes = pathBytes + 1;
  ApplicationSnapshotLimits pathReached;
  pathReached.pathBytes = pathBytes;
  ApplicationSnapshotLimits outOfTime;
  auto now = std::chrono::steady_clock::time_point{};
  // Each reading moves the time on by a second, so the outcome depends on how often the walk asks
  // and not on the machine's speed. The lambda holds `now` by reference, so `now` must outlive
  // every copy of these limits.
  outOfTime.clock = [&now] { return now += std::chrono::seconds(1); };
  // The copied clock still refers to the same `now`, which runs on from one case to the next. Only
  // the allowed time differs, so the pair tests the limit and not the clock.
  ApplicationSnapshotLimits inTime = outOfTime;
  inTime.time = std::chrono::seconds(1000);
  const std::vector<Case> cases = {
      {"exactly the entry limit", exactEntries, true},
      {"one entry more", fewerEntries, false},
      {"exactly the depth limit", exactDepth, true},
      {"one folder deeper", shallower, false},
      {"a path budget just above the total", pathJustAbove, true},
      {"a path budget equal to the total", pathReached, false},
      {"a clock within its time", inTime, true},
      {"a clock past its time", outOfTime, false},
  };
  for (const Case& test : cases) {
    auto item =
        ApplicationRemoval::snapshot(home.appImages, "Editor.app", home.context(), test.limits);
    if (test.passes) {
      EXPECT_TRUE(item) << test.label << ": " << toString(item.error());
    } else {
      EXPECT_EQ(item, std::unexpected(ApplicationRemovalFailure(TrashSafetyError::budget)))
          << test.label;
    }
  }
}

// Each case spoils one entry deep inside a bundle that would otherwise pass, so a check of the top
// folder alone would miss it. A pipe is refused for its type with `protected_`; wrong ownership,
// group write access or a second hard link gives `permissions`. The second link is refused even
// though both names lie inside the bundle.
TEST(ApplicationRemovalTest, SnapshotRefusesWhatIsNotTheUsersToMove) {
  struct Case {
    const char* label;
    std::function<void(const std::string& bundle)> change;
    ApplicationRemovalError error;
  };
  const std::vector<Case> cases = {
      {"a named pipe", [](const std::string& b) { ::mkfifo((b + "/Contents/pipe").c_str(), 0600); },
       ApplicationRemovalError::protected_},
      {"a hard-linked file",
       [](const std::string& b) {
         ::link((b + "/Contents/MacOS/editor").c_str(), (b + "/Contents/second").c_str());
       },
       ApplicationRemovalError::permissions},
      {"a group-writable file",
       [](const std::string& b) { ::chmod((b + "/Contents/Info.plist").c_str(), 0664); },
       ApplicationRemovalError::permissions},
      {"a group-writable folder",
       [](const std::string& b) { ::chmod((b + "/Contents/Resources").c_str(), 0775); },
       ApplicationRemovalError::permissions},
      {"a file of another user",
       [](const std::string& b) {
         // An `ASSERT` in a lambda leaves only the lambda. If the owner can't be changed, the
         // failure is recorded, but the loop still goes on to take the snapshot.
         ASSERT_EQ(::chown((b + "/Contents/MacOS/editor").c_str(), testing::otherUser,
                           testing::otherUser),
                   0);
       },
       ApplicationRemovalError::permissions},
  };
  for (const Case& test : cases) {
    // A new home for every case, since the change made to one bundle would also refuse the next.
    RemovalHome home;
    const std::string bundle = bundleIn(home);
    test.change(bundle);
    auto item = ApplicationRemoval::snapshot(home.appImages, "Editor.app", home.context());
    EXPECT_EQ(item, std::unexpected(failureOf(test.error))) << test.label;
  }
  RemovalHome home;
  const std::string bundle = bundleIn(home);
  ::symlink(std::string(4095, 'a').c_str(), (bundle + "/Contents/long").c_str());
  // Linux limits a link's target to 4,095 bytes, `PATH_MAX` less the closing NUL, so this is the
  // longest that can occur. The target doesn't exist, and that is no reason to refuse the bundle.
  EXPECT_TRUE(ApplicationRemoval::snapshot(home.appImages, "Editor.app", home.context()))
      << "a target of 4,095 bytes is read";
  // There is no `Editor.txt` in the folder, yet the answer is `protected_` and not an error about
  // reading.
  EXPECT_EQ(ApplicationRemoval::snapshot(home.appImages, "Editor.txt", home.context()),
            std::unexpected(failureOf(ApplicationRemovalError::protected_)));
}

// A file bind-mounted over a file of the bundle (same file system, another
// mount) is never walked, so it can never travel to the Trash with it.
TEST(ApplicationRemovalTest, AFileBindMountedInsideABundleIsRefused) {
  RemovalHome home;
  const std::string bundle = bundleIn(home);
  // A private file, made by the same helper as the bundle's own, so that its mode gives no reason
  // for the refusal.
  const std::string outside = home.tree.file("outside/secret.bin", "secret", 0600);
  // The callback reports through the text it returns instead of gtest's assertions; an empty text
  // means success. A failed mount has its own text, so it can't pass for a refusal.
  const std::string failures = testing::failuresInPrivateMounts([&]() -> std::string {
    if (!testing::mountForTest(outside, bundle + "/Contents/MacOS/editor")) {
      return "the mount failed\n";
    }
    const auto item = ApplicationRemoval::snapshot(home.appImages, "Editor.app", home.context());
    if (item != std::unexpected(failureOf(ApplicationRemovalError::permissions))) {
      return "the snapshot did not refuse the bound file\n";
    }
    return "";
  });
  EXPECT_EQ(failures, "");
  // Taken after the private mounts are left. The bundle passing now shows that the mount caused
  // the refusal, not the way the bundle was built.
  EXPECT_TRUE(ApplicationRemoval::snapshot(home.appImages, "Editor.app", home.context()))
      << "the same bundle without the mount";
}

TEST(ApplicationRemovalTest, PrepareMakesAPlanOfEachKindTheInventoryRead) {
  RemovalHome home;
  const std::string entry = home.entry("editor.desktop", editorKeys);
  const std::string appImage = home.appImage("Viewer-1.0.AppImage");
  const std::string bundle = bundleIn(home);
  for (const std::string& path : {entry, appImage, bundle}) {
    // The record comes from reading the item itself, not from hand-made fields, because
    // `prepare()` compares it with what it finds on disk.
    const InstalledApplication application = home.read(path);
    auto plan = ApplicationRemoval::prepare(application, home.policy(), neverRunning);
    ASSERT_TRUE(plan) << path << ": " << toString(plan.error());
    // The plan splits the path at its last slash: `…/Applications/Editor.app` becomes the root
    // `…/Applications` and the name `Editor.app`.
    EXPECT_EQ(plan->root, path.substr(0, path.rfind('/')));
    EXPECT_EQ(plan->snapshot.name, path.substr(path.rfind('/') + 1));
    EXPECT_EQ(plan->application, application);
    EXPECT_EQ(plan->snapshot.isDirectory, path == bundle);
  }
}

// Each change falls between reading the item and `prepare()`, as it could while a user is still
// deciding.
TEST(ApplicationRemovalTest, PrepareRefusesAnItemThatIsNoLongerWhatWasRead) {
  struct Case {
    const char* label;
    std::string name;  // of the item, chosen by its kind
    std::function<void(const RemovalHome&, const std::string& path)> change;
    ApplicationRemovalError error;
  };
  // Writes a second file and renames it over the first, so the path leads to a new file even when
  // the text is the same. Writing in place would keep the old inode, and the case that repeats its
  // text would lose its point. Mode 0600 keeps the new file from being refused for its permissions
  // instead.
  const auto rewrite = [](const std::string& path, const std::string& text) {
    const std::string moved = path + ".new";
    FILE* file = std::fopen(moved.c_str(), "w");
    std::fputs(text.c_str(), file);
    std::fclose(file);
    ::chmod(moved.c_str(), 0600);
    std::filesystem::rename(moved, path);
  };
  const std::vector<Case> cases = {
      {"an entry with a new version", "editor.desktop",
       [&](const RemovalHome&, const std::string& p) {
         rewrite(p,
                 "[Desktop Entry]\nType=Application\nName=Editor\nExec=ed\n"
                 "X-AppImage-Version=2.5\n");
       },
       ApplicationRemovalError::changed},
      {"an entry written again, unchanged", "editor.desktop",
       [&](const RemovalHome&, const std::string& p) {
         rewrite(p, "[Desktop Entry]\n" + editorKeys);
       },
       ApplicationRemovalError::changed},
      {"an AppImage replaced", "Viewer.AppImage",
       [&](const RemovalHome&, const std::string& p) { rewrite(p, testing::appImageBytes); },
       ApplicationRemovalError::changed},
      {"an Info.plist with a new version", "Editor.app",
       [&](const RemovalHome&, const std::string& p) {
         // The rename takes place in `Contents`, so the bundle folder keeps its own inode and
         // times. The change has to be found below it.
         rewrite(p + "/Contents/Info.plist",
                 testing::plist({{"CFBundleIdentifier", "org.example.editor"},
                                 {"CFBundleShortVersionString", "3.2"}}));
       },
       ApplicationRemovalError::changed},
      {"an Info.plist with another identifier", "Editor.app",
       [&](const RemovalHome&, const std::string& p) {
         // The version stays 3.1, so the identifier alone differs from what was read.
         rewrite(p + "/Contents/Info.plist",
                 testing::plist({{"CFBundleIdentifier", "org.example.other"},
                                 {"CFBundleShortVersionString", "3.1"}}));
       },
       ApplicationRemovalError::changed},
      {"an Info.plist become a link", "Editor.app",
       [](const RemovalHome& h, const std::string& p) {
         // Read through the link, the text would be the same as before. The error is `unreadable`
         // and not `changed` because the link isn't followed.
         std::filesystem::rename(p + "/Contents/Info.plist", h.tree / "Info.plist");
         std::filesystem::create_symlink(h.tree / "Info.plist", p + "/Contents/Info.plist");
       },
       ApplicationRemovalError::unreadable},
      {"an entry whose folder became group-writable", "editor.desktop",
       [](const RemovalHome& h, const std::string&) { ::chmod(h.entries.c_str(), 0770); },
       ApplicationRemovalError::permissions},
  };
  for (const Case& test : cases) {
    RemovalHome home;
    std::string path;
    // The ending of the name picks the fixture; anything that is neither an entry nor an AppImage
    // becomes a bundle.
    if (test.name.ends_with(".desktop")) {
      path = home.entry(test.name, editorKeys);
    } else if (test.name.ends_with(".AppImage")) {
      path = home.appImage(test.name);
    } else {
      path = bundleIn(home, test.name);
    }
    const InstalledApplication application = home.read(path);
    test.change(home, path);
    EXPECT_EQ(ApplicationRemoval::prepare(application, home.policy(), neverRunning),
              std::unexpected(failureOf(test.error)))
        << test.label;
  }
}

// The entry on disk stays as it was read. Only the record or the running check varies, so these
// refusals come from what the caller passes in.
TEST(ApplicationRemovalTest, PrepareStopsAtTheInventorysOwnDoubts) {
  RemovalHome home;
  const std::string path = home.entry("editor.desktop", editorKeys);
  const InstalledApplication read = home.read(path);
  struct Case {
    const char* label;
    std::function<void(InstalledApplication&)> change;
    ApplicationRemoval::RunningCheck running;
    ApplicationRemovalError error;
  };
  // Either sign of a running app is enough: the flag in the record or the check made now. A
  // missing identity is treated like a different one, since without it nothing shows that the item
  // is still the same.
  const std::vector<Case> cases = {
      {"Homebrew check unfinished", [](auto& a) { a.homebrewAssociationChecked = false; },
       neverRunning, ApplicationRemovalError::incompleteInventory},
      {"seen open by the inventory", [](auto& a) { a.running = true; }, neverRunning,
       ApplicationRemovalError::running},
      {"running now", [](auto&) {}, [](const InstalledApplication&) { return true; },
       ApplicationRemovalError::running},
      {"another identity", [](auto& a) { a.observedIdentity = "1:2"; }, neverRunning,
       ApplicationRemovalError::changed},
      {"no identity", [](auto& a) { a.observedIdentity.reset(); }, neverRunning,
       ApplicationRemovalError::changed},
  };
  for (const Case& test : cases) {
    // Works on a copy, so a change made for one case doesn't reach the next.
    InstalledApplication application = read;
    test.change(application);
    EXPECT_EQ(ApplicationRemoval::prepare(application, home.policy(), test.running),
              std::unexpected(failureOf(test.error)))
        << test.label;
  }
}

// The move of each kind: gone from its folder, in the Trash, and listed by
// trash-list at its original path; the bundle with its subfolders whole.
TEST(ApplicationRemovalTest, MovedItemsAreListedByTrashListAtTheirOriginalPaths) {
  RemovalHome home;
  const std::string entry = home.entry("editor.desktop", editorKeys);
  const std::string appImage = home.appImage("Viewer-1.0.AppImage");
  const std::string bundle = bundleIn(home);
  const TrashMover trashMover = mover(home);
  for (const std::string& path : {entry, appImage, bundle}) {
    auto plan = ApplicationRemoval::prepare(home.read(path), home.policy(), neverRunning);
    ASSERT_TRUE(plan) << path;
    // The running check is passed again, as time may have gone by since the plan was made.
    const TrashMoveOutcome outcome =
        ApplicationRemoval::execute(*plan, neverRunning, trashMover.itemMover(), home.moves());
    EXPECT_TRUE(outcome.moved) << path;
    // No recovery place is named after a complete move. The tests of refused moves expect the
    // same, so `moved` is what tells the two outcomes apart.
    EXPECT_EQ(outcome.recoveryURL, std::nullopt) << path;
    EXPECT_FALSE(exists(path)) << path;
  }
  EXPECT_TRUE(exists(home.trash() + "/files/Editor.app/Contents/Resources/en.lproj/a.strings"));
  // A separate program reads the Trash here, so the recorded original paths are checked by a
  // reader other than the code that wrote them.
  const std::string listed = testing::runWithHome(home, "trash-list");
  for (const std::string& path : {entry, appImage, bundle}) {
    // The space before and the newline after make the whole path match; one that merely contains
    // it, or goes on beyond it, wouldn't count.
    EXPECT_NE(listed.find(" " + path + "\n"), std::string::npos) << path << " in:\n" << listed;
  }
  for (const std::string& folder : {home.entries, home.appImages}) {
    EXPECT_TRUE(namesIn(folder).empty()) << "no staging folder is left in " << folder;
  }
}

// Between the plan and the move the entry is swapped for a link to another
// file: nothing moves, and the link's target is untouched.
TEST(ApplicationRemovalTest, AnEntrySwappedForALinkIsNotMoved) {
  RemovalHome home;
  const std::string entry = home.entry("editor.desktop", editorKeys);
  const std::string bundle = bundleIn(home);
  const std::string target = home.tree.file("precious.txt", "keep me");
  const TrashMover trashMover = mover(home);
  for (const std::string& path : {entry, bundle}) {
    auto plan = ApplicationRemoval::prepare(home.read(path), home.policy(), neverRunning);
    ASSERT_TRUE(plan) << path;
    // Frees the name for the link while keeping the original inside the same tree. The plan was
    // made before this and still describes the original.
    std::filesystem::rename(path, home.tree / "set-aside");
    std::filesystem::create_symlink(target, path);
    const TrashMoveOutcome outcome =
        ApplicationRemoval::execute(*plan, neverRunning, trashMover.itemMover(), home.moves());
    EXPECT_FALSE(outcome.moved) << path;
    EXPECT_EQ(outcome.recoveryURL, std::nullopt) << path;
    EXPECT_TRUE(std::filesystem::is_symlink(path)) << path;
    EXPECT_EQ(testing::readWhole(target), "keep me") << path;
    // Removes the link itself, not the file it points to, which the next round needs again.
    std::filesystem::remove(path);
    // The name must be free for the next round: the first item is a file and the second a folder,
    // and a folder can't be renamed over a file, so the test would end with an exception.
    std::filesystem::remove_all(home.tree / "set-aside");
  }
  EXPECT_TRUE(namesIn(home.trash() + "/files").empty());
}

// A mover that fails leaves the item where it was, with no staging folder.
TEST(ApplicationRemovalTest, ARefusedHandOverPutsTheItemBack) {
  RemovalHome home;
  const std::string appImage = home.appImage("Viewer.AppImage");
  auto plan = ApplicationRemoval::prepare(home.read(appImage), home.policy(), neverRunning);
  ASSERT_TRUE(plan);
  // Stands in for the real mover and fails without touching anything. Whatever was done to the
  // item before the hand-over is then for `execute()` to undo.
  const TrashItemMover refusing =
      [](const std::string&, const std::string&,
         const TrashTreeStamp&) -> std::expected<void, TrashCaptureError> {
    return std::unexpected(TrashSafetyError::changed);
  };
  const TrashMoveOutcome outcome = ApplicationRemoval::execute(*plan, neverRunning, refusing, home.moves());
  EXPECT_FALSE(outcome.moved);
  EXPECT_EQ(outcome.recoveryURL, std::nullopt);
  EXPECT_EQ(testing::readWhole(appImage), testing::appImageBytes);
  // One name in the folder shows both things at once: the item is back under its own name, and
  // nothing else was left beside it.
  EXPECT_EQ(namesIn(home.appImages), std::vector<std::string>{"Viewer.AppImage"});
}

}  // namespace
}  // namespace quarvel
