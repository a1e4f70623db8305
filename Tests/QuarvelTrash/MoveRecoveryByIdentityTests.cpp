#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <future>
#include <string>
#include <vector>

#include "QuarvelTrash/MoveJournal.h"
#include "QuarvelTrash/MoveRecovery.h"
#include "QuarvelTrash/TrashDemoEngine.h"
#include "QuarvelTrash/TrashMover.h"
#include "Support/HangDeadline.h"
#include "Support/KilledMoveChecks.h"
#include "Support/TemporaryFolder.h"
#include "TrashMoveFixtures.h"

// A move cut short whose folder went elsewhere, whose staged entry was
// swapped, whose record cannot be read, or whose journal folder others may
// touch: the list still names it, and Put back acts only on what the move
// took in, wherever its folder now is.

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::PersonalFolder;
using testing::TemporaryFolder;

void writeFile(const std::string& path, const std::string& text) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0) << path;
  ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(file);
}

struct IdentityHome : PersonalFolder {
  MoveRecovery recovery(std::vector<std::string> sightings = {}) const {
    return MoveRecovery(moves(), trash(), std::move(sightings), home.path().native());
  }

  // The review of files directly in `folder`, a folder of Documents.
  TrashReviewPlan reviewIn(const std::string& folder, const std::vector<std::string>& files) const {
    const auto where = TrashDemoScope::selection(folder, {.directCleanupEnabled = true}, context);
    if (!where) throw std::runtime_error("no scope for " + folder);
    std::vector<ImmediateFile> rows;
    for (const std::string& name : files) {
      rows.push_back({name, 0, testing::identityOf(folder + "/" + name)});
    }
    auto plan =
        TrashDemoEngine::reviewSelection(*where, testing::identityOf(folder), {}, rows, {});
    if (!plan || plan->items.size() != files.size()) throw std::runtime_error("review failed");
    return *plan;
  }

  // The plan's move, in a child that dies at `step`.
  void killedAt(const TrashReviewPlan& plan, TrashMoveStep step) const {
    ASSERT_TRUE(testing::killedAt(step, [&](const TrashMoveStepHook& hook) {
      const TrashMover mover(trash(), hook);
      TrashDemoEngine::execute(plan, mover.itemMover(), moves(), hook);
    }));
  }

  // The one listed move, read within the hang deadline.
  RecoveryListing listed(std::vector<std::string> sightings = {}) const {
    auto reading = std::async(std::launch::async, [this, sightings] {
      return recovery(sightings).list();
    });
    if (reading.wait_for(testing::hangDeadline) != std::future_status::ready) {
      ADD_FAILURE() << "the list hung";
      std::_Exit(1);  // the hung thread cannot be joined
    }
    auto listing = reading.get();
    if (!listing) throw std::runtime_error("the list failed");
    return *listing;
  }
};

