#pragma once

#include <QString>

#include <optional>
#include <string>

#include "QuarvelTrash/InterruptedMove.h"
#include "QuarvelTrash/MoveRecovery.h"

// The texts of the interrupted moves: the Trash page's block that lists
// them and the category home's line. Every text is an English/Spanish pair.
namespace quarvel::interrupted_move_texts {

QString heading(bool english);
// What is true of every row shown: all of them moves to Trash whose item
// waits staged, or any mix.
QString introduction(bool allStagedMoves, bool english);
QString reading(bool english);
QString working(bool english);
QString readFailed(bool english);

// The item's name, or what stands in for it when nothing records it.
QString itemName(const InterruptedMove& move, bool english);
// "Folder · 12 MB", "File · 3 kB", or the leftover's own line.
QString kindLine(const InterruptedMove& move, bool english, const std::string& size);
QString originalPath(const InterruptedMove& move, bool english);
// "Started: " and the date; a fixed text when no record gives one.
QString started(bool english, const std::optional<std::string>& date);
QString stagingFolder(const InterruptedMove& move, bool english);
QString leftoverNote(bool english);
QString changedFolder(const std::string& path, bool english);
// Where the item is now; empty for a row that cannot tell.
QString place(const InterruptedMove& move, bool english);
// A folder found elsewhere by its identity: where Put back returns the item.
QString movedFolder(const InterruptedMove& move, bool english);
// A recorded folder that was not found: its last known place.
QString outOfReach(const InterruptedMove& move, bool english);
// A record that cannot be read.
QString unreadable(const InterruptedMove& move, bool english);
// A deletion after a backup: what it is, and the backup that holds it.
QString deletion(const InterruptedMove& move, bool english);
QString backupLine(const InterruptedMove& move, bool english);

QString putBackButton(bool english);
QString putBackWhatIsLeftButton(bool english);
QString removeLeftoverButton(bool english);
QString revealButton(bool english);
QString showWhereItWasButton(bool english);
QString restoreBackupButton(bool english);

// What the last action did, for the status line.
QString putBackDone(const std::string& itemName, bool english);
QString putBackDone(const InterruptedMove& move, bool english);
QString leftoverRemoved(bool english);
// Why "Put back" or "Remove leftover" moved nothing.
QString refusal(RecoveryRefusal reason, bool english);
// The same below the row of the item it concerns, naming it.
QString refusal(RecoveryRefusal reason, const std::string& itemName, bool english);

// Why no move starts while the journal folder is refused: where and why.
QString journalRefusal(const MoveJournalRefusal& refusal, bool english);
// Something in the journal folder that is not one of the user's records.
QString notRecord(const std::string& path, bool english);
// After the first of them: how many more there are.
QString moreNotRecords(std::size_t more, bool english);

// The Trash page's top line while interrupted moves exist.
QString topLine(int moves, bool english);
// The same line while no interrupted move is listed but the journal folder
// takes no record.
QString journalTopLine(bool english);

// The category home's line; empty when there is nothing to say.
QString homeLine(int items, int leftovers, bool english);

}  // namespace quarvel::interrupted_move_texts
