#pragma once

#include <functional>
#include <string>

#include <QString>

namespace quarvel {

// How the file manager is asked to show a path: selected in the folder that
// holds it (ShowItems), or with a window opened at the folder itself
// (ShowFolders).
enum class RevealStyle { selectItem, openFolder };

// Called at most once, after the call returned, when neither the file
// manager nor the desktop's handler for folders could show the path.
using RevealFailed = std::function<void()>;

// What showing a path does outside the process; tests replace each part.
struct FileManagerCalls {
  // Whether there is a session bus to ask a file manager on.
  std::function<bool()> sessionBus;
  // Asks org.freedesktop.FileManager1 `method` for one URI; `answered` gets
  // true once a file manager took the call, false when none did.
  std::function<void(const QString& method, const QString& uri, std::function<void(bool)> answered)>
      askFileManager;
  // Opens a folder with the desktop's default handler; false when refused.
  std::function<bool(const std::string& folder)> openFolder;
};

// The session bus and QDesktopServices.
FileManagerCalls desktopFileManagerCalls();

// Shows a folder, or a regular file, in the desktop's file manager: the
// org.freedesktop.FileManager1 call on the session bus, else a folder opened
// with the desktop's handler for folders (the one that holds the item, or the
// folder itself for RevealStyle::openFolder). The item is first checked to
// exist, reached without links, as what the call says it is; it is never
// opened or run. False when that check fails and nothing was asked; when it
// is asked and nothing can show it, `failed` is called later.
bool revealInFileManager(const std::string& folder, RevealFailed failed = {},
                         RevealStyle style = RevealStyle::selectItem,
                         const FileManagerCalls& calls = desktopFileManagerCalls());
bool revealFileInFileManager(const std::string& file, RevealFailed failed = {},
                             const FileManagerCalls& calls = desktopFileManagerCalls());
// Either of the two above, by what `item` is: a folder or a regular file,
// selected in the folder that holds it.
bool revealItemInFileManager(const std::string& item, RevealFailed failed = {},
                             const FileManagerCalls& calls = desktopFileManagerCalls());

// What a reveal in the background shows: a folder, a regular file, or
// either by what the item is.
enum class RevealTarget { folder, file, item };

// The reveal for a caller already off the main thread: the item is checked
// here; `calls` are used as on the main thread (the file manager is asked and
// the desktop's handler run there, `failed` called there). The answer is the
// check's, as revealInFileManager's.
bool revealFromTask(const std::string& path, RevealTarget target, RevealFailed failed = {},
                    RevealStyle style = RevealStyle::selectItem,
                    FileManagerCalls calls = desktopFileManagerCalls());

// The same, without the window waiting: the item's check and the session
// bus's connection are made on a thread of their own, so that an item on a
// file system that stopped answering, or a bus slow to connect, never holds
// the main thread. Returns at once. `calls` are used as on the main thread:
// the file manager is asked and the desktop's handler run there, neither of
// which waits. On the main thread, `missing` is called when the check fails
// and nothing was asked, `failed` when nothing could show the item. Both may
// run after their caller is gone, so they must check that it still exists.
void revealInBackground(const std::string& path, RevealTarget target, RevealFailed missing,
                        RevealFailed failed = {}, RevealStyle style = RevealStyle::selectItem,
                        FileManagerCalls calls = desktopFileManagerCalls());

}  // namespace quarvel
