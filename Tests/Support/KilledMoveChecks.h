#pragma once

// What every moving area's tests check after a move killed at a step: the
// recovery list names the move, Put back returns the item whole (or Remove
// leftover clears what holds nothing of the user's), and nothing of the
// move is left behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuarvelTrash/MoveRecovery.h"
#include "QuarvelTrash/TrashMoveStep.h"
#include "Support/TemporaryFolder.h"
#include "Support/TrashListing.h"
#include "Support/UnguardedScope.h"

namespace quarvel::testing {

// What a tree holds, links not followed, with every entry's modification
// time: "dir", "file:" and its bytes, or "link:" and its target, then "@"
// and the time.
inline std::map<std::string, std::string> withTimes(const std::string& path) {
  const UnguardedScope scope("test check");
  namespace fs = std::filesystem;
  std::map<std::string, std::string> contents;
  const auto describe = [](const fs::path& entry) {
    struct stat status {};
    ::lstat(entry.c_str(), &status);
    std::string text = S_ISLNK(status.st_mode)   ? "link:" + fs::read_symlink(entry).native()
                       : S_ISDIR(status.st_mode) ? std::string("dir")
                                                 : "file:" + readWhole(entry);
    return text + "@" + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec);
  };
  contents[""] = describe(path);
  if (fs::is_directory(fs::symlink_status(path))) {
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
      contents[fs::relative(entry.path(), path).native()] = describe(entry.path());
    }
  }
  return contents;
}

