#pragma once

#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelBackup/RetiredBackup.h"
#include "QuarvelSystem/FileSafetyCalls.h"

namespace quarvel {

// What becomes of one retired folder after a crash, under its lock.
struct RetiredBackupRecovery {
  // Looks at `retired` (state `found`) and sets its state, url, manifest and
  // bytes as BackupRetention::recover describes. False when the folder is
  // gone since it was listed.
  static bool recover(RetiredBackup& retired, const BackupEngine::StepHook& hook = {},
                      const FileSafetyCalls& calls = FileSafetyCalls::system());

  // The sizes of the regular files below an open folder, reached without
  // links and within the bounds of a backup folder's inventory (16 levels,
  // 2,204 items); what cannot be read is not counted.
  static std::int64_t bytesBelow(int folder);
};

}  // namespace quarvel
