#pragma once

#include <string>

namespace quarvel {

// Shows a folder selected in the desktop's file manager: the
// org.freedesktop.FileManager1 ShowItems call on the session bus, else the
// folder that holds it opened with the desktop's handler for folders. The
// folder is first checked to exist as a folder reached without links; the
// item itself is never opened or run. Reports nothing when it cannot show it.
void revealInFileManager(const std::string& path);

}  // namespace quarvel
