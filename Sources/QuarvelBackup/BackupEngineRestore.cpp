/*
 * Rebuilds a stored backup inside a target folder, either as a new folder or back in the folder it
 * was taken from. BackupEngine::restore makes one Restore object and calls run() once; run() calls
 * prepare(), makes the working folder and hands over to restore(), which copies, sets modes and
 * times, checks the target again and publishes. The descriptors, names and manifest that prepare()
 * stores in the object feed the later steps, so the order is fixed. Before the working folder
 * exists an error is returned bare; afterwards it carries location_. The backup is retired only
 * after a successful run.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelBackup/BackupRetirement.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/DurableFile.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/FolderBeneath.h"
#include "QuarvelSystem/PathText.h"

// Restore. Preparation only reads; then everything is copied into a hidden
// working folder inside the target and checked there, and only a finished,
// checked copy is published, by exclusive renames that never replace what
// already stands in the target folder.

namespace quarvel {
namespace {

using Failed = std::unexpected<BackupCause>;

// A folder of "/" already ends in the separator, so "/" and "x" give "/x", while "/srv" and "x"
// give "/srv/x".
std::string joined(const std::string& folder, std::string_view name) {
  std::string path = folder == "/" ? folder : folder + "/";
  return path.append(name);
}

// The longest prefix of whole user-perceived characters within `limit`
// bytes. Without break rules the cut falls on a code point boundary.
std::string_view characterPrefix(std::string_view text, std::size_t limit) {
  // Past this line the text is longer than `limit`, so text[limit] in the fallback below is a
  // valid index.
  if (text.size() <= limit) return text;
  UErrorCode status = U_ZERO_ERROR;
  // ICU calls do nothing once `status` holds a failure, so one check after the chain covers all
  // three. A UText over UTF-8 counts in bytes, which lets the boundaries be compared with `limit`
  // directly.
  std::unique_ptr<UText, decltype(&utext_close)> source(
      utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status),
      &utext_close);
  std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
      ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), &ubrk_close);
  if (U_SUCCESS(status)) ubrk_setUText(breaks.get(), source.get(), &status);
  // Takes the last boundary that still fits. With "abcé" (5 bytes) and a limit of 4 the boundaries
  // are 1, 2, 3 and 5, so the cut is 3. If the first character alone exceeds the limit, the result
  // is empty.
  std::size_t cut = 0;
  if (U_SUCCESS(status)) {
    ubrk_first(breaks.get());
    for (std::int32_t next = ubrk_next(breaks.get());
         next != UBRK_DONE && static_cast<std::size_t>(next) <= limit;
         next = ubrk_next(breaks.get())) {
      cut = static_cast<std::size_t>(next);
    }
  } else {
    // Steps back while the byte at the cut is a UTF-8 continuation byte (10xxxxxx). For "abcé" and
    // a limit of 4, byte 4 is the second half of "é", so the cut moves to 3.
    cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  }
  return text.substr(0, cut);
}

std::size_t pieceCount(std::string_view path) {
  return pathPieces(path).size();
}

// Folders before what they hold: fewer components first, then byte order.
std::vector<const BackupEntry*> pathOrder(const std::vector<BackupEntry>& entries) {
  // The result points into `entries`, so that vector must stay unchanged while the order is in
  // use. The depth is counted once per entry instead of in each comparison.
  std::vector<std::pair<std::size_t, const BackupEntry*>> counted;
  counted.reserve(entries.size());
  for (const auto& entry : entries) counted.emplace_back(pieceCount(entry.path), &entry);
  std::ranges::sort(counted, [](const auto& left, const auto& right) {
    return left.first != right.first ? left.first < right.first
                                     : left.second->path < right.second->path;
  });
  std::vector<const BackupEntry*> order;
  order.reserve(counted.size());
  for (const auto& [count, entry] : counted) order.push_back(entry);
  return order;
}

// The folder that holds a relative path's last component (the root itself
// for a top-level one) and that name.
struct Parent {
  // Keeps the opened folder alive; empty for a top-level path, where the descriptor is the
  // caller's root.
  FileDescriptor owned;
  // Borrowed from `owned` or from the root, so it must not be used after either is closed.
  int descriptor = -1;
  std::string name;
};

// "a/b/c" opens "a/b" beneath the root and keeps "c" as the name. The caller chooses the error
// because the same failure means a changed backup in copyAll() but an io error in the working
// folder.
std::expected<Parent, BackupError> parentOf(int root, std::string_view path, BackupError error) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return Parent{FileDescriptor(), root, std::string(path)};
  auto opened = openFolderBeneath(root, path.substr(0, slash));
  if (!opened) return std::unexpected(error);
  // Read before the move, since initializers run from left to right and `opened` would already be
  // emptied.
  const int descriptor = opened->get();
  return Parent{std::move(*opened), descriptor, std::string(path.substr(slash + 1))};
}

// A cheap test before copying: the type must match and, for a file, the exact size. A link's
// target and a file's bytes are compared later, in sameContent().
bool fits(const BackupEntry& entry, const struct statx& status) {
  if (entry.kind == "file") {
    return S_ISREG(status.stx_mode) && status.stx_size == static_cast<std::uint64_t>(entry.bytes);
  }
  if (entry.kind == "directory") return S_ISDIR(status.stx_mode);
  if (entry.kind == "link") return S_ISLNK(status.stx_mode);
  return false;
}

// Mode and times are left out because applyModesAndTimes() sets them from the manifest later.
bool sameContent(const BackupEntry& copied, const BackupEntry& recorded) {
  return copied.kind == recorded.kind && copied.bytes == recorded.bytes &&
         copied.digest == recorded.digest && copied.attributes == recorded.attributes &&
         copied.link == recorded.link;
}

// State of a single restore. Apart from the backup path, the constructor arguments are held by
// reference and must outlive the object.
class Restore {
 public:
  Restore(std::string_view backup, const TrashDemoScope& target,
          const BackupCancellation& cancellation, bool originalLocation,
          const BackupEngine::Progress& progress, const BackupEngine::StepHook& hook,
          const FileSafetyCalls& calls)
      : backup_(withoutTrailingSlashes(std::string(backup))),
        target_(target),
        cancellation_(cancellation),
        originalLocation_(originalLocation),
        progress_(progress),
        hook_(hook),
        calls_(calls) {}

  std::expected<BackupResult, BackupOperationError> run() {
    if (auto prepared = prepare(); !prepared) {
      return std::unexpected(BackupOperationError(std::move(prepared.error())));
    }
    // The working folder is the last thing that may fail bare.
    if (::mkdirat(targetFolder_.get(), workingName_.c_str(), 0700) != 0) {
      return std::unexpected(BackupOperationError(BackupCause(BackupError::conflict)));
    }
    // Set only once the folder exists, so that a failure names a real place. restore() may change
    // it, which is why it is read after that call returns.
    location_ = joined(target_.root, workingName_);
    auto restored = restore();
    if (!restored) return std::unexpected(BackupFailure{std::move(restored.error()), location_});
    return std::move(*restored);
  }

  // Meaningful only after a successful run(); retirement takes the manifest and path from here.
  const BackupManifest& manifest() const { return manifest_; }
  const std::string& backup() const { return backup_; }

 private:
  void step(std::string_view name) const {
    if (hook_) hook_(name);
  }

  // Everything before the working folder: checks and reads only.
  std::expected<void, BackupCause> prepare() {
    // load() also validates, and later steps lean on that: paths are unique, kinds are known, and
    // each nested entry has a recorded parent folder.
    auto manifest = BackupEngine::load(backup_, calls_);
    if (!manifest) return Failed(causeOfLoad(manifest.error()));
    manifest_ = std::move(*manifest);
    if (originalLocation_ && manifest_.source != target_.root) {
      return Failed(BackupError::destination);
    }
    const auto identity = target_.validate(target_.root);
    if (!identity) return Failed(identity.error());
    // Kept so that sameTarget() can tell later whether the root is still the same folder.
    identity_ = *identity;
    // Refuses a target that is the backup or lies in it. The added slash keeps siblings apart: for
    // the backup "/srv/b", "/srv/b/x" is refused but "/srv/b2" is not.
    const std::string root = withoutTrailingSlashes(target_.root);
    if (root == backup_ || root.starts_with(backup_ + "/")) {
      return Failed(BackupError::destination);
    }

    // These folders stay open for the rest of the run, so later steps reach them by descriptor
    // even if a path comes to lead elsewhere.
    auto folder = BackupEngine::directory(backup_, calls_);
    if (!folder) return Failed(folder.error());
    backupFolder_ = std::move(*folder);
    auto contents = openDirectoryAt(backupFolder_.get(), BackupManifest::contentsName);
    if (!contents) return Failed(BackupError::invalid);
    contents_ = std::move(*contents);
    auto target = BackupEngine::directory(target_.root, calls_);
    if (!target) return Failed(target.error());
    targetFolder_ = std::move(*target);

    // The manifest check guarantees that the sum fits.
    for (const BackupEntry& entry : manifest_.entries) {
      if (entry.kind != "file") continue;
      ++files_;
      bytes_ += entry.bytes;
    }
    if (auto room = BackupEngine::space(targetFolder_.get(), bytes_, calls_); !room) {
      return Failed(room.error());
    }
    // The journal and the finished folder share one UUID. Its text form has 36 characters, so the
    // substr() below takes it without the ".json" ending. The working folder gets a UUID of its
    // own.
    journalName_ = std::string(BackupEngine::journalPrefix) + Uuid::unique().toString() + ".json";
    restoredName_ = std::string(BackupEngine::restoredPrefix) +
                    journalName_.substr(BackupEngine::journalPrefix.size(), 36);
    workingName_ = std::string(BackupEngine::restoreWorkingPrefix) + Uuid::unique().toString();
    return {};
  }

  std::expected<BackupResult, BackupCause> restore() {
    auto working = openDirectoryAt(targetFolder_.get(), workingName_);
    if (!working) return Failed(BackupError::io);
    working_ = std::move(*working);
    // Exactly 0700, whatever the umask took away.
    if (::fchmod(working_.get(), 0700) != 0) return Failed(BackupError::io);
    step("restore-working");

    // One order serves both passes: copyAll() walks it forwards, so a folder exists before its
    // contents, and applyModesAndTimes() walks it backwards.
    const auto order = pathOrder(manifest_.entries);
    if (auto copied = copyAll(order); !copied) return Failed(copied.error());
    step("restore-copied");
    if (auto applied = applyModesAndTimes(order); !applied) return Failed(applied.error());

    // The last checks before anything is published: stopping here leaves the copy in the working
    // folder only. The fsync makes the names in that folder durable before they are moved.
    if (auto running = cancellation_.check(); !running) return Failed(running.error());
    if (auto same = sameTarget(BackupError::changed); !same) return Failed(same.error());
    if (calls_.fsync(working_.get()) != 0) return Failed(BackupError::changed);

    BackupResult result;
    result.files = files_;
    result.bytes = bytes_;
    if (originalLocation_) {
      auto moved = moveIntoPlace();
      if (!moved) return Failed(moved.error());
      result.url = withoutTrailingSlashes(target_.root);
      result.recoveredNames = std::move(*moved);
    } else {
      // One rename within the same parent publishes the whole tree at once, and RENAME_NOREPLACE
      // makes it fail if the name is taken.
      if (::renameat2(targetFolder_.get(), workingName_.c_str(), targetFolder_.get(),
                      restoredName_.c_str(), RENAME_NOREPLACE) != 0) {
        return Failed(BackupError::io);
      }
      // Updated before the fsync, so that a failure there reports the name the folder now has.
      location_ = joined(target_.root, restoredName_);
      if (calls_.fsync(targetFolder_.get()) != 0) return Failed(BackupError::io);
      result.url = location_;
    }
    return result;
  }

  std::expected<void, BackupCause> copyAll(const std::vector<const BackupEntry*>& order) {
    std::int64_t done = 0;
    for (const BackupEntry* entry : order) {
      if (auto running = cancellation_.check(); !running) return Failed(running.error());
      const auto parent = parentOf(contents_.get(), entry->path, BackupError::changed);
      if (!parent) return Failed(parent.error());
      const auto status = statxAt(parent->descriptor, parent->name);
      if (!status || !fits(*entry, *status)) return Failed(BackupError::changed);
      // The stamp comes from the status just checked, which ties the copy to the item that passed
      // fits().
      auto copied = BackupEngine::copyEntry(contents_.get(), working_.get(), entry->path,
                                            TrashTreeStamp::of(*status), cancellation_, calls_);
      if (!copied) return Failed(copied.error());
      // Compares what was copied with what the manifest records, so a file altered at the same
      // size is caught by its digest.
      if (!sameContent(*copied, *entry)) return Failed(BackupError::changed);
      // Counts entries, folders and links included, not bytes.
      if (progress_) progress_(++done, static_cast<std::int64_t>(order.size()));
    }
    return {};
  }

  // A top-level folder keeps 0700 until it stands in the original folder:
  // moving a folder to another parent rewrites its "..", which the kernel
  // refuses in a folder its owner may not write to.
  bool modeAfterMove(const BackupEntry& entry) const {
    return originalLocation_ && entry.kind == "directory" &&
           entry.path.find('/') == std::string::npos;
  }

  // Deepest first, so that a folder's times are set after its contents were
  // written and its mode after they were opened.
  std::expected<void, BackupCause> applyModesAndTimes(
      const std::vector<const BackupEntry*>& order) const {
    for (auto next = order.rbegin(); next != order.rend(); ++next) {
      const BackupEntry& entry = **next;
      if (entry.kind == "link") continue;
      FileDescriptor item;
      if (entry.kind == "directory") {
        auto opened = openFolderBeneath(working_.get(), entry.path);
        if (!opened) return Failed(BackupError::io);
        item = std::move(*opened);
      } else {
        const auto parent = parentOf(working_.get(), entry.path, BackupError::io);
        if (!parent) return Failed(parent.error());
        // The file is opened before its recorded mode is applied, as that mode may deny reading.
        // Non-blocking, so that a pipe under this name cannot hold the open.
        auto opened = openAt(parent->descriptor, parent->name, O_RDONLY | O_NONBLOCK);
        if (!opened) return Failed(BackupError::io);
        item = std::move(*opened);
      }
      // Access and modification time both get the recorded modification time.
      const struct timespec times[2] = {{entry.modified, entry.nanos},
                                        {entry.modified, entry.nanos}};
      // The fsync comes last so that it covers the mode and times too. A folder held back by
      // modeAfterMove() gets its times here and its mode in moveIntoPlace().
      if ((!modeAfterMove(entry) && ::fchmod(item.get(), entry.mode) != 0) ||
          ::futimens(item.get(), times) != 0 || calls_.fsync(item.get()) != 0) {
        return Failed(BackupError::io);
      }
    }
    return {};
  }

  // The scope still holds for the same root folder, which is still the one
  // opened at the start; `error` when it is another. The checks' own errors
  // pass through.
  std::expected<void, BackupCause> sameTarget(BackupError error) const {
    const auto identity = target_.validate(target_.root);
    if (!identity) return Failed(identity.error());
    if (*identity != identity_) return Failed(error);
    const auto same = BackupEngine::sameDirectory(target_.root, targetFolder_.get(), calls_);
    if (!same) return Failed(same.error());
    if (!*same) return Failed(error);
    return {};
  }

  // Each top-level name to the name it will stand under in the target.
  std::expected<std::map<std::string, std::string>, BackupCause> finalNames() const {
    // Only ENOENT counts as a free name; another error ends the restore. The answer can be out of
    // date by the time of the move, where the exclusive rename then fails instead of replacing
    // anything.
    std::map<std::string, std::string> names;
    for (const BackupEntry& entry : manifest_.entries) {
      if (entry.path.find('/') != std::string::npos) continue;
      const auto status = statAt(targetFolder_.get(), entry.path);
      if (!status && status.error() == ENOENT) {
        names[entry.path] = entry.path;
      } else if (!status) {
        return Failed(BackupError::destination);
      } else {
        names[entry.path] = BackupEngine::recoveredName(entry.path, entry.kind == "file",
                                                        Uuid::unique().toString());
      }
    }
    return names;
  }

  // Moves the top-level entries one by one, so unlike the single rename of the other mode it can
  // stop halfway. Nothing is moved back then: moved entries stay in the target, the rest stay in
  // the working folder beside the journal.
  std::expected<std::map<std::string, std::string>, BackupCause> moveIntoPlace() {
    auto names = finalNames();
    if (!names) return Failed(names.error());
    // Maps each name in the working folder to its final name and is stored before the first move,
    // so an interrupted run leaves a record of what goes where. dump() throws on text that is not
    // UTF-8, which the manifest check has already refused in paths.
    const std::string journal = nlohmann::json(*names).dump();
    if (!DurableFile::create(working_.get(), journalName_, journal, 0600, calls_)) {
      return Failed(BackupError::io);
    }
    step("restore-journal");

    for (const auto& [name, final] : *names) {
      if (auto running = cancellation_.check(); !running) return Failed(running.error());
      if (auto same = sameTarget(BackupError::conflict); !same) return Failed(same.error());
      const BackupEntry* entry = nullptr;
      for (const BackupEntry& candidate : manifest_.entries) {
        if (candidate.path == name) entry = &candidate;
      }
      if (entry == nullptr) return Failed(BackupError::conflict);
      // Opened before the rename because the descriptor follows the folder to its new place, so
      // the mode can be set without looking up the new name. It stays empty for files and links.
      FileDescriptor folder;
      if (modeAfterMove(*entry)) {
        auto opened = openDirectoryAt(working_.get(), name);
        if (!opened) return Failed(BackupError::conflict);
        folder = std::move(*opened);
      }
      if (::renameat2(working_.get(), name.c_str(), targetFolder_.get(), final.c_str(),
                      RENAME_NOREPLACE) != 0 ||
          calls_.fsync(targetFolder_.get()) != 0) {
        return Failed(BackupError::conflict);
      }
      if (folder && (::fchmod(folder.get(), entry->mode) != 0 || calls_.fsync(folder.get()) != 0)) {
        return Failed(BackupError::io);
      }
      step("restore-moved");
    }

    // The journal goes first, as only an empty folder can be removed. An entry left behind in the
    // working folder therefore shows up as an error here.
    if (::unlinkat(working_.get(), journalName_.c_str(), 0) != 0 ||
        ::unlinkat(targetFolder_.get(), workingName_.c_str(), AT_REMOVEDIR) != 0) {
      return Failed(BackupError::io);
    }
    return std::move(*names);
  }

  // Without trailing slashes, which the prefix test in prepare() depends on.
  std::string backup_;
  const TrashDemoScope& target_;
  const BackupCancellation& cancellation_;
  bool originalLocation_;
  const BackupEngine::Progress& progress_;
  const BackupEngine::StepHook& hook_;
  const FileSafetyCalls& calls_;

  BackupManifest manifest_;
  FileIdentity identity_;
  FileDescriptor backupFolder_;
  FileDescriptor contents_;
  FileDescriptor targetFolder_;
  FileDescriptor working_;
  // Both totals are summed from the manifest in prepare(), not measured while copying.
  std::int64_t files_ = 0;
  std::int64_t bytes_ = 0;
  std::string journalName_;   // its UUID names the finished folder too
  std::string restoredName_;  // new-folder mode
  std::string workingName_;
  // Where the copy stands, for failure reports: first the working folder, then the restored folder
  // once it is renamed.
  std::string location_;
};

}  // namespace

std::expected<BackupResult, BackupOperationError> BackupEngine::restore(
    std::string_view backup, const TrashDemoScope& target, const BackupCancellation& cancellation,
    bool originalLocation, bool retireBackup, const Progress& progress, const StepHook& hook,
    const FileSafetyCalls& calls) {
  Restore restore(backup, target, cancellation, originalLocation, progress, hook, calls);
  auto result = restore.run();
  if (!result || !retireBackup) return result;
  return BackupRetirement::finish(std::move(*result), restore.backup(), restore.manifest(),
                                  cancellation, hook, calls);
}

// Gives a name that is already taken a unique one: the file "notes.txt" becomes "notes
// (recovered-UUID).txt". A folder is never split, so "v1.2" becomes "v1.2 (recovered-UUID)".
std::string BackupEngine::recoveredName(std::string_view name, bool file, std::string_view uuid) {
  const std::string_view extension = file ? pathExtension(name) : std::string_view();
  // An overlong extension is treated as part of the stem and is shortened with it.
  const bool split = !extension.empty() && extension.size() <= longestRecoveredExtension;
  // The extra 1 is the dot: "notes.txt" has 9 bytes, and 9 - 3 - 1 leaves "notes".
  const std::string_view stem = split ? name.substr(0, name.size() - extension.size() - 1) : name;
  // Only the stem is cut, so the UUID and the extension stay whole.
  std::string recovered(characterPrefix(stem, longestRecoveredStem));
  recovered.append(" (recovered-").append(uuid).append(")");
  if (split) recovered.append(".").append(extension);
  return recovered;
}

}  // namespace quarvel
