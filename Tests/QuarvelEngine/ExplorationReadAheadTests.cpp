#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "QuarvelEngine/Exploring.h"
#include "QuarvelSystem/FileSystem.h"
#include "Support/Gate.h"
#include "Support/MountedTree.h"
#include "Support/StalledFileSystem.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using std::chrono::milliseconds;
using testing::TemporaryFolder;

constexpr auto hangDeadline = std::chrono::seconds(60);

std::size_t countIn(const char* folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}
std::size_t threadCount() {
  return countIn("/proc/self/task");
}
// The iterator's own descriptor is counted alike every time.
std::size_t descriptorCount() {
  return countIn("/proc/self/fd");
}

template <typename Condition>
bool waitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + hangDeadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

// How many times each of the read-ahead's helper threads has gone to sleep.
std::map<std::string, long> helperSleeps() {
  std::map<std::string, long> sleeps;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name != "readahead") continue;
    std::ifstream status(task.path() / "status");
    constexpr std::string_view field = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with(field)) sleeps[task.path().filename()] = std::stol(line.substr(field.size()));
    }
  }
  return sleeps;
}

std::string folderOf(int directory) {
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(directory)).string();
}

// Every path whose status was asked for, by the walk or by its read-ahead.
struct StatusLog {
  std::mutex mutex;
  std::set<std::string> paths;
  void add(int directory, std::string_view name) {
    std::string path = folderOf(directory) + "/" + std::string(name);
    std::lock_guard lock(mutex);
    paths.insert(std::move(path));
  }
};

// A tree with everything the walk keeps out: hidden folders, "Library",
// dependency and package folders, links to folders, and depth.
void mixedTree(const TemporaryFolder& tree) {
  for (int top = 0; top < 6; ++top) {
    for (int leaf = 0; leaf < 5; ++leaf) {
      for (int file = 0; file < 12; ++file) {
        tree.file("top" + std::to_string(top) + "/leaf" + std::to_string(leaf) + "/f" +
                      std::to_string(file),
                  std::string(static_cast<std::size_t>(file * 7 + leaf), 'x'));
      }
    }
  }
  tree.file(".hidden/inside/a", "a");
  tree.file("top1/Library/inside/b", "b");
  tree.file("top2/node_modules/pkg/c", "c");
  tree.file("top3/Some.app/Contents/d", "d");
  tree.file("deep/1/2/3/4/5/e", "e");
  tree.link((tree / "top0").string(), "top0-link");
  tree.file("root.txt", "root");
}

FolderScanProgress withoutTime(FolderScanProgress progress) {
  progress.elapsed = 0;
  return progress;
}

std::string reportText(const FileCandidatesReport& report) {
  std::ostringstream out;
  report.writeJSON(out, 2);
  return out.str();
}

