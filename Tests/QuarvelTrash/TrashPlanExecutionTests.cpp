/*
 * Runs trash move plans against temporary folders on the real filesystem and checks both the
 * reported outcomes and what is left on disk. A test builds a plan, changes something afterwards
 * or from a step hook, then runs TrashDemoEngine::execute with the item mover of a TrashMover. The
 * changes have to come after the review, because the plan holds what was seen then and later
 * differences are what must be detected. In the personal folder tests an entry passes from its
 * root through a staging folder with a receipt into the Trash, whereas the sandbox test expects
 * entries to go straight to the mover.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelTrash/TrashDemoEngine.h"
#include "QuarvelTrash/TrashMover.h"
#include "Support/TemporaryFolder.h"
#include "TrashMoveFixtures.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::PersonalFolder;
using testing::TemporaryFolder;
using Contents = std::map<std::string, std::string>;

// Written into the sandbox's marker file and also passed as trashDemoToken, so the file and the
// option agree when the scope is selected.
constexpr const char* token = "EDDBEBE9-EF18-401A-8A26-AD6722BC44BA";

// Whether `name` lies in the Trash as the entry of `original`, with the
// contents it had.
bool trashedAs(const std::string& trash, const std::string& name, const std::string& original,
               const Contents& contents) {
  // The existence check comes first, so short-circuiting keeps contentsOf from being asked about
  // an entry that is not there. The info file carries the entry's name in the Trash plus
  // ".trashinfo".
  return testing::exists(trash + "/files/" + name) &&
         testing::contentsOf(trash + "/files/" + name) == contents &&
         testing::infoPath(trash + "/info/" + name + ".trashinfo") == original;
}

// One entry in the middle goes stale after the review, which shows that a failure neither stops
// the later entries nor changes the order of the outcomes.
TEST(TrashPlanExecutionTest, EveryEntryIsAttemptedOnceInPlanOrder) {
  PersonalFolder folder;
  folder.home.file("Documents/Fotos/a.jpg", "jpeg");
  folder.home.file("Documents/b.txt", "bee");
  folder.home.file("Documents/c.txt", "sea");
  const TrashReviewPlan plan = folder.review({"Fotos"}, {"b.txt", "c.txt"});
  // Taken before the move, because afterwards the folder is no longer at this path to compare
  // with.
  const Contents photos = testing::contentsOf(folder.entry("Fotos"));
  // Rewritten after the review, from 3 bytes to 12, so the entry no longer matches what the plan
  // recorded.
  folder.home.file("Documents/b.txt", "bee, changed");
  const TrashMover mover(folder.trash());

  const auto outcomes = TrashDemoEngine::execute(plan, mover.itemMover(), folder.moves());

  EXPECT_EQ(outcomes, (std::vector<TrashMoveOutcome>{
                          {"Fotos", true, std::nullopt, std::nullopt},
                          {"b.txt", false, std::nullopt, CacheCleanupError::changed},
                          {"c.txt", true, std::nullopt, std::nullopt},
                      }));
  EXPECT_TRUE(trashedAs(folder.trash(), "Fotos", folder.entry("Fotos"), photos));
  // contentsOf maps relative paths to descriptions. A plain file has a single record under the
  // empty path, here "file:sea".
  EXPECT_TRUE(trashedAs(folder.trash(), "c.txt", folder.entry("c.txt"), {{"", "file:sea"}}));
  EXPECT_EQ(testing::namesIn(folder.documents()), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(testing::readWhole(folder.entry("b.txt")), "bee, changed");

  // A plan without items is valid input and gives no outcomes, rather than an error.
  TrashReviewPlan empty = plan;
  empty.items.clear();
  EXPECT_TRUE(TrashDemoEngine::execute(empty, mover.itemMover(), folder.moves()).empty());
}

// Wraps the real mover to record which entries reach it. A stale entry must be dropped before the
// mover is called, and the entries that do reach it must still lie at their original paths.
TEST(TrashPlanExecutionTest, TheSandboxHandsEntriesStraightToTheMover) {
  TemporaryFolder home;
  home.folder(".local/share", 0700);
  const std::string sandbox = home.folder("Demo", 0700);
  home.file("Demo/.quarvel-trash-demo", token);
  home.file("Demo/a.txt", "a");
  home.file("Demo/b.txt", "b");
  home.file("Demo/c.txt", "c");
  const LocationContext context = testing::contextFor(home.path());
  const auto scope = TrashDemoScope::selection(
      sandbox, {.localValidation = true, .trashDemoRoot = sandbox, .trashDemoToken = token},
      context);
  ASSERT_TRUE(scope.has_value());
  // Everything below holds for a scope that is not personal, so there is no point in going on with
  // another kind.
  ASSERT_FALSE(scope->personal);
  std::vector<ImmediateFile> rows;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    // Each identity is read now, while the files are still as they will be reviewed.
    rows.push_back({name, 0, testing::identityOf(sandbox + "/" + name)});
  }
  const auto plan =
      TrashDemoEngine::reviewSelection(*scope, testing::identityOf(sandbox), {}, rows, {});
  ASSERT_TRUE(plan.has_value());
  ASSERT_EQ(plan->items.size(), 3u);
  // Changed between review and execution, which makes b.txt the one entry that must not be handed
  // over.
  home.file("Demo/b.txt", "b changed");

  const std::string trash = home / ".local/share/Trash";
  const TrashMover real(trash);
  std::vector<std::pair<std::string, std::string>> handed;
  std::vector<TrashMoveStep> steps;
  const auto outcomes = TrashDemoEngine::execute(
      *plan,
      [&](const std::string& path, const std::string& original, const TrashTreeStamp& stamp) {
        // Recorded before the real move, so even an attempt that failed would show up in the list.
        handed.emplace_back(path, original);
        return real.itemMover()(path, original, stamp);
      },
      home / ".local/share/Quarvel/Moves", [&](TrashMoveStep step) { steps.push_back(step); });

  // Unlike in a personal folder, the stale entry comes back here without a cacheFailure: moved is
  // simply false.
  EXPECT_EQ(outcomes, (std::vector<TrashMoveOutcome>{
                          {"a.txt", true, std::nullopt, std::nullopt},
                          {"b.txt", false, std::nullopt, std::nullopt},
                          {"c.txt", true, std::nullopt, std::nullopt},
                      }));
  // Both paths of a pair are equal, meaning the file is taken from its own place and not from a
  // staging folder. b.txt is missing because it was refused earlier.
  EXPECT_EQ(handed, (std::vector<std::pair<std::string, std::string>>{
                        {sandbox + "/a.txt", sandbox + "/a.txt"},
                        {sandbox + "/c.txt", sandbox + "/c.txt"},
                    }));
  // The mover was built without a hook, so this covers the steps that execute itself would report
  // through its last argument.
  EXPECT_TRUE(steps.empty()) << "no careful capture";
  EXPECT_EQ(testing::namesIn(sandbox), (std::vector<std::string>{".quarvel-trash-demo", "b.txt"}));
  EXPECT_TRUE(trashedAs(trash, "a.txt", sandbox + "/a.txt", {{"", "file:a"}}));
}

// Entries replaced while the review waits for the user, or right after the
// receipt is written: the replacement is never moved (nor what a link
// points to), and it is back under its name afterwards.
TEST(TrashPlanExecutionTest, AnEntrySwappedForALinkOrAnotherFileIsNeverMoved) {
  // Two rounds with the same swaps: first all of them at once before execution starts, then one at
  // a time as each receipt is written.
  for (const bool atReceipt : {false, true}) {
    SCOPED_TRACE(atReceipt ? "swapped when the receipt is written" : "swapped after the review");
    PersonalFolder folder;
    TemporaryFolder outside;
    outside.file("secreto.txt", "outside file");
    outside.file("carpeta/x.txt", "outside folder");
    folder.home.file("Documents/Fotos/a.jpg", "jpeg");
    folder.home.file("Documents/nota.txt", "note");
    folder.home.file("Documents/carta.txt", "letter");
    const TrashReviewPlan plan = folder.review({"Fotos"}, {"nota.txt", "carta.txt"});
    const auto outsideBefore = testing::contentsOf(outside.path());
    // Stamps an item in the outside folder relative to an open descriptor of that folder. value()
    // throws if no stamp could be taken, so a failed reading cannot pass as an equal one.
    const auto stamp = [&](const std::string& relative) {
      auto folderFD = openNoLinks(outside.path().native(), O_RDONLY | O_DIRECTORY);
      return TrashTreeStamp::at(folderFD->get(), relative).value();
    };
    const TrashTreeStamp secretStamp = stamp("secreto.txt");
    const TrashTreeStamp folderStamp = stamp("carpeta");

    // Each swap keeps the reviewed entry aside, out of the root.
    const std::map<std::string, std::function<void()>> swaps = {
        {"Fotos",
         [&] {
           // The name has to be freed first, since creating a symlink fails when something already
           // exists there.
           fs::rename(folder.entry("Fotos"), folder.home / "Fotos-aside");
           fs::create_directory_symlink(outside / "carpeta", folder.entry("Fotos"));
         }},
        {"nota.txt",
         [&] {
           fs::rename(folder.entry("nota.txt"), folder.home / "nota-aside");
           fs::create_symlink(outside / "secreto.txt", folder.entry("nota.txt"));
         }},
        {"carta.txt",
         [&] {
           // The replacement holds the same text as the reviewed file, so comparing contents alone
           // could not tell them apart.
           fs::rename(folder.entry("carta.txt"), folder.home / "carta-aside");
           folder.home.file("Documents/carta.txt", "letter");
         }},
    };
    // In the first round this initialiser also performs the swaps, so it must stay after the
    // review and before execute. In the second round the replacement does not exist yet, so an
    // empty identity is returned and never compared.
    const FileIdentity replacedLetter = [&] {
      if (atReceipt) return FileIdentity{};
      for (const auto& [name, swap] : swaps) swap();
      return testing::identityOf(folder.entry("carta.txt"));
    }();
    std::size_t receipts = 0;
    const TrashMoveStepHook hook = [&](TrashMoveStep step) {
      if (atReceipt && step == TrashMoveStep::receiptWritten) {
        // Entries are handled in plan order with one receipt each, so the running count selects
        // the entry to swap: 0 is Fotos, 1 is nota.txt and 2 is carta.txt. A fourth receipt would
        // make at() throw.
        swaps.at(plan.items.at(receipts++).name)();
      }
    };
    const TrashMover mover(folder.trash(), hook);

    // The hook goes to both the mover and execute, so steps reported by either one reach it.
    const auto outcomes = TrashDemoEngine::execute(plan, mover.itemMover(), folder.moves(), hook);

    ASSERT_EQ(outcomes.size(), 3u);
    for (const TrashMoveOutcome& outcome : outcomes) {
      EXPECT_FALSE(outcome.moved) << outcome.name;
      // No recovery path is expected, because nothing may be left behind in a staging folder.
      EXPECT_EQ(outcome.recoveryURL, std::nullopt) << outcome.name;
      EXPECT_EQ(outcome.cacheFailure, CacheCleanupError::changed) << outcome.name;
    }
    // The hook counts only in the second round, so 0 is the fixed value for the first.
    EXPECT_EQ(receipts, atReceipt ? 3u : 0u);
    // read_symlink reads the link itself, which shows that the link is back under the name and not
    // a copy of its target.
    EXPECT_EQ(fs::read_symlink(folder.entry("Fotos")), outside / "carpeta");
    EXPECT_EQ(fs::read_symlink(folder.entry("nota.txt")), outside / "secreto.txt");
    EXPECT_EQ(testing::readWhole(folder.entry("carta.txt")), "letter");
    if (!atReceipt) {
      // Equal text would also fit a copy or the reviewed file. The identity shows that this is the
      // very file that was put there.
      EXPECT_EQ(testing::identityOf(folder.entry("carta.txt")), replacedLetter);
    }
    EXPECT_EQ(testing::contentsOf(outside.path()), outsideBefore);
    EXPECT_EQ(stamp("secreto.txt"), secretStamp);
    EXPECT_EQ(stamp("carpeta"), folderStamp);
    EXPECT_TRUE(testing::stagingFoldersIn(folder.documents()).empty());
    EXPECT_TRUE(testing::namesIn(folder.trash() + "/files").empty());
    EXPECT_TRUE(testing::namesIn(folder.trash() + "/info").empty());
  }
}

// A staged entry swapped for a link after the capture's checks: the Trash
// takes nothing, the link never gets the user's name, and the reviewed
// folder keeps its receipt in the staging folder. Something put beside a
// moved entry keeps the receipt too.
TEST(TrashPlanExecutionTest, TheMoverTakesOnlyTheStagedEntryThatWasChecked) {
  // One intervention at a given step, with the result expected from it. The names in left are
  // compared in order, so they must be written in the order namesIn returns them.
  struct SwapCase {
    const char* name;
    TrashMoveStep at;
    bool swap;  // else a file is put beside the entry
    bool moved;
    std::vector<std::string> left;  // the staging folder's names afterwards
  };
  const std::vector<std::string> swapped = {"Fotos", "Fotos-real", "RECUPERACION.json"};
  const SwapCase cases[] = {
      {"swapped once staged", TrashMoveStep::staged, true, false, swapped},
      {"swapped just before the mover", TrashMoveStep::beforeMover, true, false, swapped},
      {"swapped after the Trash info file", TrashMoveStep::trashInfoWritten, true, false, swapped},
      {"a file put beside it as it moves",
       TrashMoveStep::afterMover,
       false,
       true,
       {"RECUPERACION.json", "otra.txt"}},
  };
  for (const SwapCase& item : cases) {
    SCOPED_TRACE(item.name);
    PersonalFolder folder;
    TemporaryFolder outside;
    outside.file("carpeta/x.txt", "outside folder");
    folder.home.file("Documents/Fotos/a.jpg", "jpeg");
    const TrashReviewPlan plan = folder.review({"Fotos"}, {});
    const Contents contents = testing::contentsOf(folder.entry("Fotos"));
    // Looks the folder up on each call, as it exists only once execution has begun. at(0) throws
    // if there is none, so call it only from a step after its creation or after the size check
    // below.
    const auto staging = [&] { return testing::stagingFoldersIn(folder.documents()).at(0); };
    const TrashMoveStepHook hook = [&](TrashMoveStep step) {
      if (step != item.at) return;
      if (item.swap) {
        fs::rename(staging() + "/Fotos", staging() + "/Fotos-real");
        fs::create_directory_symlink(outside / "carpeta", staging() + "/Fotos");
      } else {
        // home.file takes a path below the home folder, so the staging path is made relative to it
        // first.
        folder.home.file((fs::relative(staging(), folder.home.path()) / "otra.txt").native(),
                         "other");
      }
    };
    const TrashMover mover(folder.trash(), hook);

    const auto outcomes = TrashDemoEngine::execute(plan, mover.itemMover(), folder.moves(), hook);

    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].moved, item.moved);
    ASSERT_EQ(testing::stagingFoldersIn(folder.documents()).size(), 1u);
    EXPECT_EQ(testing::namesIn(staging()), item.left);
    EXPECT_EQ(testing::receiptIn(staging())["originalName"], "Fotos");
    EXPECT_FALSE(testing::exists(folder.entry("Fotos"))) << "nothing took the user's name";
    EXPECT_EQ(
        testing::contentsOf(outside.path()),
        (Contents{{"", "dir"}, {"carpeta", "dir"}, {"carpeta/x.txt", "file:outside folder"}}));
    const auto [listed, status] = testing::trashList(folder.home.path());
    EXPECT_EQ(status, 0) << listed;
    if (item.moved) {
      EXPECT_EQ(outcomes[0].recoveryURL, std::nullopt);
      EXPECT_TRUE(trashedAs(folder.trash(), "Fotos", folder.entry("Fotos"), contents));
      // The leading space and the newline pin the match to a whole path at the end of a line, so a
      // longer path does not count.
      EXPECT_NE(listed.find(" " + folder.entry("Fotos") + "\n"), std::string::npos) << listed;
    } else {
      // When the move is refused, the outcome points to the staging folder, where the reviewed
      // entry now lies as Fotos-real.
      EXPECT_EQ(outcomes[0].recoveryURL, staging());
      EXPECT_EQ(outcomes[0].cacheFailure, CacheCleanupError::changed);
      EXPECT_EQ(testing::contentsOf(staging() + "/Fotos-real"), contents);
      EXPECT_TRUE(testing::namesIn(folder.trash() + "/files").empty());
      EXPECT_TRUE(testing::namesIn(folder.trash() + "/info").empty());
      EXPECT_EQ(listed.find(folder.entry("Fotos")), std::string::npos) << listed;
    }
  }
}

// A process killed at any step leaves the entry whole in exactly one place:
// where it was, in a staging folder whose receipt names it, or in the Trash
// with an info file that names its original path.
TEST(TrashPlanExecutionTest, AMoveKilledAtAnyStepLeavesTheEntryWholeInOnePlace) {
  enum class Place { root, staging, trash };
  // The place changes at two points only: staged, when the entry has left its root, and
  // afterMover. At trashInfoWritten the info file already exists but the entry is still in
  // staging, because the info file is written before the move.
  const std::pair<TrashMoveStep, Place> cases[] = {
      {TrashMoveStep::stagingCreated, Place::root},
      {TrashMoveStep::receiptWritten, Place::root},
      {TrashMoveStep::staged, Place::staging},
      {TrashMoveStep::beforeMover, Place::staging},
      {TrashMoveStep::trashInfoWritten, Place::staging},
      {TrashMoveStep::afterMover, Place::trash},
      {TrashMoveStep::confirmed, Place::trash},
  };
  for (const auto& [killedAt, expected] : cases) {
    SCOPED_TRACE(std::string(toString(killedAt)));
    PersonalFolder folder;
    folder.home.file("Documents/Fotos/a.jpg", "jpeg");
    // A nested folder and a 100000 byte file make a partly copied tree differ from the recorded
    // contents.
    folder.home.file("Documents/Fotos/viaje/b.jpg", std::string(100000, 'b'));
    const TrashReviewPlan plan = folder.review({"Fotos"}, {});
    const Contents contents = testing::contentsOf(folder.entry("Fotos"));

    // Runs in a child so that the kill ends only that process, while the parent examines what it
    // left on disk.
    const int status = testing::runInChild([&] {
      const TrashMoveStepHook hook = [&](TrashMoveStep step) {
        // SIGKILL cannot be caught, so no destructor or cleanup code gets to tidy up after the
        // step.
        if (step == killedAt) ::raise(SIGKILL);
      };
      const TrashMover mover(folder.trash(), hook);
      TrashDemoEngine::execute(plan, mover.itemMover(), folder.moves(), hook);
      return 0;
    });
    EXPECT_EQ(status, 252) << "the child was killed";

    // Every place where the entry turns up is collected. Comparing with a list of one then fails
    // both when the entry is lost and when it exists twice.
    std::vector<Place> places;
    if (testing::exists(folder.entry("Fotos"))) {
      EXPECT_EQ(testing::contentsOf(folder.entry("Fotos")), contents);
      places.push_back(Place::root);
    }
    for (const std::string& staging : testing::stagingFoldersIn(folder.documents())) {
      // A staging folder without the entry is no place of its own, for instance after a kill at
      // stagingCreated, before the entry has moved.
      if (!testing::exists(staging + "/Fotos")) continue;
      EXPECT_EQ(testing::contentsOf(staging + "/Fotos"), contents);
      const auto receipt = testing::receiptIn(staging);
      EXPECT_EQ(receipt["originalName"], "Fotos");
      EXPECT_EQ(receipt["originalParent"], folder.documents());
      places.push_back(Place::staging);
    }
    for (const std::string& name : testing::namesIn(folder.trash() + "/files")) {
      EXPECT_TRUE(trashedAs(folder.trash(), name, folder.entry("Fotos"), contents)) << name;
      places.push_back(Place::trash);
    }
    EXPECT_EQ(places, std::vector<Place>{expected});
  }
}

// What a person runs afterwards: trash-list shows each entry at its original
// path and trash-restore puts it back there.
TEST(TrashPlanExecutionTest, TrashListAndTrashRestoreSeeTheOriginalPaths) {
  PersonalFolder folder;
  folder.home.file("Documents/Fotos de verano/a.jpg", "jpeg");
  // The spaces, the non-ASCII letter, the parentheses and above all the literal percent sign must
  // survive the encoding of the path in the info file.
  folder.home.file("Documents/Informe año 2024 (100%).pdf", "pdf");
  const TrashReviewPlan plan = folder.review({"Fotos de verano"}, {"Informe año 2024 (100%).pdf"});
  std::map<std::string, Contents> before;
  for (const TrashReviewItem& item : plan.items) {
    before[item.name] = testing::contentsOf(folder.entry(item.name));
  }
  const TrashMover mover(folder.trash());
  for (const TrashMoveOutcome& outcome : TrashDemoEngine::execute(plan, mover.itemMover(), folder.moves())) {
    ASSERT_TRUE(outcome.moved) << outcome.name;
  }

  // Points the commands at the temporary home and its Trash instead of those of the user running
  // the tests. It is exported because a plain assignment before a pipeline would reach only its
  // first command, here printf and not trash-restore.
  const std::string environment = "export HOME='" + folder.home.path().native() +
                                  "' XDG_DATA_HOME='" + folder.home.path().native() +
                                  "/.local/share'; ";
  const auto run = [&](const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((environment + command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen failed");
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // Output is read to its end before pclose waits for the shell. For a pipeline the status is
    // that of the last command, so it is trash-restore that must succeed.
    EXPECT_EQ(::pclose(pipe), 0) << command << ": " << output;
    return output;
  };
  const std::string listed = run("trash-list");
  for (const TrashReviewItem& item : plan.items) {
    EXPECT_NE(listed.find(" " + folder.entry(item.name) + "\n"), std::string::npos)
        << item.name << " in:\n"
        << listed;
  }

  for (const TrashReviewItem& item : plan.items) {
    // trash-restore asks for the number of an entry on standard input. The path argument narrows
    // its list to this entry, so 0 selects it.
    const std::string restored =
        run("printf '0\\n' | trash-restore '" + folder.entry(item.name) + "'");
    ASSERT_TRUE(testing::exists(folder.entry(item.name))) << item.name << ":\n" << restored;
    EXPECT_EQ(testing::contentsOf(folder.entry(item.name)), before[item.name]) << item.name;
  }
  // Restoring must remove the info file along with the entry, so both folders end up empty.
  EXPECT_TRUE(testing::namesIn(folder.trash() + "/files").empty());
  EXPECT_TRUE(testing::namesIn(folder.trash() + "/info").empty());
}

}  // namespace
}  // namespace quarvel
