#pragma once

#include <string>

namespace quarvel {

// Shows an item selected in the desktop's file manager: the
// org.freedesktop.FileManager1 ShowItems call on the session bus, else the
// folder that holds it opened with the desktop's handler for folders. The
// item is first checked to exist, reached without links, as what the call
// says it is; it is never opened or run. False when that check fails and
// nothing was asked of the file manager; a file manager that then cannot
// show it is not reported.
bool revealInFileManager(const std::string& folder);
bool revealFileInFileManager(const std::string& file);

}  // namespace quarvel
