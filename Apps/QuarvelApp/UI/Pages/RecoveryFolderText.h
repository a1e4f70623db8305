#pragma once

#include <QString>

#include <string>

namespace quarvel {

// Why nothing is acted on beside a staging folder that an interrupted move
// to the Trash left: which item it holds, that the Trash page puts it back,
// and why the rows beside it cannot be picked. The item is the one the
// area's review read in the folder (RecoveryFolderItems), if any.
QString recoveryFolderText(const std::string& folder, bool english);
QString recoveryFolderText(const std::string& folder, const std::string& item, bool english);

// The Codex page's line above its review of a project that holds such a
// folder: which item is in it, and that the Trash page puts it back.
QString recoveryInProjectText(const std::string& folder, bool english);
// The button below it that opens the Trash page.
QString openTrashPageButton(bool english);

// The Files page's note once an interrupted move in the explored folder was
// dealt with on the Trash page: the result is out of date until scanned again.
QString recoveryResolvedNote(bool english);

// The exploration's note above its list of such folders, and the line that
// names the item one of them holds.
QString recoveryFoldersNote(bool english);
QString recoveryItemLine(const std::string& item, bool english);

}  // namespace quarvel
