#pragma once

#include <functional>
#include <string>

namespace quarvel {

// How far opening the user's Trash got.
enum class TrashOpening {
  trashHandler,   // the desktop's handler of `trash:///` was started
  folderHandler,  // the Trash's files folder was opened with the handler of folders
  none,           // neither: the user has to open the folder by hand
};

struct TrashOpenResult {
  TrashOpening opening = TrashOpening::none;
  std::string filesFolder;  // the Trash's files folder, tried or to be opened by hand
};

// What opening the Trash does outside the process; tests replace each part.
struct TrashOpenCalls {
  // Starts the desktop's default handler for the `trash` scheme on
  // `trash:///`; false when there is none or it could not be started.
  std::function<bool()> openTrashScheme;
  // Starts the desktop's default handler for folders on `folder`; false
  // likewise.
  std::function<bool(const std::string& folder)> openFolder;
};

// GIO's default handlers (`g_app_info_get_default_for_uri_scheme`, and the
// default for `inode/directory`). GIO launches through the session bus, and
// without one it would start a bus of its own: then neither handler is
// started and both calls answer false.
TrashOpenCalls gioTrashOpenCalls();

// Opens the user's Trash: the handler of the `trash` scheme, else the files
// folder, reached without links, with the handler of folders. It blocks while
// it looks the handlers up and starts them: run it in a task.
TrashOpenResult openUserTrash(const std::string& filesFolder, const TrashOpenCalls& calls);

// The same for this user's Trash ($XDG_DATA_HOME/Trash/files) with GIO.
TrashOpenResult openUserTrash();

}  // namespace quarvel
