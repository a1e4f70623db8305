/*
 * Checks how CacheCleanupActivity::inspect decides whether running processes use a cache that is
 * to be cleaned. Most tests write processes into a FakeOpenFileTable, wrap its root in an
 * OpenFileReader and compare the answer: a coverage that counts hidden processes, an inUse refusal
 * that names holders, or activityUnknown. A process blocks by its program, when that belongs to
 * the cache's provider, or by an open file, working folder or mapping inside a target. The last
 * test uses real child processes instead of a fake table.
 */
#include "QuarvelCacheCleanup/CacheCleanupActivity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "QuarvelSystem/FakeOpenFileTable.h"

namespace quarvel {
namespace {

using testing::FakeOpenFileTable;
using testing::TemporaryFolder;
using ActivityResult = std::expected<CacheActivityCoverage, CacheCleanupError>;

// The status text written by hand in the "too many processes" case repeats this number, so the two
// must change together.
constexpr uid_t user = 1000;

// Builds a new reader for the call and keeps the whole refusal, holders included; inspectTable
// reduces it to the reason for tests that do not compare holders.
CacheActivityResult inspectNaming(const FakeOpenFileTable& table, CacheProvider provider,
                                  const std::vector<std::string>& targets, uid_t owner = user) {
  return CacheCleanupActivity::inspect(provider, targets,
                                       OpenFileReader(testing::readerSetup(table.root(), owner)));
}

// The verdict alone.
ActivityResult inspectTable(const FakeOpenFileTable& table, CacheProvider provider,
                    const std::vector<std::string>& targets, uid_t owner = user) {
  auto result = inspectNaming(table, provider, targets, owner);
  if (!result) return std::unexpected(result.error().reason);
  return *result;
}

TEST(CacheCleanupActivity, OwnerExecutablesBlockTheirOwnCachesOnly) {
  struct Case {
    std::string executable;
    CacheProvider provider;
    bool blocks;
  };
  using P = CacheProvider;
  // Names are matched as programs, not as loose prefixes: python3.12 and Conda count for pip,
  // while uvicorn is not uv, cpython is not python and javaws is not java. The provider matters
  // too, so chrome does not block a brave cache.
  const std::initializer_list<Case> cases = {
      {"/usr/bin/python3.12", P::pip, true},
      {"/home/ana/.local/bin/pipx", P::pip, true},
      {"/usr/bin/pip3", P::pip, true},
      {"/opt/pypy/bin/pypy3", P::pip, true},
      {"/home/ana/.cargo/bin/uv", P::pip, true},
      {"/opt/conda/bin/Conda", P::pip, true},
      {"/usr/bin/uvicorn", P::pip, false},
      {"/usr/bin/cpython", P::pip, false},
      {"/usr/bin/python3", P::java, false},
      {"/usr/lib/jvm/java-17/bin/java", P::java, true},
      {"/home/ana/app/gradlew", P::java, true},
      {"/usr/bin/kotlinc", P::java, true},
      {"/usr/bin/javaws", P::java, false},
      {"/opt/google/chrome/chrome", P::chrome, true},
      {"/opt/google/chrome/chrome_crashpad_handler", P::chrome, true},
      {"/Applications/Google Chrome.app/Contents/MacOS/Google Chrome", P::chrome, true},
      {"/usr/lib/chromium/chromium", P::chrome, true},
      {"/opt/google/chrome/chrome", P::brave, false},
      {"/opt/brave.com/brave/brave", P::brave, true},
      {"/Applications/Brave Browser.app/Contents/MacOS/Brave Browser", P::brave, true},
      {"/opt/brave.com/brave/brave", P::chrome, false},
      {"/opt/google/chromex", P::chrome, false},
  };
  for (const auto& item : cases) {
    // A new table for each case keeps an earlier program from blocking a later one. The process
    // holds nothing in the target, so the verdict rests on its executable.
    FakeOpenFileTable table;
    table.add(FakeOpenFileTable::Process(30).runs(item.executable));
    const auto result = inspectTable(table, item.provider, {"/home/ana/.cache/pip"});
    if (item.blocks) {
      ASSERT_FALSE(result.has_value()) << item.executable;
      EXPECT_EQ(result.error(), CacheCleanupError::inUse) << item.executable;
    } else {
      EXPECT_EQ(result, ActivityResult(CacheActivityCoverage{0})) << item.executable;
    }
  }
}

TEST(CacheCleanupActivity, ValidateProviderPathsStopsAtTheFirstVerdict) {
  using E = CacheCleanupError;
  // The paths are judged in order: /bin/sh passes and java gives inUse. In the next call the empty
  // path comes before java, so the answer is activityUnknown although an owner follows. A nullopt
  // path counts as unknown as well, and an empty result means that nothing blocks.
  EXPECT_EQ(CacheCleanupActivity::validateProviderPaths({"/bin/sh", "/usr/bin/java"},
                                                        CacheProvider::java),
            E::inUse);
  EXPECT_EQ(CacheCleanupActivity::validateProviderPaths({"/bin/sh", "", "/usr/bin/java"},
                                                        CacheProvider::java),
            E::activityUnknown);
  EXPECT_EQ(CacheCleanupActivity::validateProviderPaths({std::nullopt}, CacheProvider::pip),
            E::activityUnknown);
  EXPECT_EQ(CacheCleanupActivity::validateProviderPaths({"/bin/sh"}, CacheProvider::pip),
            std::nullopt);
}

TEST(CacheCleanupActivity, AReferenceInsideATargetBlocksAndAMerePrefixDoesNot) {
  const std::string target = "/home/ana/.cache/pip/http";
  struct Case {
    const char* name;
    std::function<void(FakeOpenFileTable::Process&)> set;
    std::vector<std::string> targets;
    bool blocks;
  };
  // The match follows whole path parts. With the target .../pip/http, a file in .../pip/httpx
  // shares the leading characters but not the folder, and the parent .../pip lies above it, so
  // neither blocks. The suffix " (deleted)" is what Linux adds to the link of a removed file that
  // a process still has open.
  const std::initializer_list<Case> cases = {
      {"file below", [&](auto& p) { p.holding({target + "/a/b"}); }, {target}, true},
      {"the target itself", [&](auto& p) { p.holding({target}); }, {target}, true},
      {"deleted file below",
       [&](auto& p) { p.holding({target + "/a (deleted)"}); },
       {target},
       true},
      {"target given with a slash",
       [&](auto& p) { p.holding({target + "/a"}); },
       {target + "/"},
       true},
      {"working folder inside", [&](auto& p) { p.in(target + "/sub"); }, {target}, true},
      {"mapped file inside", [&](auto& p) { p.mapping({target + "/lib.so"}); }, {target}, true},
      {"longer name", [&](auto& p) { p.holding({target + "x/a"}); }, {target}, false},
      {"parent", [&](auto& p) { p.holding({"/home/ana/.cache/pip"}); }, {target}, false},
      {"elsewhere", [](auto& p) { p.holding({"/etc/hosts"}).in("/home/ana"); }, {target}, false},
  };
  for (const auto& item : cases) {
    FakeOpenFileTable table;
    FakeOpenFileTable::Process process(50);
    process.runs("/usr/bin/vim");
    item.set(process);
    table.add(process);
    const auto result = inspectTable(table, CacheProvider::pip, item.targets);
    if (item.blocks) {
      EXPECT_EQ(result, ActivityResult(std::unexpected(CacheCleanupError::inUse))) << item.name;
    } else {
      EXPECT_EQ(result, ActivityResult(CacheActivityCoverage{0})) << item.name;
    }
  }
}

// A refusal names up to five of the processes it found, each once, in the
// order of their ids: the owner's programs and those holding a file there.
TEST(CacheCleanupActivity, AnInUseRefusalNamesTheProcessesItFound) {
  const std::string cache = "/home/ana/.cache/pip";
  FakeOpenFileTable table;
  table.add(FakeOpenFileTable::Process(5).runs("/usr/bin/bash").holding({"/etc/hosts"}));
  table.add(FakeOpenFileTable::Process(7).runs("/usr/bin/python3.11"));
  table.add(FakeOpenFileTable::Process(9).runs("/usr/bin/vim").holding({cache + "/http/a"}));
  table.add(FakeOpenFileTable::Process(11).named("kworker"));
  table.add(FakeOpenFileTable::Process(13).runs("/usr/bin/less").in(cache));
  table.add(FakeOpenFileTable::Process(15).runs("/usr/bin/pypy3 (deleted)"));
  table.add(FakeOpenFileTable::Process(17).runs("/usr/bin/uv"));
  const auto result = inspectNaming(table, CacheProvider::pip, {cache});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().reason, CacheCleanupError::inUse);
  // Holders carry the last part of the executable's path without " (deleted)", so process 15 is
  // listed as pypy3. bash holds a file elsewhere and kworker is given no executable, so 5 and 11
  // are absent; less is listed for its working folder.
  EXPECT_EQ(result.error().holders,
            (std::vector<ProcessHolder>{
                {"python3.11", 7}, {"vim", 9}, {"less", 13}, {"pypy3", 15}, {"uv", 17}}));

