#include "QuarvelBackup/RetiredBackupRecovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "QuarvelBackup/BackupPaths.h"
#include "QuarvelBackup/BackupRetirement.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

// A retired backup folder left by a retirement that a crash or a kill
// stopped. Until its first item was deleted it is the whole backup, and it
// goes back to its own name; after that, or when anything in it changed, it
// is the user's to inspect: nothing here deletes.

namespace quarvel {
namespace {

// Whether `name` in the open folder `parent` is the open folder `folder`.
bool holds(int parent, const std::string& name, int folder) {
  const auto named = TrashTreeStamp::at(parent, name);
  const auto open = TrashTreeStamp::ofOpen(folder);
  return named && open && named->identity == open->identity;
}

// Nothing mounted inside is counted, entered or asked: on the destination's
// local volume, the kernel's reading of an entry tells it apart.
void addBytes(int folder, const struct statx& base, int depth, std::size_t& items,
              std::int64_t& bytes) {
  if (depth > BackupRetirement::deepestFolder) return;
  auto copy = FileDescriptor(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!copy || ::lseek(copy.get(), 0, SEEK_SET) != 0) return;
  auto stream = DirectoryStream::open(std::move(copy));
  if (!stream) return;
  while (true) {
    const auto entry = stream->next();
    if (!entry || !*entry) return;
    if (++items > BackupRetirement::largestInventory + 1) return;
    const std::string name((*entry)->name);
    const auto status = statxHeldAt(stream->descriptor(), name);
    if (!status || crossesMount(base, *status)) continue;
    if (S_ISREG(status->stx_mode)) {
      bytes += static_cast<std::int64_t>(status->stx_size);
    } else if (S_ISDIR(status->stx_mode)) {
      if (const auto child = openDirectoryAt(stream->descriptor(), name)) {
        addBytes(child->get(), base, depth + 1, items, bytes);
      }
    }
  }
}

}  // namespace

std::int64_t RetiredBackupRecovery::bytesBelow(int folder) {
  std::size_t items = 0;
  std::int64_t bytes = 0;
  if (const auto base = statxOf(folder)) addBytes(folder, *base, 0, items, bytes);
  return bytes;
}

bool RetiredBackupRecovery::recover(RetiredBackup& retired, const BackupEngine::StepHook& hook,
                                    const FileSafetyCalls& calls) {
  const std::string url = withoutTrailingSlashes(retired.url);
  const std::string name = lastOf(url);
  const auto destination = BackupEngine::directory(parentOf(url), calls);
  if (!destination) {
    retired.state = RetiredBackup::State::interrupted;
    return true;
  }
  const auto folder = BackupEngine::directory(url, calls);
  if (!folder) {
    if (!statAt(destination->get(), name)) return false;
    retired.state = RetiredBackup::State::interrupted;
    return true;
  }
  // A running retirement holds the lock until it ends; its folder is left
  // alone, whatever state it is in.
  if (::flock(folder->get(), LOCK_EX | LOCK_NB) != 0) {
    retired.state = RetiredBackup::State::running;
    return true;
  }
  // Locked, but perhaps only after that retirement removed it.
  if (!holds(destination->get(), name, folder->get())) {
    if (!statAt(destination->get(), name)) return false;
    retired.state = RetiredBackup::State::running;
    return true;
  }
  if (hook) hook("recover-locked");

  retired.state = RetiredBackup::State::interrupted;
  const auto manifest = BackupEngine::load(url, calls);
  const BackupCancellation cancellation;
  if (!manifest || !BackupRetirement::check(url, *manifest, cancellation, calls)) {
    retired.bytes = bytesBelow(folder->get());
    return true;
  }
  // Whole: its deletion never began.
  retired.manifest = *manifest;
  retired.bytes = manifest->fileBytes();
  retired.state = RetiredBackup::State::keptRetired;
  const std::string published = std::string(BackupManifest::folderPrefix) + manifest->id;
  if (!holds(destination->get(), name, folder->get()) ||
      ::renameat2(destination->get(), name.c_str(), destination->get(), published.c_str(),
                  RENAME_NOREPLACE) != 0) {
    return true;
  }
  retired.state = RetiredBackup::State::renamedBack;
  retired.url = parentOf(url) == "/" ? "/" + published : parentOf(url) + "/" + published;
  if (hook) hook("recover-renamed");
  calls.fsync(destination->get());
  return true;
}

}  // namespace quarvel
