/*
 * Builds a Codex home in a temporary tree, scans it with CodexInventory::scan and checks the
 * report: sizes, categories, order, and the marks for what was skipped, changed or left
 * unmeasured. The scan takes its time from the fixture's clock, which stands still unless moved
 * and runs the onClock hook at each reading. Tests use that hook to change folders, cancel or let
 * time pass in the middle of a walk. Where a result depends on the order in which the file system
 * lists entries, the test reads that order itself and does not assume one.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "QuarvelCodex/CodexInventory.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;
using Clock = std::chrono::steady_clock;

// The names of a folder in the order the file system lists them, which is
// the order the inventory measures root entries in.
std::vector<std::string> listingOrder(const std::string& folder) {
  // Left unsorted on purpose of the comparison: callers look for what comes before what. It holds
  // for the scan only while the folder is not changed between the two listings.
  std::vector<std::string> names;
  DIR* stream = ::opendir(folder.c_str());
  if (stream == nullptr) throw std::runtime_error("opendir failed");
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(stream);
  return names;
}

// Whether this process holds a descriptor on the path: the walk has the
// folder open, so it is listing it now.
bool isOpenHere(const std::string& path) {
  // The links in /proc/self/fd hold resolved paths, so the argument must be absolute and free of
  // links to match.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor can be gone by the time its link is read. This form then returns an empty path,
    // where the other overload would throw.
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored) == path) return true;
  }
  return false;
}

std::int64_t allocatedBytes(const std::string& path) {
  // lstat measures a link itself and not its target.
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("lstat failed");
  // st_blocks counts units of 512 bytes on Linux whatever the file system's block size is: 8 units
  // are 4096 bytes.
  return static_cast<std::int64_t>(status.st_blocks) * 512;
}

// Changes a link itself and not its target. It throws on failure, so that a run without the needed
// rights does not look like a fault of the scan.
void chownToOtherUser(const std::string& path) {
  if (::lchown(path.c_str(), testing::otherUser, testing::otherUser) != 0) {
    throw std::runtime_error("chown failed: the owner cases need root");
  }
}

// A Codex home in a temporary tree, beside a stand-in for the user's home.
class CodexInventoryTest : public ::testing::Test {
 protected:
  // Has to come first, since home and root are created through it when the fixture is initialised.
  TemporaryFolder tree;
  std::string home = tree.folder("home");
  std::string root = tree.folder("codex");
  CodexInventoryCancellation cancellation;
  // Stands still unless a test moves it, so no budget runs out by itself.
  Clock::time_point now = Clock::now();
  // Runs at each reading of the clock, which is the tests' way into a running walk. A hook that
  // holds references to a test's locals must not be called after they are gone.
  std::function<void()> onClock;
  // The hook runs before now is returned, so a hook that moves the time already affects the
  // reading that called it.
  MonotonicClock clock = [this] {
    if (onClock) onClock();
    return now;
  };

  // Takes a path relative to the Codex root and fills the file with size bytes, so that expected
  // sums can be read off the calls.
  std::string file(const std::string& relative, std::size_t size = 0) {
    return tree.file("codex/" + relative, std::string(size, 'x'));
  }
  std::string folder(const std::string& relative) { return tree.folder("codex/" + relative); }
  std::string at(const std::string& relative) const { return root + "/" + relative; }

  // Scans the fixture's root unless another is given. The parameter named at hides the member
  // function at() inside this method.
  std::expected<CodexInventoryReport, CodexInventoryError> scan(
      CodexInventoryLimits limits = {}, const std::optional<std::string>& at = std::nullopt) {
    return CodexInventory::scan(at.value_or(root), limits, cancellation, home, clock);
  }

  // For tests in which a refusal is not expected: it throws with the error's text, so the caller
  // gets a report it can read without checking.
  CodexInventoryReport scanned(CodexInventoryLimits limits = {}) {
    auto report = scan(limits);
    if (!report) throw std::runtime_error("scan refused: " + std::string(toString(report.error())));
    return *report;
  }
};

// Returns a reference into the given vector, valid only as long as that vector lives, so callers
// keep the report in a variable. A missing path throws and so ends the test with its name.
const CodexInventoryItem& item(const std::vector<CodexInventoryItem>& items,
                               const std::string& path) {
  const auto found = std::ranges::find(items, path, &CodexInventoryItem::path);
  if (found == items.end()) throw std::runtime_error("no item " + path);
  return *found;
}

// Keeps the order of the items, so one comparison checks both which entries are there and how they
// are sorted.
std::vector<std::string> paths(const std::vector<CodexInventoryItem>& items) {
  std::vector<std::string> result;
  for (const auto& entry : items) result.push_back(entry.path);
  return result;
}

TEST(CodexDefaultRoot, CodexHomeWhenAbsoluteElseTheHomesCodexFolder) {
  // An absent root means that CODEX_HOME is set but not absolute. "codex" and "~/.codex" then give
  // nothing and do not fall back to the home folder, while an empty value counts as unset. Whether
  // the folder exists plays no part.
  const struct {
    const char* name;
    std::string home;
    Environment environment;
    std::optional<std::string> root;
  } cases[] = {
      {"unset", "/home/ana", {}, "/home/ana/.codex"},
      {"empty", "/home/ana", {{"CODEX_HOME", ""}}, "/home/ana/.codex"},
      {"absolute, missing or not", "/home/ana", {{"CODEX_HOME", "/srv/no/such"}}, "/srv/no/such"},
      {"relative", "/home/ana", {{"CODEX_HOME", "codex"}}, std::nullopt},
      {"tilde is not expanded", "/home/ana", {{"CODEX_HOME", "~/.codex"}}, std::nullopt},
      {"home with a trailing slash", "/home/ana/", {}, "/home/ana/.codex"},
      {"other variables ignored", "/h", {{"HOME", "/x"}, {"CODEX", "/y"}}, "/h/.codex"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodexInventory::defaultRoot(c.home, c.environment), c.root) << c.name;
  }
}

TEST_F(CodexInventoryTest, RefusesRootsItCannotTrust) {
  // Gives the real root a valid marker, so the cases that reach it by an odd spelling or through a
  // link are not refused for want of one.
  tree.file("codex/auth.json", "{}");
  tree.file("plain/notes.txt", "hello");
  tree.file("linked-marker/config", "x");
  // The link leads to an existing regular file, so only its being a link keeps it from counting as
  // a marker.
  tree.link(tree / "linked-marker/config", "linked-marker/auth.json");
  // Written to create the folder, which mkfifo needs; its name is no marker.
  tree.file("fifo-marker/.keep");
  ASSERT_EQ(::mkfifo((tree / "fifo-marker/history.jsonl").c_str(), 0600), 0);
  tree.link(root, "link-to-codex");
  // Points to the tree above the Codex folder, so link-above/codex reaches the real root through a
  // link in the middle of the path and not at its end.
  tree.link(tree.path(), "link-above");
  tree.file("a-file", "x");
  // With a marker present and the path well formed, the owner is the only thing wrong with this
  // root.
  tree.file("foreign/auth.json", "{}");
  chownToOtherUser(tree / "foreign");

  using enum CodexInventoryError;
  // The cases follow three steps: unsafeRoot for the spelling, the place or the owner, unavailable
  // where no real folder can be reached without following a link, and unrecognized for a good
  // folder that holds no proper marker.
  const struct {
    const char* name;
    std::string root;
    CodexInventoryError error;
  } cases[] = {
      {"the file-system root", "/", unsafeRoot},
      {"only slashes", "//", unsafeRoot},
      {"relative", "codex", unsafeRoot},
      {"the home folder", home, unsafeRoot},
      {"the home folder spelt with extra slashes", "/" + home + "//", unsafeRoot},
      {"a .. piece", root + "/../codex", unsafeRoot},
      {"a . piece", root + "/.", unsafeRoot},
      {"a NUL byte", root + std::string(1, '\0') + "x", unsafeRoot},
      {"owned by another user", tree / "foreign", unsafeRoot},
      {"missing", tree / "missing", unavailable},
      {"a file", tree / "a-file", unavailable},
      {"a link to a Codex home", tree / "link-to-codex", unavailable},
      {"below a link", (tree / "link-above").native() + "/codex", unavailable},
      {"no marker", tree / "plain", unrecognized},
      {"only a linked auth.json", tree / "linked-marker", unrecognized},
      {"only a FIFO marker", tree / "fifo-marker", unrecognized},
  };
  for (const auto& c : cases) {
    const auto report = scan({}, c.root);
    ASSERT_FALSE(report.has_value()) << c.name;
    EXPECT_EQ(report.error(), c.error) << c.name;
  }
}

TEST_F(CodexInventoryTest, AnyMarkerAsAFolderOrAFileRecognizesTheRoot) {
  for (const char* marker : {"sessions", "version.json", ".chatgpt-projects"}) {
    // Each marker gets a root of its own, so one marker alone has to be enough.
    const std::string other = tree.folder(std::string("other-") + marker);
    if (std::string_view(marker).ends_with(".json")) {
      tree.file(std::string("other-") + marker + "/" + marker);
    } else {
      tree.folder(std::string("other-") + marker + "/" + marker);
    }
    EXPECT_TRUE(scan({}, other).has_value()) << marker;
  }
}

TEST_F(CodexInventoryTest, MeasuresEveryEntryByCategoryAndSortsBySizeThenPath) {
  file("auth.json", 10);
  file("sessions/2025/01/rollout-a.jsonl", 3000);
  file("sessions/2025/01/rollout-b.jsonl", 5000);
  // Equal in size and created in reverse order, so a.log can come first in the report only through
  // the comparison of paths.
  file("b.log", 700);
  file("a.log", 700);
  folder("tmp");
  file("worktrees/app/src/main.c", 9000);

  const CodexInventoryReport report = scanned();
  EXPECT_EQ(report.root, root);
  // The sizes behind this order are 9000, 8000, 700, 700, 10 and 0.
  EXPECT_EQ(paths(report.items), (std::vector<std::string>{"worktrees", "sessions", "a.log",
                                                           "b.log", "auth.json", "tmp"}));
  const CodexInventoryItem& sessions = item(report.items, "sessions");
  EXPECT_EQ(sessions.category, CodexInventoryCategory::conversations);
  EXPECT_TRUE(sessions.inspected);
  EXPECT_EQ(sessions.footprint.logicalBytes, 8000);
  EXPECT_EQ(sessions.footprint.files, 2);
  // Only the blocks of the two files are added up; those of the folders 2025 and 01 are left out.
  EXPECT_EQ(sessions.footprint.allocatedBytes,
            allocatedBytes(at("sessions/2025/01/rollout-a.jsonl")) +
                allocatedBytes(at("sessions/2025/01/rollout-b.jsonl")));
  EXPECT_EQ(item(report.items, "tmp").category, CodexInventoryCategory::possibleTemporary);
  // A folder does not count as a file and brings no bytes of its own, so an empty one equals a
  // default footprint.
  EXPECT_EQ(item(report.items, "tmp").footprint, CodexFootprint{});

  EXPECT_EQ(report.total.logicalBytes, 10 + 3000 + 5000 + 700 + 700 + 9000);
  EXPECT_EQ(report.total.files, 6);
  EXPECT_EQ(report.total.skipped + report.total.changed + report.total.repeatedLinks, 0);
  EXPECT_FALSE(report.total.limited);
  EXPECT_FALSE(report.cancelled);
  // 6 root entries; below them 2025, 01, two rollouts; app, src, main.c.
  EXPECT_EQ(report.visited, 6 + 4 + 3);
  EXPECT_TRUE(report.projectArtifacts.empty());
}

TEST_F(CodexInventoryTest, AFileLinkedIntoTwoEntriesCountsOnceInTheFirstListed) {
  file("sessions/rollout-a.jsonl", 4096);
  folder("archived_sessions");
  std::filesystem::create_hard_link(at("sessions/rollout-a.jsonl"),
                                    at("archived_sessions/rollout-a.jsonl"));
  // A second link in the same entry is a repeat there too.
  std::filesystem::create_hard_link(at("sessions/rollout-a.jsonl"), at("sessions/again.jsonl"));

  const CodexInventoryReport report = scanned();
  const auto order = listingOrder(root);
  // The file system decides which entry is listed first, and that one owns the file. Comparing the
  // two iterators tells which it is on this machine.
  const bool sessionsFirst =
      std::ranges::find(order, "sessions") < std::ranges::find(order, "archived_sessions");
  const auto& owner = item(report.items, sessionsFirst ? "sessions" : "archived_sessions");
  const auto& other = item(report.items, sessionsFirst ? "archived_sessions" : "sessions");
  EXPECT_EQ(owner.footprint.files, 1);
  EXPECT_EQ(owner.footprint.logicalBytes, 4096);
  EXPECT_EQ(other.footprint.files, 0);
  EXPECT_EQ(other.footprint.logicalBytes, 0);
  EXPECT_EQ(report.total.files, 1);
  EXPECT_EQ(report.total.logicalBytes, 4096);
  // One file under three names: one is counted and the other two are repeats.
  EXPECT_EQ(report.total.repeatedLinks, 2);
  // How the repeats are shared out depends on the order. If sessions comes first, each entry has
  // one; otherwise archived_sessions has none and sessions has both. Only the sum is fixed.
  EXPECT_EQ(owner.footprint.repeatedLinks + other.footprint.repeatedLinks, 2);
  // Repeats alone leave the report complete.
  EXPECT_FALSE(report.total.limited);
}

TEST_F(CodexInventoryTest, LinksSpecialFilesAndOtherOwnersAreSkippedNotFollowed) {
  file("auth.json");
  // Large enough to stand out: if either link were followed, 50,000 bytes would show up in the
  // sums below.
  tree.file("outside/big.bin", std::string(50'000, 'o'));
  tree.link(tree / "outside", "codex/linked-folder");
  tree.link(tree / "outside/big.bin", "codex/sessions/linked-file");
  file("sessions/own.jsonl", 100);
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  file("foreign-file", 300);
  chownToOtherUser(at("foreign-file"));
  // Only the folder changes hands, and the file inside keeps its owner. If the folder were
  // entered, those 400 bytes would be counted.
  file("foreign-folder/inside", 400);
  chownToOtherUser(at("foreign-folder"));

  const CodexInventoryReport report = scanned();
  const struct {
    const char* path;
    std::int64_t skipped;
    std::int64_t logicalBytes;
  } cases[] = {
      {"linked-folder", 1, 0}, {"sessions", 1, 100},     {"pipe", 1, 0},
      {"foreign-file", 1, 0},  {"foreign-folder", 1, 0},
  };
  for (const auto& c : cases) {
    const auto& entry = item(report.items, c.path);
    // Skipping is a finished answer, so these entries still count as inspected, unlike those a
    // budget or a cancellation leaves out.
    EXPECT_TRUE(entry.inspected) << c.path;
    EXPECT_EQ(entry.footprint.skipped, c.skipped) << c.path;
    EXPECT_EQ(entry.footprint.logicalBytes, c.logicalBytes) << c.path;
  }
  // One for each of the five root entries in the table; auth.json adds none.
  EXPECT_EQ(report.total.skipped, 5);
  EXPECT_EQ(report.total.logicalBytes, 100);
}

// Each mount is made in a child with private mounts; the child answers 0 when
// the report is as expected and a distinct code for each difference.
TEST_F(CodexInventoryTest, MountsInsideTheRootAreSkippedNeverEntered) {
  file("auth.json");
  file("sessions/rollout.jsonl", 2000);
  tree.file("elsewhere/data.bin", std::string(3000, 'e'));
  const struct {
    const char* name;
    std::string source;  // empty: a fresh tmpfs holding one file
  } cases[] = {
      {"a tmpfs", ""},
      {"a bind mount of a folder outside", tree / "elsewhere"},
      {"a bind mount of a folder of the root itself", at("sessions")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made outside the child, as the mount needs an existing folder to lie on. It is also the one
    // entry that is expected to be skipped.
    const std::string target = folder("worktrees/mounted");
    file("worktrees/beside.txt", 10);
    const int status = testing::runInPrivateMounts([&] {
      if (!testing::mountForTest(c.source, target)) return 10;
      // Written after the mount, so the file lies on the tmpfs and not in the folder beneath it.
      if (c.source.empty())
        tree.file("codex/worktrees/mounted/on-tmpfs.bin", std::string(500, 't'));
      const auto report = scan();
      if (!report) return 11;
      const auto& work = item(report->items, "worktrees");
      if (work.footprint.skipped != 1) return 12;
      if (work.footprint.logicalBytes != 10 || work.footprint.files != 1) return 13;
      // This matters for the bind mount of sessions: going in would meet rollout.jsonl a second
      // time under the same inode and count it as a repeated link.
      if (work.footprint.repeatedLinks != 0) return 14;
      // 2000 bytes in sessions and 10 beside the mount; auth.json is empty.
      if (report->total.logicalBytes != 2010) return 15;
      return 0;
    });
    EXPECT_EQ(status, 0);
  }
}

TEST_F(CodexInventoryTest, KeepsTheFirstRootItemsAndCountsOnlyThoseVisited) {
  file("auth.json");
  // With auth.json this makes 250 root entries, 50 more than the default limit of 200.
  for (int i = 1; i < 250; ++i) file("entry-" + std::to_string(i), 1);

  const CodexInventoryReport report = scanned();
  EXPECT_EQ(report.items.size(), 200u);
  // Entries past the limit are not added to visited, so the two numbers agree for a root that
  // holds only files.
  EXPECT_EQ(report.visited, 200);
  EXPECT_EQ(report.total.files, 200);
  EXPECT_TRUE(report.total.limited);
  EXPECT_FALSE(report.cancelled);
  // The limit on root items cuts the list short but not the measuring: what is kept is measured in
  // full.
  EXPECT_TRUE(std::ranges::all_of(report.items, &CodexInventoryItem::inspected));
}

TEST_F(CodexInventoryTest, FoldersDeeperThanTheDepthLimitAreNotOpened) {
  file("auth.json");
  std::string chain = "worktrees";
  // Goes down to level 30, well past the default depth limit of 24, so that files remain below the
  // point where the walk stops.
  for (int level = 1; level <= 30; ++level) {
    chain += "/d" + std::to_string(level);
    folder(chain);
    // The file at each level lies one level below its folder.
    file(chain + "/f", 1);
  }

  const CodexInventoryReport report = scanned();
  const auto& work = item(report.items, "worktrees");
  // Folders d1..d24 (levels 1..24) are opened; d25 (level 25) is seen, not
  // opened, so the files in d1..d24 are counted and none deeper.
  EXPECT_EQ(work.footprint.files, 24);
  // The mark is set on the entry that was cut and carried on to the total, so a reader of either
  // knows that the numbers are a lower bound.
  EXPECT_TRUE(work.footprint.limited);
  EXPECT_TRUE(report.total.limited);
  // auth.json, worktrees, and two entries in each of d1..d24 plus d1 itself.
  EXPECT_EQ(report.visited, 2 + 1 + 24 * 2);
}

TEST_F(CodexInventoryTest, GeneratedFoldersAreListedOnlyDirectlyInsideTheWorkFolders) {
  file("auth.json");
  file("worktrees/app/node_modules/left-pad/index.js", 300);
  // A generated folder inside another one. It gets no line of its own, but its 200 bytes count
  // towards the outer node_modules.
  file("worktrees/app/node_modules/left-pad/node_modules/inner/index.js", 200);
  // The name build would qualify elsewhere in a work folder, but nothing below .git is listed.
  file("worktrees/app/.git/build/object", 50);
  file("worktrees/app/src/dist/bundle.js", 900);
  file("worktrees/node_modules/x.js", 400);
  file("projects/tool/target/debug/tool", 700);
  file("skills/helper/node_modules/y.js", 800);
  file("build/output", 10);  // a root entry of no work category

  const CodexInventoryReport report = scanned();
  // Sorted by size across all work folders: 900, 700, 500 and 400 bytes. The folders under skills
  // and the root entry build do not appear.
  EXPECT_EQ(paths(report.projectArtifacts),
            (std::vector<std::string>{"worktrees/app/src/dist", "projects/tool/target",
                                      "worktrees/app/node_modules", "worktrees/node_modules"}));
  for (const auto& artifact : report.projectArtifacts) {
    EXPECT_EQ(artifact.category, CodexInventoryCategory::work);
    EXPECT_TRUE(artifact.inspected);
  }
  const auto& modules = item(report.projectArtifacts, "worktrees/app/node_modules");
  // The 300 bytes of left-pad and the 200 of the folder nested in it.
  EXPECT_EQ(modules.footprint.logicalBytes, 500);
  EXPECT_EQ(modules.footprint.files, 2);
  // Their bytes stay in their root entries.
  EXPECT_EQ(item(report.items, "worktrees").footprint.logicalBytes, 300 + 200 + 50 + 900 + 400);
}

TEST_F(CodexInventoryTest, GeneratedFoldersPastTheLimitAreCountedButNotListed) {
  file("auth.json");
  // One project more than the 100 generated folders that are listed by default.
  for (int i = 0; i < 101; ++i) file("worktrees/p" + std::to_string(i) + "/dist/a.js", 10);

  const CodexInventoryReport report = scanned();
  EXPECT_EQ(report.projectArtifacts.size(), 100u);
  // The shortened list is marked on the total alone, so total.limited can be true while each root
  // entry is complete.
  EXPECT_TRUE(report.total.limited);
  const auto& work = item(report.items, "worktrees");
  EXPECT_EQ(work.footprint.files, 101);
  EXPECT_FALSE(work.footprint.limited);  // the list is full, the measure is not
}

TEST_F(CodexInventoryTest, AFolderThatChangesWhileListedCountsAsChanged) {
  const struct {
    const char* name;
    std::function<void()> change;
    std::int64_t folderChanged;
    std::int64_t totalChanged;  // a replaced folder changes the root as well
  } cases[] = {
      {"gains an entry", [this] { file("sessions/new.jsonl"); }, 1, 1},
      {"loses an entry", [this] { std::filesystem::remove(at("sessions/old.jsonl")); }, 1, 1},
      {"is replaced",
       [this] {
         std::filesystem::rename(at("sessions"), at("sessions-moved"));
         folder("sessions");
       },
       1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new root, since the one before has added, removed or replaced
    // something in it.
    std::filesystem::remove_all(root);
    folder("");
    file("auth.json");
    file("sessions/old.jsonl", 10);
    // An old time, so that a change made now shows even on a coarse clock.
    const timespec old[2] = {{1'000'000, 0}, {1'000'000, 0}};
    // Has to follow the creation of old.jsonl, which would otherwise set the folder's time back to
    // the present.
    ASSERT_EQ(::utimensat(AT_FDCWD, at("sessions").c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    const std::string sessions = at("sessions");
    bool changed = false;
    onClock = [&] {
      // The flag makes the change happen once, at the first clock reading with sessions open.
      // Without it a later reading would repeat the change, for example rename the new folder over
      // the old one.
      if (!changed && isOpenHere(sessions)) {
        changed = true;
        c.change();
      }
    };
    const CodexInventoryReport report = scanned();
    // The hook refers to locals of this loop pass and must be gone before they are.
    onClock = nullptr;
    // Makes sure that the walk read the clock while it held the folder open; otherwise the counts
    // below would say nothing.
    ASSERT_TRUE(changed);
    EXPECT_EQ(item(report.items, "sessions").footprint.changed, c.folderChanged);
    // Replacing sessions renames and creates entries in the root itself, so the root counts as
    // changed too: 1 + 1 = 2.
    EXPECT_EQ(report.total.changed, c.totalChanged);
  }
}

TEST_F(CodexInventoryTest, ACancelledFlagBeforeTheWalkGivesAnEmptyCancelledReport) {
  file("auth.json", 5);
  file("sessions/a", 5);
  cancellation.cancel();
  // A cancelled scan is still a report and not an error; scanned() would throw if it were refused.
  const CodexInventoryReport report = scanned();
  EXPECT_TRUE(report.items.empty());
  EXPECT_TRUE(report.cancelled);
  EXPECT_TRUE(report.total.limited);
  EXPECT_EQ(report.visited, 0);
}

TEST_F(CodexInventoryTest, CancellingDuringTheWalkLeavesTheRestUnmeasured) {
  file("auth.json", 5);
  file("config.toml", 5);
  file("sessions/a", 5);
  file("sessions/b", 5);
  file("logs/x.log", 5);
  file("skills/s", 5);
  const std::string sessions = at("sessions");
  // Cancels at the first clock reading that finds sessions open, so the walk is stopped inside
  // that folder and not between two entries.
  onClock = [&] {
    if (isOpenHere(sessions)) cancellation.cancel();
  };
  const CodexInventoryReport report = scanned();
  EXPECT_TRUE(report.cancelled);
  EXPECT_TRUE(report.total.limited);
  // The root was listed before the cancellation, so all five entries appear, measured or not.
  EXPECT_EQ(report.items.size(), 5u);
  EXPECT_TRUE(item(report.items, "sessions").footprint.limited);

  const auto order = listingOrder(root);
  // Points one past sessions, which therefore belongs to the inspected part although its own
  // measure is cut short.
  const auto after = std::ranges::find(order, "sessions") + 1;
  for (auto name = order.begin(); name != order.end(); ++name) {
    const auto& entry = item(report.items, *name);
    if (name < after) {
      EXPECT_TRUE(entry.inspected) << *name;
    } else {
      EXPECT_FALSE(entry.inspected) << *name;
      EXPECT_EQ(entry.footprint.logicalBytes, 0) << *name;
      EXPECT_TRUE(entry.footprint.limited) << *name;
    }
  }
}

TEST_F(CodexInventoryTest, OutOfBudgetRootEntriesAreListedUnmeasuredAndSortedByPath) {
  file("b", 10);
  file("auth.json", 10);
  file("a/inside", 10);
  // Each comparison with NaN is false, so a plain "elapsed > limit" would never stop the walk. The
  // case below makes sure that such a limit counts as no time.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    // The values stand for entries, depth, time, root items and listed generated folders, in that
    // order. Each case spoils one of them and leaves the others at workable values.
    CodexInventoryLimits limits;
    std::size_t items;
  } cases[] = {
      // Exactly the root's entries: all listed, none measured.
      {"entries for the listing only", {3, 24, 5.0, 200, 100}, 3},
      {"no entries", {0, 24, 5.0, 200, 100}, 0},
      {"negative entries", {-5, 24, 5.0, 200, 100}, 0},
      {"no time", {25'000, 24, 0.0, 200, 100}, 0},
      {"time not a number", {25'000, 24, nan, 200, 100}, 0},
      {"negative root items", {25'000, 24, 5.0, -1, 100}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CodexInventoryReport report = scanned(c.limits);
    EXPECT_TRUE(report.total.limited);
    // Running out of budget sets limited but not cancelled, so the two ways of stopping can be
    // told apart.
    EXPECT_FALSE(report.cancelled);
    ASSERT_EQ(report.items.size(), c.items);
    if (c.items == 0) continue;
    // Unmeasured entries all have size 0, so the path alone decides the order.
    EXPECT_EQ(paths(report.items), (std::vector<std::string>{"a", "auth.json", "b"}));
    for (const auto& entry : report.items) {
      EXPECT_FALSE(entry.inspected);
      EXPECT_EQ(entry.footprint.logicalBytes, 0);
      EXPECT_TRUE(entry.footprint.limited);
    }
  }
}

TEST_F(CodexInventoryTest, TheDeadlineStopsTheWalkAsTheClockPassesIt) {
  file("auth.json", 1);
  // With auth.json there are 21 files, more than can be measured in the time allowed.
  for (int i = 0; i < 20; ++i) file("sessions/s" + std::to_string(i), 1);
  // A copy taken before the hook moves now, needed below to work out how much time went by.
  const Clock::time_point start = now;
  // Each look at the clock takes a tenth of a second.
  onClock = [&] { now += std::chrono::milliseconds(100); };
  const CodexInventoryReport report = scanned({25'000, 24, 1.0, 200, 100});
  EXPECT_TRUE(report.total.limited);
  // At a tenth of a second for each look, the limit of 1.0 is used up after about ten looks, so
  // some of the 21 files must be left out.
  EXPECT_LT(report.total.files, 21);
  // The scan counts from its first reading, which had already moved the clock by 0.1. With 12
  // readings the clock is 1.2 ahead of start and elapsed is 1.1. The tolerance covers the rounding
  // of doubles.
  EXPECT_NEAR(report.elapsed, std::chrono::duration<double>(now - start).count() - 0.1, 1e-9);
}

TEST(CodexFootprint, ByteSumsSaturateAndMarkTheSumLimited) {
  constexpr auto largest = std::numeric_limits<std::int64_t>::max();
  CodexFootprint sum{largest - 1, 10, 1, 0, 0, 0, false};
  // largest - 1 + 5 would overflow, so the sum stays at largest and limited becomes true although
  // neither side had it set. The other fields add up as usual: 10 + 10 is 20 and 1 + 1 is 2.
  sum += CodexFootprint{5, 10, 1, 2, 3, 4, false};
  EXPECT_EQ(sum, (CodexFootprint{largest, 20, 2, 2, 3, 4, true}));
  CodexFootprint plain;
  // The mark on the right-hand side carries over without any overflow, so one incomplete part
  // makes the total incomplete.
  plain += CodexFootprint{1, 2, 3, 0, 0, 0, true};
  EXPECT_TRUE(plain.limited);
}

}  // namespace
}  // namespace quarvel