// The folder that held the item, or the one above it, renamed after the
// kill: the move is found by its folder's identity and put back into the
// renamed folder, also when it went far from its old place in the home and
// a link took its old name. Moved out of the home, it is still listed with
// its last path.
TEST(MoveRecoveryByIdentity, AFolderRenamedAfterTheKillIsFoundAndPutBackThere) {
  struct Case {
    const char* what;
    std::function<std::string(IdentityHome&)> rename;  // gives the item's new path, empty when out of reach
    // The record names no staging folder identity (the move stopped before
    // writing it): found through the folder that held the item.
    bool stagingUnrecorded = false;
  };
  TemporaryFolder away;
  TemporaryFolder canary;
  // Five levels below the home, beside Documents, a link in the old place:
  // no near search from Documents (the nearest folder left) reaches it.
  const auto farAway = [&](IdentityHome& h) {
    const fs::path aside = h.home / "Aside/1-ex/lib6/1.0";
    fs::create_directories(aside);
    fs::rename(h.entry("Projects"), aside / "Projects");
    fs::create_directory_symlink(canary.path(), h.entry("Projects"));
    return (aside / "Projects/report.txt").native();
  };
  const std::vector<Case> cases = {
      {"the folder that held it",
       [](IdentityHome& h) {
         fs::rename(h.entry("Projects"), h.entry("Projects-2026"));
         return h.entry("Projects-2026/report.txt");
       }},
      {"the folder above it",
       [](IdentityHome& h) {
         fs::rename(h.documents(), h.home / "Docs");
         return (h.home / "Docs/Projects/report.txt").native();
       }},
      {"far away in the home, a link in its place", farAway},
      {"far away, the staging folder's identity not recorded", farAway, true},
      {"moved out of the home",
       [&](IdentityHome& h) {
         fs::rename(h.entry("Projects"), away / "Projects");
         return std::string();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IdentityHome home;
    home.home.file("Documents/Projects/report.txt", "informe");
    home.killedAt(home.reviewIn(home.entry("Projects"), {"report.txt"}), TrashMoveStep::staged);
    const std::string recorded = testing::stagingFoldersIn(home.entry("Projects")).at(0);
    if (c.stagingUnrecorded) {
      const std::string record = home.moves() + "/" + testing::namesIn(home.moves()).at(0);
      const std::string text = testing::readWhole(record);
      const std::regex staging(R"re("staging(Device|Inode)":"[0-9]+",)re");
      const std::string without = std::regex_replace(text, staging, "");
      ASSERT_NE(without, text);
      writeFile(record, without);
    }
    const std::string now = c.rename(home);

    const RecoveryListing listing = home.listed();
    ASSERT_EQ(listing.moves.size(), 1u);
    const InterruptedMove& move = listing.moves.front();
    EXPECT_EQ(move.itemName, "report.txt");
    EXPECT_EQ(move.originalPath, home.entry("Projects/report.txt"));
    if (now.empty()) {
      EXPECT_EQ(move.kind, InterruptedMove::Kind::outOfReach);
      EXPECT_EQ(move.folder, InterruptedMove::Folder::unknown);
      EXPECT_EQ(move.stagingPath, recorded);
      const auto refused = home.recovery().putBack(move.id);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().reason, RecoveryRefusal::notFound);
      EXPECT_EQ(refused.error().folder, home.documents()) << "the nearest folder that is left";
      EXPECT_EQ(home.listed().moves, listing.moves) << "never dropped";
      fs::remove_all(away / "Projects");
      continue;
    }
    const std::string staging = fs::path(now).parent_path() / fs::path(recorded).filename();
    EXPECT_EQ(move.kind, InterruptedMove::Kind::holdsItem);
    EXPECT_EQ(move.folder, InterruptedMove::Folder::moved);
    EXPECT_EQ(move.stagingPath, staging);
    EXPECT_EQ(move.recordedStagingPath, recorded);
    EXPECT_EQ(move.putBackPath, now);
    EXPECT_EQ(move.item, InterruptedMove::Item::staged);
    // An area page's notice of the renamed folder reads the same move.
    EXPECT_EQ(home.recovery().describe(staging), move);

    ASSERT_TRUE(home.recovery().putBack(move.id));
    EXPECT_EQ(testing::readWhole(now), "informe");
    EXPECT_FALSE(testing::exists(staging));
    EXPECT_TRUE(testing::namesIn(home.moves()).empty());
    EXPECT_TRUE(testing::namesIn(canary.path()).empty()) << "a link is never followed";
  }
}

// Whatever was put in the staged entry's place after the kill is never given
// the user's name: the record's identity, or the receipt's inode and type
// without a record, must match.
TEST(MoveRecoveryByIdentity, PutBackRefusesAnEntrySwappedInTheStagingFolder) {
  struct Case {
    const char* what;
    std::function<void(const std::string& staged)> swap;
  };
  const std::vector<Case> cases = {
      {"a link to another file",
       [](const std::string& staged) {
         fs::remove(staged);
         fs::create_symlink("/etc/passwd", staged);
       }},
      // Made before the staged entry goes, so that it never takes its inode.
      {"another file", [](const std::string& staged) {
         writeFile(staged + ".other", "not mine");
         fs::rename(staged + ".other", staged);
       }},
  };
  for (const bool recorded : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (recorded ? ", recorded" : ", receipt only"));
      IdentityHome home;
      home.home.file("Documents/nota.txt", "mine");
      home.killedAt(home.review({}, {"nota.txt"}), TrashMoveStep::staged);
      const std::string staging = testing::stagingFoldersIn(home.documents()).at(0);
      c.swap(staging + "/nota.txt");
      if (!recorded) fs::remove_all(home.moves());
      const auto recovery = home.recovery({staging});
      const std::string id = staging.substr(staging.size() - 36);
      const auto refused = recovery.putBack(id);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().reason, RecoveryRefusal::changed);
      EXPECT_FALSE(fs::exists(fs::symlink_status(home.entry("nota.txt"))));
      EXPECT_TRUE(fs::exists(fs::symlink_status(staging + "/nota.txt")));
    }
  }
}

