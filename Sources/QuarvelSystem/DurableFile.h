#pragma once

#include <sys/types.h>

#include <string_view>

#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/FileSafetyCalls.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// The one way a file that a person's data depends on (a recovery receipt, a
// journal) is written: a crash at any moment leaves either no file under its
// name or the whole of it, never a part.
struct DurableFile {
  // Prefix of the hidden file a write goes through; one left behind is the
  // trace of a write cut short, never a file of its own.
  static constexpr std::string_view stagingPrefix = ".Quarvel-Writing-";

  // Writes `bytes` into a new hidden file of the open folder (created
  // exclusively, never through a link, with exactly `mode`), flushes it,
  // renames it to `name` without replacing anything and flushes the folder.
  // EEXIST when `name` exists. On a failure before the rename the hidden
  // file is removed and nothing is left; a failure to flush the folder after
  // it leaves `name` in place, its durability unknown.
  //
  // The hidden file is stagingPrefix + `stagingId`: the id of the work the
  // file belongs to (a move's UUID), so that one left behind can be told
  // apart; a fresh UUID when empty. `stagingId` holds no "/".
  static SystemResult<void> create(int folder, std::string_view name, std::string_view bytes,
                                   mode_t mode = 0600,
                                   const FileSafetyCalls& calls = FileSafetyCalls::system(),
                                   std::string_view stagingId = {});

  // The same write, for a file its writer keeps locked: an exclusive flock
  // is taken on the hidden file before it gets its name, so the name never
  // holds an unlocked file of this write, and the file is handed back open.
  // With `replace`, an existing `name` is replaced (its old file keeps any
  // lock its holder has until closed).
  static SystemResult<FileDescriptor> createLocked(
      int folder, std::string_view name, std::string_view bytes, mode_t mode,
      std::string_view stagingId, bool replace,
      const FileSafetyCalls& calls = FileSafetyCalls::system());
};

}  // namespace quarvel
