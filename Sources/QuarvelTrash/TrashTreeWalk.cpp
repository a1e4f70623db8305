/*
 * Walks a picked folder depth first and records a stamp for each accepted entry, stopping at the
 * first one that breaks a rule. run settles whether the volume is local and starts the recursion;
 * folder checks and records its own directory, then reads its entries, recording files and links
 * itself and calling itself for subfolders. Tree, totals, metadata budget and deadline are shared
 * by the whole recursion. They are not reset, so an object serves one run, and after a failure
 * they describe only part of the tree. Stamps are read again around each step that takes time, to
 * catch changes made meanwhile.
 */
#include "QuarvelTrash/TrashTreeWalk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/LocalVolume.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelTrash/PersonalTrashPolicy.h"
#include "QuarvelTrash/TrashDemoEngine.h"

namespace quarvel {
namespace {

// Charged for each recorded entry on top of its text, so that many short names use up the budget
// too.
constexpr std::int64_t entryOverhead = 128;
constexpr std::string_view finderMetadata = ".DS_Store";

// Octal 022 is the write bit of group and of others: 0755 passes, while 0775 and 0757 count as
// shared.
bool sharedWritable(const struct statx& status) {
  return (status.stx_mode & 022) != 0;
}

// Asked for entries found inside the picked folder, not for the picked folder's own name.
// "Library" matches only in this spelling.
bool isPackageName(std::string_view name) {
  if (name == "Library") return true;
  const std::string extension = lowerCasedExtension(name);
  return std::ranges::find(TrashDemoEngine::packageExtensions, extension) !=
         TrashDemoEngine::packageExtensions.end();
}

}  // namespace

// The time limit runs from construction, not from run. Members are initialised in the order the
// class declares them, so clock_ must be declared before deadline_, which calls it.
TrashTreeWalk::TrashTreeWalk(std::string name, const TrashAdvancedOptions& options,
                             const struct statx& root, const struct statx& item,
                             MonotonicClock clock)
    : name_(std::move(name)),
      options_(options),
      root_(root),
      item_(item),
      mount_(item, true),
      clock_(std::move(clock)),
      deadline_(clock_() + TrashDemoEngine::timeLimit),
      user_(::geteuid()),
      linkTarget_(new char[TrashDemoEngine::longestLinkTarget + 1]) {}

std::unexpected<TrashReviewFailure> TrashTreeWalk::fail(
    Reason reason, std::optional<std::string> relativePath) const {
  return std::unexpected(TrashReviewFailure{reason, name_, std::move(relativePath)});
}

// Adds first and compares afterwards, so a budget used up exactly still passes. The path
// "src/a.txt" costs 9 + 128 = 137; for a link the caller adds the length of its target.
bool TrashTreeWalk::charge(std::size_t bytes) {
  budget_ += static_cast<std::int64_t>(bytes) + entryOverhead;
  return budget_ <= TrashDemoEngine::metadataBudget;
}

std::expected<void, TrashReviewFailure> TrashTreeWalk::run(FileDescriptor folder) {
  // Replaces the mount set up by the constructor, which assumed a local volume. If the question
  // cannot be answered, the volume counts as not local.
  mount_ = WalkMount(item_, isLocalVolume(folder.get()).value_or(false));
  return this->folder(std::move(folder), item_, "", 0);
}

std::expected<void, TrashReviewFailure> TrashTreeWalk::folder(FileDescriptor descriptor,
                                                              const struct statx& status,
                                                              const std::string& relative,
                                                              int depth) {
  // The status was read from this very descriptor just before, so the
  // stream does not read it again.
  auto stream = DirectoryStream::open(std::move(descriptor), statusOf(status));
  if (!stream) return fail(Reason::changed, std::nullopt);

  if (TrashTreeStamp::locked(status)) return fail(Reason::locked, relative);
  if (status.stx_uid != user_) return fail(Reason::ownership, relative);
  if (sharedWritable(status) && !options_.allowOwnedSharedWrite) {
    return fail(Reason::sharedWrite, relative);
  }
  // The picked folder must sit on its root's mount (a bind mount or another
  // volume mounted there is refused); everything below, on the picked one's.
  if (crossesMount(depth == 0 ? root_ : item_, status)) return fail(Reason::volume, relative);
  // Charged before the stamp is stored, so an entry over the budget does not enter the tree.
  if (!charge(relative.size())) return fail(Reason::metadataLimit, relative);
  const TrashTreeStamp stamp = TrashTreeStamp::of(status);
  tree_.insert_or_assign(relative, stamp);
  // The picked folder has depth 0, so folders down to deepestLevel itself are accepted and the
  // next level is refused.
  if (depth > TrashDemoEngine::deepestLevel) return fail(Reason::depthLimit, relative);
  if (tree_.size() > TrashDemoEngine::mostEntries) return fail(Reason::entryLimit, relative);

  while (true) {
    // Tested before each entry is read, in every folder, so a long walk ends between two entries.
    if (clock_() >= deadline_) return fail(Reason::timeLimit, relative);
    auto next = stream->next();
    if (!next) return fail(Reason::changed, std::nullopt);
    if (!*next) {
      // An entry made or removed while the folder was read changes its stamp.
      auto again = statxOf(stream->descriptor());
      // A failed second reading counts as a change, since the list of entries can then no longer
      // be confirmed.
      if (!again || TrashTreeStamp::of(*again) != stamp) return fail(Reason::changed, std::nullopt);
      return {};
    }
    const std::string_view name = (*next)->name;
    if (!isValidUtf8(name)) return fail(Reason::specialFile, relative);
    // Names directly in the picked folder get no leading slash: "a" in the folder "" is "a", and
    // "b" in "a" is "a/b".
    std::string child = relative.empty() ? std::string(name) : relative + "/" + std::string(name);

    if (name.starts_with('.') && name != finderMetadata &&
        !options_.permitsHiddenProjectEntry(name, child)) {
      return fail(Reason::hidden, std::move(child));
    }
    if (isPackageName(name)) return fail(Reason::package, std::move(child));

    auto entry = mount_.entry(stream->descriptor(), name);
    if (!entry) return fail(Reason::unreadable, std::move(child));
    // Something mounted here is refused on the kernel's reading alone: its
    // flags and owner are the mounted file system's, which is never asked.
    if (mount_.crosses(*entry)) return fail(Reason::volume, std::move(child));
    if (TrashTreeStamp::locked(*entry)) return fail(Reason::locked, std::move(child));
    if (entry->stx_uid != user_) return fail(Reason::ownership, std::move(child));
    TrashTreeStamp entryStamp = TrashTreeStamp::of(*entry);

    // Links come before the shared-write test because Linux reports their mode as 0777, which that
    // test would refuse.
    if (S_ISLNK(entry->stx_mode)) {
      if (!options_.includeProjectItems || name == finderMetadata) {
        return fail(Reason::symlink, std::move(child));
      }
      if (entry->stx_nlink != 1) return fail(Reason::hardLink, std::move(child));
      // One byte more than the longest target, so that a longer one shows.
      // The stream's record holds the name with its NUL.
      const ssize_t length = ::readlinkat(stream->descriptor(), name.data(), linkTarget_.get(),
                                          TrashDemoEngine::longestLinkTarget + 1);
      if (length < 0 || static_cast<std::size_t>(length) > TrashDemoEngine::longestLinkTarget) {
        return fail(Reason::unreadable, std::move(child));
      }
      const std::string_view text(linkTarget_.get(), static_cast<std::size_t>(length));
      if (!isValidUtf8(text)) return fail(Reason::unreadable, std::move(child));
      // Proves that the target just read belongs to the link stamped before. The comparison must
      // precede storing the target in entryStamp, since the fresh stamp has none and the two would
      // differ.
      auto again = TrashTreeStamp::at(stream->descriptor(), name);
      if (!again || *again != entryStamp) return fail(Reason::changed, std::move(child));
      if (!charge(child.size() + text.size())) return fail(Reason::metadataLimit, std::move(child));
      entryStamp.symbolicLinkTarget = std::string(text);
      tree_.insert_or_assign(std::move(child), std::move(entryStamp));
    } else if (sharedWritable(*entry) && !options_.allowOwnedSharedWrite) {
      return fail(Reason::sharedWrite, std::move(child));
    } else if (name == finderMetadata && !S_ISREG(entry->stx_mode)) {
      return fail(Reason::specialFile, std::move(child));
    } else if (S_ISDIR(entry->stx_mode)) {
      auto opened = openDirectoryAt(stream->descriptor(), name);
      if (!opened) return fail(Reason::changed, std::nullopt);
      auto openedStatus = statxOf(opened->get());
      // Between the reading by name and the opening, another folder could have taken the name;
      // equal stamps show that the open descriptor is the entry checked above.
      if (!openedStatus || TrashTreeStamp::of(*openedStatus) != entryStamp) {
        return fail(Reason::changed, std::nullopt);
      }
      // The call charges and records the subfolder under child itself, so this branch adds nothing
      // to the tree.
      auto walked = folder(std::move(*opened), *openedStatus, child, depth + 1);
      if (!walked) return walked;
    } else if (!S_ISREG(entry->stx_mode) || entryStamp.bytes < 0) {
      return fail(Reason::specialFile, std::move(child));
    } else {
      // A file with further links can also be reached by names outside this folder, which the walk
      // does not see.
      if (entry->stx_nlink != 1) return fail(Reason::hardLink, std::move(child));
      std::int64_t total = 0;
      // The sum goes to a local first, so logicalBytes_ stays unchanged if it overflows or the
      // metadata charge fails.
      if (__builtin_add_overflow(logicalBytes_, entryStamp.bytes, &total)) {
        return fail(Reason::sizeOverflow, std::move(child));
      }
      if (!charge(child.size())) return fail(Reason::metadataLimit, std::move(child));
      tree_.insert_or_assign(std::move(child), std::move(entryStamp));
      ++fileCount_;
      logicalBytes_ = total;
    }
    // Exactly mostEntries entries are allowed, the picked folder included. The failure names the
    // folder being read, as child may have been moved into the tree.
    if (tree_.size() > TrashDemoEngine::mostEntries) return fail(Reason::entryLimit, relative);
  }
}

}  // namespace quarvel