TEST(ExplorationReadAhead, ResultsAreTheSameWithAndWithoutIt) {
  TemporaryFolder tree;
  mixedTree(tree);
  struct Case {
    const char* name;
    bool excludeDependencies;
    std::int64_t maxDepth;
    std::int64_t trancheEntries;
    FolderReadAhead::Settings settings;
  };
  const Case cases[] = {
      {"defaults", false, 32, 250000, {}},
      {"dependencies left out, shallow", true, 3, 250000, {}},
      {"short tranches", false, 32, 37, {}},
      {"many helpers on a ring", false, 32, 250000, {.helpers = 6, .ringDepth = 16}},
      {"quick to go quiet", false, 32, 250000, {.helpers = 2, .quietFolders = 1, .probeEvery = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto explore = [&](std::optional<FolderReadAhead::Settings> readAhead) {
      LargeFolderOptions options(c.excludeDependencies);
      options.maxDepth = c.maxDepth;
      options.trancheEntries = c.trancheEntries;
      options.maxCandidates = 50;
      Exploring run(tree.path(), options);
      run.environment.readAhead = readAhead;
      run.onPublish = [&](const FolderScanProgress& progress) {
        if (progress.paused) run.control->resume();
      };
      auto result = run.scan(std::chrono::system_clock::time_point(std::chrono::hours(500000)));
      EXPECT_TRUE(result.has_value());
      return result;
    };
    const auto alone = explore(std::nullopt);
    const auto helped = explore(c.settings);
    ASSERT_TRUE(alone && helped);
    EXPECT_EQ(reportText(helped->report), reportText(alone->report));
    EXPECT_EQ(withoutTime(helped->progress), withoutTime(alone->progress));
  }
}

// The read-ahead asks only for what the walk asks for itself, whatever the
// walk keeps out.
TEST(ExplorationReadAhead, GoesOnlyWhereTheWalkGoes) {
  TemporaryFolder tree;
  mixedTree(tree);
  for (bool excludeDependencies : {false, true}) {
    StatusLog walk;
    auto ahead = std::make_shared<StatusLog>();
    LargeFolderOptions options(excludeDependencies);
    options.maxDepth = 4;
    Exploring run(tree.path(), options);
    run.environment.statEntry = [&](int directory, std::string_view name) {
      walk.add(directory, name);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      return statxAt(directory, name);
    };
    // Every request looks slow, as from a cold disk, so the read-ahead never
    // goes quiet.
    run.environment.readAhead = FolderReadAhead::Settings{.helpers = 3};
    run.environment.readAheadStatus = [ahead](int directory, std::string_view name) {
      ahead->add(directory, name);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      return statxAt(directory, name);
    };
    ASSERT_TRUE(run.scan().has_value());
    EXPECT_FALSE(ahead->paths.empty());
    for (const std::string& path : ahead->paths) {
      EXPECT_TRUE(walk.paths.contains(path)) << path;
    }
  }
}

TEST(ExplorationReadAhead, NeverCrossesAMount) {
  using testing::Mounted;
  for (const auto& c : testing::mountCases) {
    SCOPED_TRACE(c.name);
    testing::MountedTree fixture;
    const auto failures = testing::failuresWithMount(fixture, c.mounted, [&]() -> std::string {
      auto ahead = std::make_shared<StatusLog>();
      Exploring run(fixture.walked);
      // A walk slow enough for the helpers to go everywhere they may.
      run.environment.statEntry = [](int directory, std::string_view name) {
        std::this_thread::sleep_for(milliseconds(20));
        return statxAt(directory, name);
      };
      run.environment.readAhead = FolderReadAhead::Settings{.helpers = 2};
      run.environment.readAheadStatus = [ahead](int directory, std::string_view name) {
        ahead->add(directory, name);
        return statxAt(directory, name);
      };
      if (!run.scan()) return "the exploration failed\n";
      std::string found;
      if (!ahead->paths.contains(fixture.walked + "/inner")) found += "no read-ahead\n";
      for (const std::string& path : ahead->paths) {
        const bool insideInner = path.starts_with(fixture.walked + "/inner/");
        const bool innerMounted = c.mounted == Mounted::boundFolder || c.mounted == Mounted::volume;
        if (path.find("secret") != std::string::npos || (insideInner && innerMounted)) {
          found += "the read-ahead reached " + path + "\n";
        }
      }
      return found;
    });
    EXPECT_EQ(failures, "");
  }
}

// A file system that never answers, mounted inside the explored folder: the
// walk and every form of its read-ahead take the mount point's status from
// what the kernel holds, so the exploration ends, counts it once as an error
// and leaves no request behind in it (it then comes down without a detach).
TEST(ExplorationReadAhead, NeverWaitsOnAMountThatNeverAnswers) {
  if (const auto missing = testing::fuseMissing()) GTEST_SKIP() << *missing;
  struct Case {
    const char* name;
    std::optional<FolderReadAhead::Settings> readAhead;
  };
  const Case cases[] = {
      {"the walk alone", std::nullopt},
      {"helper threads", FolderReadAhead::Settings{.helpers = 2}},
      {"helpers on a ring", FolderReadAhead::Settings{.helpers = 2, .ringDepth = 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder tree;
    for (int i = 0; i < 20; ++i) tree.file('d' + std::to_string(i) + "/f", "x");
    const std::string mountPoint = tree.folder("stalled");
    const auto failures = testing::failuresInPrivateMounts([&]() -> std::string {
      auto stalled = testing::StalledFileSystem::mount(mountPoint);
      if (!stalled) return stalled.error() + "\n";
      Exploring run(tree.path());
      run.environment.readAhead = c.readAhead;
      // Each folder the walk enters takes a while, so that the helpers read
      // the root, the mount point with it, long before the walk ends.
      run.environment.statOpenedFolder = [](int descriptor) {
        std::this_thread::sleep_for(milliseconds(10));
        return statxOf(descriptor);
      };
      std::atomic<bool> done = false;
      std::expected<LargeFolderScanResult, ReaderError> result;
      std::thread scanning([&] {
        result = run.scan();
        done = true;
      });
      const bool ended = waitFor([&] { return done.load(); });
      if (!ended) stalled->release();  // frees the walk
      scanning.join();
      if (!ended) return "the exploration waited on the mount\n";
      std::string found;
      if (::umount2(mountPoint.c_str(), 0) != 0) {
        found += std::string("something is left inside the mount: ") + std::strerror(errno) + "\n";
      }
      if (!result) return found + "the exploration failed\n";
      return found + testing::expectEqual("errors", result->progress.errors, std::int64_t{1}) +
             testing::expectEqual("files", result->progress.filesObserved, std::int64_t{20});
    });
    EXPECT_EQ(failures, "");
  }
}

TEST(ExplorationReadAhead, KeepsWithinTheTrancheBudget) {
  TemporaryFolder tree;
  mixedTree(tree);
  LargeFolderOptions options(false);
  options.trancheEntries = 30;
  Exploring run(tree.path(), options);
  FolderReadAhead::Figures figures;
  run.environment.statEntry = [](int directory, std::string_view name) {
    std::this_thread::sleep_for(milliseconds(1));
    return statxAt(directory, name);
  };
  run.environment.readAhead = FolderReadAhead::Settings{.helpers = 4};
  run.environment.readAheadFigures = [&](const FolderReadAhead::Figures& f) { figures = f; };
  // As the engine's single-tranche analysis does: cancel at the first budget.
  run.onPublish = [&](const FolderScanProgress& progress) {
    if (progress.budgetPause) {
      run.token->cancel();
      run.control->resume();
    }
  };
  ASSERT_TRUE(run.scan().has_value());
  EXPECT_GT(figures.entries, 0);
  EXPECT_LE(figures.entries, 30);
}

TEST(ExplorationReadAhead, GoesQuietWhenEverythingIsInMemory) {
  TemporaryFolder tree;
  for (int i = 0; i < 300; ++i) tree.file('d' + std::to_string(i) + "/f", "x");
  Exploring run(tree.path());
  FolderReadAhead::Figures figures;
  // A walk slow enough for the helpers to start before it ends.
  run.environment.statEntry = [](int directory, std::string_view name) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return statxAt(directory, name);
  };
  run.environment.readAhead = FolderReadAhead::Settings{.helpers = 2, .quietFolders = 8};
  run.environment.readAheadFigures = [&](const FolderReadAhead::Figures& f) { figures = f; };
  // The tree was just written: the kernel holds all of it. Written back
  // first, so that no folder waits on its write-back.
  const int fd = ::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::syncfs(fd);
  ::close(fd);
  ASSERT_TRUE(run.scan().has_value());
  EXPECT_GE(figures.dormant, 1) << figures.folders << " folders, " << figures.blocked << " waited";
  EXPECT_LT(figures.folders, 150);
}

// Once dormant the helpers leave, so the walk goes on alone (a second thread
// makes every call with a descriptor dearer); a walk that starts waiting, as
// it does when its reads go to the disk again, calls them back.
TEST(ExplorationReadAhead, DormantLeavesTheWalkAloneUntilItWaits) {
  TemporaryFolder tree;
  for (int i = 0; i < 400; ++i) tree.file('d' + std::to_string(i) + "/f", "x");
  const int fd = ::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::syncfs(fd);
  ::close(fd);
  const std::size_t threadsBefore = threadCount();
  Exploring run(tree.path());
  FolderReadAhead::Figures figures;
  int calls = 0;
  bool alone = false;
  run.environment.statEntry = [&](int directory, std::string_view name) {
    // Busy at first, a walk answered from memory; from the 200th entry on it
    // sleeps in each, a walk that waits.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    if (++calls < 200) {
      while (std::chrono::steady_clock::now() < until) {
      }
    } else {
      if (calls == 200) alone = waitFor([&] { return threadCount() == threadsBefore; });
      std::this_thread::sleep_until(until);
    }
    return statxAt(directory, name);
  };
  run.environment.readAhead = FolderReadAhead::Settings{.helpers = 2, .quietFolders = 8};
  run.environment.readAheadFigures = [&](const FolderReadAhead::Figures& f) { figures = f; };
  ASSERT_TRUE(run.scan().has_value());
  EXPECT_TRUE(alone) << "helpers left running while dormant";
  EXPECT_GE(figures.dormant, 2) << figures.folders << " folders, " << figures.blocked << " waited";
  EXPECT_EQ(threadCount(), threadsBefore);
}

// A slow walk, paused and then cancelled: while paused the read-ahead asks
// for nothing and holds no more than its own copy of the root; after scan
// returns no helper thread and no descriptor is left.
TEST(ExplorationReadAhead, PauseAndCancelLeaveNothingBehind) {
  TemporaryFolder tree;
  for (int folder = 0; folder < 40; ++folder) {
    for (int file = 0; file < 30; ++file) {
      tree.file('d' + std::to_string(folder) + "/f" + std::to_string(file), "x");
    }
  }
  const std::size_t threadsBefore = threadCount();
  const std::size_t descriptorsBefore = descriptorCount();
  constexpr int helpers = 4;

  auto requests = std::make_shared<std::atomic<int>>(0);
  Exploring run(tree.path());
  run.environment.statEntry = [](int directory, std::string_view name) {
    std::this_thread::sleep_for(milliseconds(2));
    return statxAt(directory, name);
  };
  run.environment.readAhead = FolderReadAhead::Settings{.helpers = helpers};
  run.environment.readAheadStatus = [requests](int directory, std::string_view name) {
    ++*requests;
    std::this_thread::sleep_for(milliseconds(5));
    return statxAt(directory, name);
  };
  std::atomic<std::int64_t> visited = 0;
  std::atomic<int> pauses = 0;
  run.onPublish = [&](const FolderScanProgress& progress) {
    visited = progress.visited;
    if (progress.paused) ++pauses;
  };

  std::jthread scanning([&] { EXPECT_TRUE(run.scan().has_value()); });
  ASSERT_TRUE(waitFor([&] { return visited >= 40 && *requests > 0; }));
  EXPECT_GT(threadCount(), threadsBefore);

  run.control->pause();
  ASSERT_TRUE(waitFor([&] { return pauses == 1; }));
  // A request already in the kernel when the pause came may still end; then
  // the helpers leave their folders, keeping only the read-ahead's root
  // beside the walk's folders (the root and one level).
  ASSERT_TRUE(waitFor([&] { return descriptorCount() <= descriptorsBefore + 2 + 1; }));
  const int atPause = *requests;
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(*requests, atPause);

  run.control->resume();
  ASSERT_TRUE(waitFor([&] { return *requests > atPause; }));
  run.control->pause();
  ASSERT_TRUE(waitFor([&] { return pauses == 2; }));
  run.token->cancel();
  scanning.join();

  EXPECT_EQ(threadCount(), threadsBefore);
  EXPECT_EQ(descriptorCount(), descriptorsBefore);
}

// The user pauses and resumes while the walk is inside one request, so the
// walk never meets the pause: paused, the helpers sleep without waking now and
// then; the resume alone sets them going again.
TEST(ExplorationReadAhead, HelpersSleepThroughAPauseAndHearItsEnd) {
  TemporaryFolder tree;
  for (int folder = 0; folder < 100; ++folder) {
    for (int file = 0; file < 30; ++file) {
      tree.file('d' + std::to_string(folder) + "/f" + std::to_string(file), "x");
    }
  }
  auto requests = std::make_shared<std::atomic<int>>(0);
  testing::Gate walkHeld;
  std::atomic<bool> walkInside = false;
  Exploring run(tree.path());
  run.environment.statEntry = [&](int directory, std::string_view name) {
    walkInside = true;
    walkHeld.pass(run.token.get());
    return statxAt(directory, name);
  };
  // Each request waits a little, as on a disk: the helpers never go dormant.
  run.environment.readAhead = FolderReadAhead::Settings{.helpers = 2};
  run.environment.readAheadStatus = [requests](int directory, std::string_view name) {
    ++*requests;
    std::this_thread::sleep_for(milliseconds(1));
    return statxAt(directory, name);
  };
  std::jthread scanning([&] { EXPECT_TRUE(run.scan().has_value()); });
  ASSERT_TRUE(waitFor([&] { return walkInside && *requests > 0; }));

  run.control->pause();
  int settled = 0;
  ASSERT_TRUE(waitFor([&] {
    settled = *requests;
    std::this_thread::sleep_for(milliseconds(50));
    return *requests == settled;
  }));
  const auto asleep = helperSleeps();
  ASSERT_FALSE(asleep.empty());
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(helperSleeps(), asleep) << "a paused helper woke up";
  EXPECT_EQ(*requests, settled);

  run.control->resume();
  EXPECT_TRUE(waitFor([&] { return *requests > settled; })) << "the resume never reached them";
  walkHeld.open();
  run.token->cancel();
  scanning.join();
}

// A request that never comes back from the kernel (a stalled file system)
// does not hold up the walk's end; its helper ends by itself once it does.
TEST(ExplorationReadAhead, AStuckRequestNeverHoldsUpTheWalk) {
  TemporaryFolder tree;
  mixedTree(tree);
  const std::size_t threadsBefore = threadCount();
  const std::size_t descriptorsBefore = descriptorCount();
  auto stalled = std::make_shared<testing::Gate>();
  auto stuck = std::make_shared<std::atomic<int>>(0);

  Exploring run(tree.path());
  run.environment.readAhead = FolderReadAhead::Settings{.helpers = 2};
  run.environment.readAheadStatus = [stalled, stuck](int directory, std::string_view name) {
    ++*stuck;
    stalled->pass();
    --*stuck;
    return statxAt(directory, name);
  };
  // The walk goes on only once a helper is stuck.
  run.environment.statEntry = [stuck](int directory, std::string_view name) {
    waitFor([&] { return *stuck >= 1; });
    return statxAt(directory, name);
  };
  std::optional<std::expected<LargeFolderScanResult, ReaderError>> result;
  std::atomic<bool> returned = false;
  std::jthread scanning([&] {
    result = run.scan();
    returned = true;
  });
  // Ends although a helper is stuck in a request.
  const bool ended = waitFor([&] { return returned.load(); });
  if (!ended) stalled->open();
  scanning.join();
  ASSERT_TRUE(ended);
  ASSERT_TRUE(result && result->has_value());
  EXPECT_TRUE((*result)->progress.traversalFinished);
  EXPECT_GE(*stuck, 1);

  stalled->open();
  EXPECT_TRUE(waitFor([&] { return threadCount() == threadsBefore; }));
  EXPECT_TRUE(waitFor([&] { return descriptorCount() == descriptorsBefore; }));
  EXPECT_EQ(*stuck, 0);
}

}  // namespace
}  // namespace quarvel