// A record that cannot be read is listed: from the receipt of a staging
// folder a review found with its id, or on its own; once its move is put
// back through the receipt, the record goes too.
TEST(MoveRecoveryByIdentity, ARecordThatCannotBeReadIsStillListed) {
  IdentityHome home;
  home.home.file("Documents/nota.txt", "mine");
  home.killedAt(home.review({}, {"nota.txt"}), TrashMoveStep::staged);
  const std::string staging = testing::stagingFoldersIn(home.documents()).at(0);
  const std::string record = home.moves() + "/" + testing::namesIn(home.moves()).at(0);
  const std::string id = testing::namesIn(home.moves()).at(0).substr(0, 36);
  writeFile(record, "{cut short");

  const RecoveryListing alone = home.listed();
  ASSERT_EQ(alone.moves.size(), 1u);
  EXPECT_EQ(alone.moves.front().id, id);
  EXPECT_EQ(alone.moves.front().kind, InterruptedMove::Kind::unreadable);
  EXPECT_EQ(alone.moves.front().recordPath, record);

  const RecoveryListing seen = home.listed({staging});
  ASSERT_EQ(seen.moves.size(), 1u);
  EXPECT_EQ(seen.moves.front().kind, InterruptedMove::Kind::holdsItem);
  EXPECT_EQ(seen.moves.front().itemName, "nota.txt");
  EXPECT_EQ(seen.moves.front().stagingPath, staging);
  ASSERT_TRUE(home.recovery({staging}).putBack(id));
  EXPECT_EQ(testing::readWhole(home.entry("nota.txt")), "mine");
  EXPECT_TRUE(testing::namesIn(home.moves()).empty());
}

// A journal folder others may write, holding a FIFO, a link, and another
// user's file locked by them, all named like records: nothing hangs, the
// user's own record is listed and put back, the refusal is named, and no
// new move starts there. A journal folder that is a link lists no record,
// but the staging folders reviews found are listed still.
TEST(MoveRecoveryByIdentity, AJournalOthersMayTouchIsListedAsFarAsItCanBeTrusted) {
  IdentityHome home;
  home.home.file("Documents/nota.txt", "mine");
  home.home.file("Documents/otra.txt", "other");
  home.killedAt(home.review({}, {"nota.txt"}), TrashMoveStep::staged);
  const std::string staging = testing::stagingFoldersIn(home.documents()).at(0);
  ASSERT_EQ(::chmod(home.moves().c_str(), 0777), 0);
  const std::string fifo = home.moves() + "/22222222-3333-4444-8555-666666666666.json";
  const std::string link = home.moves() + "/33333333-4444-4555-8666-777777777777.json";
  const std::string theirs = home.moves() + "/11111111-2222-4333-8444-555555555555.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/etc/passwd", link);
  auto held = std::make_unique<testing::LockHeldByOtherUser>(theirs);

  const RecoveryListing listing = home.listed();
  ASSERT_TRUE(listing.journal.refusal);
  EXPECT_EQ(listing.journal.refusal->problem, MoveJournalProblem::shared);
  EXPECT_EQ(listing.journal.refusal->folder, home.moves());
  auto notRecords = listing.journal.notRecords;
  std::ranges::sort(notRecords);
  EXPECT_EQ(notRecords, (std::vector<std::string>{theirs, fifo, link}));
  ASSERT_EQ(listing.moves.size(), 1u);
  EXPECT_EQ(listing.moves.front().stagingPath, staging);

  // No new move starts in it.
  const TrashMover mover(home.trash());
  const auto refused =
      TrashDemoEngine::execute(home.review({}, {"otra.txt"}), mover.itemMover(), home.moves());
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_FALSE(refused.front().moved);
  EXPECT_EQ(refused.front().cacheFailure, CacheCleanupError::journal);
  EXPECT_EQ(testing::stagingFoldersIn(home.documents()), std::vector<std::string>{staging});

  // A lock on someone else's file under a record's name is no running move.
  ASSERT_TRUE(home.recovery().putBack(listing.moves.front().id));
  EXPECT_EQ(testing::readWhole(home.entry("nota.txt")), "mine");
  held.reset();

  // The journal folder made a link: its records are not read, the sightings are.
  ASSERT_EQ(::chmod(home.moves().c_str(), 0700), 0);
  home.killedAt(home.review({}, {"nota.txt"}), TrashMoveStep::staged);
  const std::string again = testing::stagingFoldersIn(home.documents()).at(0);
  fs::rename(home.moves(), home.moves() + "-real");
  fs::create_symlink(home.moves() + "-real", home.moves());
  const RecoveryListing linked = home.listed({again});
  ASSERT_TRUE(linked.journal.refusal);
  EXPECT_EQ(linked.journal.refusal->problem, MoveJournalProblem::link);
  ASSERT_EQ(linked.moves.size(), 1u);
  EXPECT_EQ(linked.moves.front().stagingPath, again);
  EXPECT_FALSE(linked.moves.front().recorded);
}

}  // namespace
}  // namespace quarvel
