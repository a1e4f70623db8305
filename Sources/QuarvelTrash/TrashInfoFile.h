#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// The info file that describes one entry of a freedesktop.org Trash
// (info/NAME.trashinfo), as the Trash mover writes it and as the recovery
// of an interrupted move finds an orphan of it.
struct TrashInfoFile {
  static constexpr std::string_view suffix = ".trashinfo";
  // The line that names the move which wrote the file; other readers ignore it.
  static constexpr std::string_view moveKey = "X-Quarvel-Move=";

  // The file's text: the original path percent-encoded (everything but
  // letters, digits, "-._~" and "/"), the deletion date in local time, and
  // the move's id when there is one.
  static std::string text(std::string_view originalPath, std::string_view deletionDate,
                          std::string_view moveId);

  // Writes `text` whole as `infoName` in the open info folder: through a
  // hidden file named after the move (never ending in ".trashinfo", so no
  // Trash reader ever sees a part of it), flushed, then renamed to its name
  // without replacing anything. EEXIST when the name is taken.
  static SystemResult<void> write(int infoFolder, std::string_view infoName, std::string_view text,
                                  std::string_view moveId);

  // Removes the info files of move `moveId` that describe `originalPath`
  // and whose entry never reached files/, and the hidden file of a write of
  // it cut short, in the home Trash and the Trash of the mount that holds
  // the staging folder (`staging`, inside the folder at `stagingParent`).
  // Nothing else, and no other program's file, is ever removed.
  static void removeOrphans(const std::string& moveId, const std::string& originalPath,
                            const std::string& homeTrash, const std::string& stagingParent,
                            const struct statx& staging);

  // The name in files/ of the entry that move `moveId` of `originalPath`
  // put in one of the same Trash folders, when its info file and the entry
  // are both there; none otherwise.
  static std::optional<std::string> placed(const std::string& moveId,
                                           const std::string& originalPath,
                                           const std::string& homeTrash,
                                           const std::string& stagingParent,
                                           const struct statx& staging);
};

}  // namespace quarvel
