#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "QuarvelSystem/SystemResult.h"
#include "QuarvelTrash/TrashCaptureError.h"
#include "QuarvelTrash/TrashMoveStep.h"
#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {

// A mover of reviewed entries: takes the entry at `path` away, recording
// `originalPath` as where the user left it (the two differ when the entry
// was staged first). `reviewed` is the entry's own reviewed stamp: a mover
// takes nothing that is not that object.
using TrashItemMover = std::function<std::expected<void, TrashCaptureError>(
    const std::string& path, const std::string& originalPath, const TrashTreeStamp& reviewed)>;

// Where a trashed entry went.
struct TrashedItem {
  std::string trashFolder;  // the Trash that holds it, with its files and info folders
  std::string name;         // its name in both: files/NAME and info/NAME.trashinfo

  std::string path() const { return trashFolder + "/files/" + name; }
  bool operator==(const TrashedItem&) const = default;
};

// Why a move to the Trash failed: the errno, and where the object went
// when the rename took an object other than the reviewed one and it could
// not be renamed back (its info file is kept, so the Trash can restore it).
struct TrashMoveFailure {
  int error = 0;
  std::optional<TrashedItem> inTrash;

  bool operator==(int code) const { return error == code; }
  bool operator==(const TrashMoveFailure&) const = default;
};

// Moves entries to the user's Trash as the freedesktop.org Trash
// standard lays it out, so that file managers, trash-list and
// trash-restore show each one and put it back at its original path.
//
// The info file is written first, whole: through a hidden file named after
// the move, flushed, then renamed to its name without replacing anything;
// it carries the move's id (X-Quarvel-Move=), which other readers ignore.
// Then the entry is renamed into files/ without replacing anything, both
// folders are flushed, and the moved entry is looked at: an object other
// than the reviewed one is renamed back. A failed rename removes the info
// file. The move's id is the UUID of the staging folder the entry is in,
// else a fresh one. An entry on the home
// Trash's mount goes there; any other to its mount's top folder, in
// .Trash/$uid when .Trash is a real folder with the sticky bit, else in
// .Trash-$uid. A folder of the Trash made on the way is flushed with its
// parent before anything is renamed into it. Every folder is opened without
// following a link and must be the user's, not writable by group or others,
// and on the entry's mount: the move is one rename, never a copy, and an
// entry on a mount without a usable Trash stays where it is.
class TrashMover {
 public:
  // `homeTrash` is the home Trash folder ($XDG_DATA_HOME/Trash), resolved by
  // the app; missing folders of it are made with mode 0700 when an entry
  // goes there.
  explicit TrashMover(std::string homeTrash, TrashMoveStepHook hook = {});

  // Moves the entry at the absolute `path` (never following a link in it)
  // and gives where it went, only while the name holds the object
  // `reviewed` stamps (its identity and file type), checked again right
  // before the rename and proved after it. Failures are errno values:
  // ESTALE when the name holds another entry (with `inTrash` set when that
  // entry could not be renamed back), EXDEV when the entry's mount has no
  // Trash it can be renamed into, EACCES for a Trash folder that is not
  // private to the user, EEXIST when no free name was found, or the failing
  // call's own.
  std::expected<TrashedItem, TrashMoveFailure> move(std::string_view path,
                                                    std::string_view originalPath,
                                                    const TrashTreeStamp& reviewed) const;

  // `move` as a mover for plan execution; `moved` learns where each entry,
  // by its original path, went. The mover uses this object, which must
  // outlive it.
  TrashItemMover itemMover(
      std::function<void(const std::string& originalPath, const TrashedItem& trashed)> moved = {})
      const;

  // The info file's text: the original path percent-encoded (everything but
  // letters, digits, "-._~" and "/"), the deletion date in local time, then
  // the move's id.
  static std::string infoText(std::string_view originalPath, std::string_view deletionDate,
                              std::string_view moveId);

 private:
  std::string homeTrash_;
  TrashMoveStepHook hook_;
};

}  // namespace quarvel
