#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CacheCleanupFixtures.h"
#include "QuarvelCacheCleanup/CacheCleanupBatch.h"
#include "QuarvelTrash/TrashMoveFixtures.h"

// The verified move with the real Trash mover, in homes of the tests' own.

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::CacheHome;
using testing::idle;
using testing::TemporaryFolder;
using Contents = std::map<std::string, std::string>;
using Outcomes = std::vector<TrashMoveOutcome>;

// Original path → contents, of every entry in a Trash folder.
std::map<std::string, Contents> trashed(const std::string& trash) {
  std::map<std::string, Contents> found;
  if (!testing::exists(trash + "/files")) return found;
  for (const std::string& name : testing::namesIn(trash + "/files")) {
    const auto original = testing::infoPath(trash + "/info/" + name + ".trashinfo");
    found[original.value_or("?" + name)] = testing::contentsOf(trash + "/files/" + name);
  }
  return found;
}

// A process of this user that opens a file and keeps it open until it goes.
class Holder {
 public:
  explicit Holder(const std::string& file) {
    int ready[2], gate[2];
    if (::pipe(ready) != 0 || ::pipe(gate) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(gate[1]);
      char byte = ::open(file.c_str(), O_RDONLY) >= 0 ? 1 : 0;
      (void)!::write(ready[1], &byte, 1);
      (void)!::read(gate[0], &byte, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(gate[0]);
    char byte = 0;
    holding_ = ::read(ready[0], &byte, 1) == 1 && byte == 1;
    ::close(ready[0]);
    release_ = gate[1];
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() {
    if (release_ >= 0) ::close(release_);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }

  bool holding() const { return holding_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool holding_ = false;
};

TEST(CacheCleanupMove, AnItemChangedAfterReviewStopsThePlanThere) {
  CacheHome home;
  home.file(home.pip() + "/http/a/1", "one");
  home.file(home.pip() + "/http-v2/b", "two");
  home.file(home.pip() + "/wheels/pkg.whl", "wheel");
  const auto plan = home.prepare(home.pip());
  ASSERT_TRUE(plan.has_value()) << toString(plan.error());
  const Contents http = testing::contentsOf(home.pip() + "/http");
  home.file(home.pip() + "/http-v2/c", "new");
  const Contents httpV2 = testing::contentsOf(home.pip() + "/http-v2");
  const Contents wheels = testing::contentsOf(home.pip() + "/wheels");
  const TrashMover mover(home.trash());

  EXPECT_EQ(CacheCleanup::execute(*plan, idle, mover.itemMover(), home.moves()),
            (Outcomes{{"http", true, std::nullopt, std::nullopt},
                      {"http-v2", false, std::nullopt, CacheCleanupError::changed},
                      {"wheels", false, std::nullopt, std::nullopt}}));
  EXPECT_EQ(trashed(home.trash()), (std::map<std::string, Contents>{{home.pip() + "/http", http}}));
  EXPECT_EQ(testing::contentsOf(home.pip() + "/http-v2"), httpV2);
  EXPECT_EQ(testing::contentsOf(home.pip() + "/wheels"), wheels);
  EXPECT_TRUE(testing::stagingFoldersIn(home.pip()).empty());

  // What a person sees afterwards: the Trash lists it where it was.
  const std::string command =
      "HOME='" + home.home() + "' XDG_DATA_HOME='" + home.home() + "/.local/share' trash-list 2>&1";
  std::string listed;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) listed += buffer;
  EXPECT_EQ(::pclose(pipe), 0) << listed;
  EXPECT_NE(listed.find(' ' + home.pip() + "/http\n"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("http-v2"), std::string::npos) << listed;
}

TEST(CacheCleanupMove, SomethingElseInTheItemsPlaceIsLeftAlone) {
  struct Case {
    const char* name;
    // Puts something else where "http" was; returns the path of what it moved away.
    std::function<void(const CacheHome&)> swap;
    CacheCleanupError reason;
  };
  const std::initializer_list<Case> cases = {
      {"a link to a folder outside",
       [](const CacheHome& h) {
         fs::rename(h.pip() + "/http", h.home() + "/outside");
         h.folder.link(h.home() + "/outside", h.relative(h.pip() + "/http"));
       },
       CacheCleanupError::permissions},
      {"another folder renamed into its place",
       [](const CacheHome& h) {
         h.file(h.home() + "/other/mine", "not a cache");
         fs::rename(h.pip() + "/http", h.home() + "/outside");
         fs::rename(h.home() + "/other", h.pip() + "/http");
       },
       CacheCleanupError::changed},
  };
  for (const auto& item : cases) {
    CacheHome home;
    home.file(home.pip() + "/http/a", "cached");
    home.file(home.pip() + "/wheels/pkg.whl", "wheel");
    const auto plan = home.prepare(home.pip());
    ASSERT_TRUE(plan.has_value()) << item.name;
    item.swap(home);
    Contents before = testing::contentsOf(home.home());
    const TrashMover mover(home.trash());

    EXPECT_EQ(CacheCleanup::execute(*plan, idle, mover.itemMover(), home.moves()),
              (Outcomes{{"http", false, std::nullopt, item.reason},
                        {"wheels", false, std::nullopt, std::nullopt}}))
        << item.name;
    EXPECT_TRUE(trashed(home.trash()).empty()) << item.name;
    // The home as it was, the link's target and the other folder included.
    Contents after = testing::contentsOf(home.home());
    std::erase_if(after, [](const auto& entry) { return entry.first.starts_with(".local"); });
    std::erase_if(before, [](const auto& entry) { return entry.first.starts_with(".local"); });
    EXPECT_EQ(after, before) << item.name;
  }
}

TEST(CacheCleanupMove, GradleFilesAreJudgedBeforeTheTreesAreCompared) {
  const std::string hash(32, 'a');
  struct Case {
    const char* added;
    CacheCleanupError reason;
  };
  for (const auto& item : {Case{"notes.txt", CacheCleanupError::protected_},
                           Case{"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", CacheCleanupError::changed}}) {
    CacheHome home;
    const std::string cache = home.home() + "/.gradle/caches/build-cache-1";
    home.file(cache + "/" + hash, "entry");
    const auto plan = home.prepare(cache, StorageAreaKind::java);
    ASSERT_TRUE(plan.has_value()) << toString(plan.error());
    home.file(cache + "/" + item.added);
    const TrashMover mover(home.trash());
    EXPECT_EQ(CacheCleanup::execute(*plan, idle, mover.itemMover(), home.moves()),
              (Outcomes{{"build-cache-1", false, std::nullopt, item.reason}}))
        << item.added;
    EXPECT_TRUE(testing::exists(cache + "/" + item.added)) << item.added;
    EXPECT_TRUE(testing::stagingFoldersIn(home.home() + "/.gradle/caches").empty());
  }
}

// The real in-use check, as the other user so that it sees only the
// processes this test starts.
TEST(CacheCleanupMove, AProcessHoldingAnItemKeepsItInPlace) {
  TemporaryFolder shared(TemporaryFolder::Access::everyone);
  const auto base = shared.folder("base", 0700);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(base.c_str(), testing::otherUser, testing::otherUser), 0);
  }

  // Held before the move: that plan is not touched, the next one moves.
  int status = testing::runAsOtherUser([&]() -> int {
    // Dropping the user made this process non-dumpable, which would hide
    // its children's open files from their own user.
    if (::prctl(PR_SET_DUMPABLE, 1) != 0) return 10;
    CacheHome home(base.string());
    home.file(home.chrome("Default") + "/data_0", "held");
    home.file(home.chrome("Profile 1") + "/data_0", "free");
    const auto batch = CacheCleanupBatch::prepare(
        {home.row(home.chrome("Default")), home.row(home.chrome("Profile 1"))},
        StorageAreaKind::browsers, home.policy);
    if (batch.plans.size() != 2) return 11;
    const Contents held = testing::contentsOf(home.chrome("Default"));
    const Contents free = testing::contentsOf(home.chrome("Profile 1"));
    const Holder holder(home.chrome("Default") + "/data_0");
    if (!holder.holding()) return 12;
    const TrashMover mover(home.trash());
    const DiagnosticCancellation cancellation;
    const auto results = CacheCleanupBatch::execute(batch, cancellation, {}, mover.itemMover(), home.moves());
    if (results.size() != 2 || !results[0].attempted ||
        results[0].outcomes != Outcomes{{"Cache", false, std::nullopt, std::nullopt}}) {
      return 13;
    }
    if (results[1].outcomes != Outcomes{{"Cache", true, std::nullopt, std::nullopt}}) return 14;
    if (testing::contentsOf(home.chrome("Default")) != held) return 15;
    if (!testing::stagingFoldersIn(home.policy.chromeFolders[0] + "/Default").empty()) return 16;
    if (trashed(home.trash()) != std::map<std::string, Contents>{{home.chrome("Profile 1"), free}})
      return 17;
    return 0;
  });
  EXPECT_EQ(status, 0);

  // Opened once the item is staged: the check inside the mover sees it
  // there, and the item goes back.
  status = testing::runAsOtherUser([&]() -> int {
    if (::prctl(PR_SET_DUMPABLE, 1) != 0) return 10;
    CacheHome home(base.string());
    home.file(home.chrome("Default") + "/data_0", "late");
    const auto plan = home.prepare(home.chrome("Default"), StorageAreaKind::browsers);
    if (!plan) return 11;
    const Contents before = testing::contentsOf(home.chrome("Default"));
    std::optional<Holder> holder;
    std::vector<std::vector<std::string>> checked;
    CacheCleanupEnvironment environment;
    environment.inspect = [&](CacheProvider provider, const std::vector<std::string>& paths) {
      checked.push_back(paths);
      if (paths.size() == 2 && !holder) holder.emplace(paths[1] + "/data_0");
      return CacheCleanupActivity::inspect(provider, paths);
    };
    const TrashMover mover(home.trash());
    const auto outcomes = CacheCleanup::execute(*plan, {}, mover.itemMover(), home.moves(), environment);
    if (!holder || !holder->holding()) return 12;
    if (outcomes != Outcomes{{"Cache", false, std::nullopt, CacheCleanupError::inUse}}) return 13;
    if (checked.size() != 3 || checked[2][0] != home.chrome("Default") ||
        !checked[2][1].starts_with(home.policy.chromeFolders[0] + "/Default/.Quarvel-Trash-")) {
      return 14;
    }
    if (testing::contentsOf(home.chrome("Default")) != before) return 15;
    if (!testing::stagingFoldersIn(home.policy.chromeFolders[0] + "/Default").empty()) return 16;
    if (!trashed(home.trash()).empty()) return 17;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace quarvel
