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
QString introduction(bool english);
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

QString putBackButton(bool english);
QString removeLeftoverButton(bool english);
QString revealButton(bool english);

// What the last action did, for the status line.
QString putBackDone(const std::string& itemName, bool english);
QString leftoverRemoved(bool english);
// Why "Put back" or "Remove leftover" moved nothing.
QString refusal(RecoveryRefusal reason, bool english);

// The category home's line; empty when there is nothing to say.
QString homeLine(int items, int leftovers, bool english);

}  // namespace quarvel::interrupted_move_texts