// Runs `move` in a forked child whose step hook ends it at `step`; true when
// it died there.
inline bool killedAt(TrashMoveStep step,
                     const std::function<void(const TrashMoveStepHook& hook)>& move) {
  const pid_t child = ::fork();
  if (child == 0) {
    move([step](TrashMoveStep reached) {
      if (reached == step) ::_exit(9);
    });
    ::_exit(0);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 9;
}

// Where an item is after a kill at a step of its move.
struct KillCase {
  TrashMoveStep step;
  bool holdsItem;  // still in the staging folder
  bool inTrash;    // already in the Trash
  bool noFolder = false;  // killed before its staging folder existed

  // What the recovery list says of the item's place.
  InterruptedMove::Item place() const {
    if (holdsItem) return InterruptedMove::Item::staged;
    return inTrash ? InterruptedMove::Item::inTrash : InterruptedMove::Item::inPlace;
  }
};

// The steps of a careful move through ScopedTrashCapture.
inline const std::vector<KillCase>& captureKillCases() {
  static const std::vector<KillCase> cases = {
      {TrashMoveStep::recorded, false, false, true},
      {TrashMoveStep::stagingCreated, false, false},
      {TrashMoveStep::receiptWritten, false, false},
      {TrashMoveStep::staged, true, false},
      {TrashMoveStep::beforeMover, true, false},
      {TrashMoveStep::trashInfoWritten, true, false},
      {TrashMoveStep::trashRenamed, false, true},
      {TrashMoveStep::afterMover, false, true},
      {TrashMoveStep::confirmed, false, true},
  };
  return cases;
}

// Each case twice: in a plain folder (false), then inside a set-group-ID
// folder (true), whose bit a staging folder made there takes.
inline std::vector<std::pair<bool, KillCase>> alsoInSetGroupIdFolder(
    const std::vector<KillCase>& cases) {
  std::vector<std::pair<bool, KillCase>> both;
  for (const bool setGroupId : {false, true}) {
    for (const KillCase& c : cases) both.emplace_back(setGroupId, c);
  }
  return both;
}

// The info files of the Trash that carry move `id` and whose entry is not in
// files/, and hidden info writes of it.
inline int orphanInfoFiles(const std::string& trash, const std::string& id) {
  const UnguardedScope scope("test check");
  if (!std::filesystem::exists(trash + "/info")) return 0;
  int found = 0;
  for (const std::string& name : namesIn(trash + "/info")) {
    if (name == ".Quarvel-Writing-" + id) ++found;
    if (!name.ends_with(".trashinfo")) continue;
    const std::string text = readWhole(trash + "/info/" + name);
    const std::string entry = name.substr(0, name.size() - std::string_view(".trashinfo").size());
    if (text.find("X-Quarvel-Move=" + id + "\n") != std::string::npos &&
        !std::filesystem::exists(std::filesystem::symlink_status(trash + "/files/" + entry))) {
      ++found;
    }
  }
  return found;
}

// After the kill: the list names the move of `original` in `area` and says
// where the item is; for an item still staged, Put back over a taken name
// moves nothing, then Put back returns it as `before`; for a leftover,
// Remove leftover clears it. A move killed before its staging folder
// existed is not listed, and the list removes its record. Either way no
// staging folder, journal record or info file of the move is left, and
// trash-list (for `home`) lists the item only when it is there.
inline void expectRecovered(const std::string& movesFolder, const std::string& trash,
                            const std::string& home, const std::string& original, MoveArea area,
                            const std::map<std::string, std::string>& before,
                            const KillCase& killed) {
  const UnguardedScope scope("test check");
  const MoveRecovery recovery(movesFolder, trash);
  const std::string parent = original.substr(0, original.rfind('/'));
  if (killed.noFolder) {
    ASSERT_EQ(namesIn(movesFolder).size(), 1u) << "the record stays until a list";
    const auto listing = recovery.list();
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->moves.empty());
    EXPECT_TRUE(namesIn(movesFolder).empty());
    EXPECT_EQ(withTimes(original), before);
    return;
  }
  const auto listing = recovery.list();
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->moves.size(), 1u);
  const InterruptedMove& move = listing->moves.front();
  EXPECT_EQ(move.originalPath, original);
  EXPECT_EQ(move.area, area);
  EXPECT_TRUE(move.recorded);
  EXPECT_EQ(move.stagingPath, parent + "/.Quarvel-Trash-" + move.id);
  EXPECT_EQ(move.folder, InterruptedMove::Folder::whereRecorded);
  EXPECT_EQ(move.putBackPath, original);
  EXPECT_EQ(move.kind,
            killed.holdsItem ? InterruptedMove::Kind::holdsItem : InterruptedMove::Kind::leftover);
  EXPECT_EQ(move.item, killed.place());
  EXPECT_EQ(move.trashName.empty(), !killed.inTrash);
  if (killed.holdsItem) {
    // Its name taken meanwhile: nothing moves, and the reason says so.
    {
      const int taken = ::open(original.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      ASSERT_GE(taken, 0);
      ::close(taken);
      const auto refused = recovery.putBack(move.id);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().reason, RecoveryRefusal::nameTaken);
      EXPECT_EQ(refused.error().folder, parent);
      EXPECT_EQ(readWhole(original), "");
      ::unlink(original.c_str());
    }
    const auto back = recovery.putBack(move.id);
    ASSERT_TRUE(back) << static_cast<int>(back.error().reason);
    EXPECT_EQ(withTimes(original), before);
  } else {
    const auto removed = recovery.removeLeftover(move.id);
    ASSERT_TRUE(removed) << static_cast<int>(removed.error().reason);
  }
  for (const auto& entry : std::filesystem::directory_iterator(parent)) {
    EXPECT_FALSE(entry.path().filename().native().starts_with(".Quarvel-Trash-")) << entry.path();
  }
  EXPECT_TRUE(!std::filesystem::exists(movesFolder) || namesIn(movesFolder).empty());
  const std::string listed = trashList(home).first;
  EXPECT_EQ(listed.find("Unable"), std::string::npos) << listed;
  EXPECT_EQ(listed.find(" " + original + "\n") != std::string::npos, killed.inTrash) << listed;
  // An info file of the move is left only beside an item that reached the Trash.
  EXPECT_EQ(orphanInfoFiles(trash, move.id), 0) << move.id;
}

}  // namespace quarvel::testing