  // An unknown answer found first names no one; one found after a holder
  // does not change the verdict.
  const auto unreadable = [](FakeOpenFileTable& t, int pid) {
    t.add(FakeOpenFileTable::Process(pid).runs("/bin/sh"));
    // A plain file in place of the cwd link makes reading it as a link fail with an error other
    // than a refusal of access, so the answer is unknown and not a hidden process.
    std::filesystem::remove(t.folder() / (std::to_string(pid) + "/cwd"));
    t.folder().file(std::to_string(pid) + "/cwd");
  };
  // Ids give the order of judging: here the unreadable process 3 comes before python3 at 4, and in
  // unknownAfter the holder at 3 comes before the unreadable 4.
  FakeOpenFileTable unknownFirst;
  unreadable(unknownFirst, 3);
  unknownFirst.add(FakeOpenFileTable::Process(4).runs("/usr/bin/python3"));
  EXPECT_EQ(inspectNaming(unknownFirst, CacheProvider::pip, {cache}),
            CacheActivityResult(std::unexpected(CacheCleanupError::activityUnknown)));
  FakeOpenFileTable unknownAfter;
  unknownAfter.add(FakeOpenFileTable::Process(3).runs("/usr/bin/python3"));
  unreadable(unknownAfter, 4);
  EXPECT_EQ(inspectNaming(unknownAfter, CacheProvider::pip, {cache}),
            CacheActivityResult(
                std::unexpected(CacheActivityRefusal(CacheCleanupError::inUse, {{"python3", 3}}))));
}

TEST(CacheCleanupActivity, ManyTargetsAreLookedUpByAncestor) {
  std::vector<std::string> targets;
  for (int index = 0; index < 12; ++index) targets.push_back("/c/t" + std::to_string(index));
  // The list and the set hold the same twelve targets, /c/t0 to /c/t11. /c/t11/a/b matches through
  // its ancestor /c/t11, while /c/t111 merely starts with the same characters. An empty or
  // relative path does not match, even when it ends in a target's text.
  const std::set<std::string> set(targets.begin(), targets.end());
  EXPECT_TRUE(CacheCleanupActivity::matches("/c/t11/a/b", targets, set));
  EXPECT_TRUE(CacheCleanupActivity::matches("/c/t3", targets, set));
  EXPECT_FALSE(CacheCleanupActivity::matches("/c/t111", targets, set));
  EXPECT_FALSE(CacheCleanupActivity::matches("/c", targets, set));
  EXPECT_FALSE(CacheCleanupActivity::matches("", targets, set));
  EXPECT_FALSE(CacheCleanupActivity::matches("relative/c/t3", targets, set));
}

TEST(CacheCleanupActivity, HiddenProcessesAreCountedAndStillJudgedByName) {
  // The kernel's refusal needs a user it binds: a child as the other user.
  const uid_t owner = ::geteuid() == 0 ? testing::otherUser : ::geteuid();
  struct Case {
    std::string name;
    CacheProvider provider;
    ActivityResult expected;
  };
  // Process 60 hides its links, so bash is clear but counted as 1, while python3 and java are
  // refused by name alone. The readable vim with id 61 adds nothing to the count.
  const std::initializer_list<Case> cases = {
      {"bash", CacheProvider::pip, CacheActivityCoverage{1}},
      {"python3", CacheProvider::pip, std::unexpected(CacheCleanupError::inUse)},
      {"java", CacheProvider::java, std::unexpected(CacheCleanupError::inUse)},
  };
  for (const auto& item : cases) {
    FakeOpenFileTable table(TemporaryFolder::Access::everyone);
    table.add(FakeOpenFileTable::Process(60).named(item.name).owner(owner).in("/tmp"));
    table.add(
        FakeOpenFileTable::Process(61).owner(owner).runs("/usr/bin/vim").holding({"/etc/hosts"}));
    // Non-dumpable: its links are the kernel's to show, not the user's.
    for (const char* link : {"exe", "cwd", "root"}) {
      std::filesystem::remove(table.folder() / ("60/" + std::string(link)));
      table.folder().file("60/" + std::string(link) + "-hidden");
    }
    ::chmod((table.folder() / "60/fd").c_str(), 0);
    ::chmod((table.folder() / "60/maps").c_str(), 0);
    // The comparison is made in the child and comes back as its exit status, because a failed
    // EXPECT in another process would not fail this test.
    const int status = testing::runAsOtherUser([&] {
      return inspectTable(table, item.provider, {"/home/ana/.cache/pip"}, owner) == item.expected
                 ? 0
                 : 1;
    });
    EXPECT_EQ(status, 0) << item.name;
  }
}

TEST(CacheCleanupActivity, WhatCannotBeReadIsUnknownNeverClear) {
  struct Case {
    const char* name;
    std::function<void(FakeOpenFileTable&)> make;
  };
  const std::initializer_list<Case> cases = {
      {"unexpected entry",
       [](FakeOpenFileTable& t) {
         t.add(FakeOpenFileTable::Process(70).runs("/bin/sh"));
         std::filesystem::remove(t.folder() / "70/cwd");
         t.folder().file("70/cwd");
       }},
      {"too many processes",
       [](FakeOpenFileTable& t) {
         for (int pid = 2; pid < 2 + 4096; ++pid) {
           t.folder().file(std::to_string(pid) + "/status",
                           "Name:\tx\nUid:\t1000\t1000\t1000\t1000\n");
         }
       }},
      {"too many references",
       [](FakeOpenFileTable& t) {
         t.add(FakeOpenFileTable::Process(70).runs("/bin/sh").mapping({}));
         std::string maps;
         for (int index = 0; index < 30001; ++index) {
           maps += "7f00-7f01 r--p 0 08:01 1 /lib/l" + std::to_string(index) + "\n";
         }
         t.folder().file("70/maps", maps);
       }},
  };
  for (const auto& item : cases) {
    FakeOpenFileTable table;
    item.make(table);
    // No program here belongs to java and no path lies under /c, so a check that skipped what it
    // could not read would wrongly answer clear.
    EXPECT_EQ(inspectTable(table, CacheProvider::java, {"/c"}),
              ActivityResult(std::unexpected(CacheCleanupError::activityUnknown)))
        << item.name;
  }
  // A missing table too.
  EXPECT_EQ(CacheCleanupActivity::inspect(
                CacheProvider::java, {"/c"},
                OpenFileReader(testing::readerSetup("/nonexistent-proc", user))),
            ActivityResult(std::unexpected(CacheCleanupError::activityUnknown)));
  // The deadline: a clock that jumps a second at every reading.
  FakeOpenFileTable table;
  for (int pid = 2; pid < 8; ++pid) table.add(FakeOpenFileTable::Process(pid).runs("/bin/sh"));
  // The clock moves by its readings and not by real time: the first returns 1 s, the second 2 s,
  // and so on. The check thus runs out of time on a machine of any speed, without a sleep.
  auto now = std::chrono::steady_clock::time_point{};
  EXPECT_EQ(CacheCleanupActivity::inspect(
                CacheProvider::java, {"/c"},
                OpenFileReader(testing::readerSetup(
                    table.root(), user, [&now] { return now += std::chrono::seconds(1); }))),
            ActivityResult(std::unexpected(CacheCleanupError::activityUnknown)));
}

TEST(CacheCleanupActivity, ASecondCheckWaitsAndThenHasItsOwnTime) {
  FakeOpenFileTable table;
  table.add(FakeOpenFileTable::Process(2).runs("/bin/sh"));
  std::mutex mutex;
  std::condition_variable changed;
  bool firstInside = false, release = false;
  std::atomic<int> secondClockReads = 0;

  // The first check's clock blocks at its first reading until released.
  const OpenFileReader first(testing::readerSetup(table.root(), user, [&] {
    // wait gives the mutex up while blocked, so the test can set release. The flag then stays
    // true, and later readings of this clock return at once.
    std::unique_lock lock(mutex);
    firstInside = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    return std::chrono::steady_clock::now();
  }));
  // The second check may not start its time (read its clock) before the
  // first one ends.
  const OpenFileReader second(testing::readerSetup(table.root(), user, [&] {
    ++secondClockReads;
    return std::chrono::steady_clock::now();
  }));
  CacheActivityResult firstResult, secondResult;
  std::thread one(
      [&] { firstResult = CacheCleanupActivity::inspect(CacheProvider::java, {"/c"}, first); });
  {
    // The second thread starts once the first check is known to be inside; otherwise the second
    // could go first and read its clock at once.
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return firstInside; });
  }
  std::thread two(
      [&] { secondResult = CacheCleanupActivity::inspect(CacheProvider::java, {"/c"}, second); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(secondClockReads.load(), 0);
  {
    // release must be set before the joins, or the first check would never end; setting it under
    // the mutex keeps the waiting clock from missing the change.
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  one.join();
  two.join();
  EXPECT_EQ(firstResult, ActivityResult(CacheActivityCoverage{0}));
  EXPECT_EQ(secondResult, ActivityResult(CacheActivityCoverage{0}));
  // Proves that the second check does read this clock, so the zero above came from waiting.
  EXPECT_GT(secondClockReads.load(), 0);
}

// The real process table, as the other user so that only the processes the
// test starts belong to it.
TEST(CacheCleanupActivity, RealProcessesHoldingTheFolderBlockIt) {
  TemporaryFolder folder(TemporaryFolder::Access::everyone);
  const auto cache = folder.folder("cache/sub", 0777).parent_path();
  ::chmod(cache.c_str(), 0777);
  folder.file("cache/held.bin", "x", 0666);
  folder.folder("elsewhere", 0777);

  // Failures are told apart by exit status: 10 for prctl, 11 for a refusal before a child is
  // started, 12 for the open file, 13 for the working folder and 14 for a process outside the
  // cache.
  const int status = testing::runAsOtherUser([&]() -> int {
    // Dropping the user made this process non-dumpable, which would hide its
    // children's links from their own user.
    if (::prctl(PR_SET_DUMPABLE, 1) != 0) return 10;
    // Starts a child that takes hold of something and then waits. Two pipes keep the steps in
    // order: one byte on ready tells the parent that hold has run, and the child then blocks
    // reading gate until the parent closes release. The child must close its own copy of gate's
    // write end, or that read would never see the end of the pipe.
    const auto start = [](const std::function<void()>& hold, int& release) -> pid_t {
      int ready[2], gate[2];
      if (::pipe(ready) != 0 || ::pipe(gate) != 0) return -1;
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(ready[0]);
        ::close(gate[1]);
        hold();
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(gate[0], &byte, 1);
        ::_exit(0);
      }
      ::close(ready[1]);
      ::close(gate[0]);
      char byte = 0;
      (void)!::read(ready[0], &byte, 1);
      ::close(ready[0]);
      // The caller now owns this descriptor and must pass it to stop, which closes it first and
      // then waits; the other way round both processes would wait for each other.
      release = gate[1];
      return child;
    };
    const auto check = [&] {
      return CacheCleanupActivity::inspect(CacheProvider::java, {cache.string()});
    };
    const auto stop = [](pid_t child, int release) {
      ::close(release);
      ::waitpid(child, nullptr, 0);
    };
    // Other tests may run processes as the same user at the same time, and a
    // hidden one among them is counted: clear is any coverage.
    if (!check().has_value()) return 11;

    int release = -1;
    const std::string held = (cache / "held.bin").string();
    // The descriptor is not closed by the callback: it lives until the child exits, which keeps
    // held.bin in use during the check.
    pid_t child = start([&] { (void)::open(held.c_str(), O_RDONLY); }, release);
    const auto refused = check();
    const bool openFileBlocks =
        refused == ActivityResult(std::unexpected(CacheCleanupError::inUse)) &&
        std::ranges::count(refused.error().holders, child, &ProcessHolder::pid) == 1;
    stop(child, release);
    if (!openFileBlocks) return 12;

    const std::string inside = (cache / "sub").string();
    child = start([&] { (void)!::chdir(inside.c_str()); }, release);
    const bool cwdBlocks = check() == ActivityResult(std::unexpected(CacheCleanupError::inUse));
    stop(child, release);
    if (!cwdBlocks) return 13;

    const std::string outside = (folder / "elsewhere").string();
    child = start([&] { (void)!::chdir(outside.c_str()); }, release);
    const bool clear = check().has_value();
    stop(child, release);
    return clear ? 0 : 14;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace quarvel
