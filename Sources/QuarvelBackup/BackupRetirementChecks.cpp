/*
 * Compares a folder tree with manifest entries, and separately records the stamps of a whole tree.
 * Verification takes each entry through the same path: locate its parent folder, judge its status,
 * open it, digest contents and attributes, then stamp it again. The inventory is a recursive walk
 * in which every level adds to one shared map. Both take the mount from the status of the folder
 * they are given and work on descriptors of their own below it, so the caller's descriptor stays
 * open.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "QuarvelBackup/BackupRetirement.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/FolderBeneath.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/Sha256Digest.h"

// The read-only checks of a tree against manifest entries or stamps. Nothing
// here writes; every item is reached from the given folder without a link
// and without leaving its mount, and the first difference ends the call.

namespace quarvel {
namespace {

using Failed = std::unexpected<BackupCause>;

// The entry's own status belongs to its owner and lies on the mount of the
// folder the check started from.
bool ownedAndLocal(const struct statx& base, const struct statx& item) {
  return !crossesMount(base, item) && item.stx_uid == ::geteuid();
}

// A backup lies on a local volume, where what the kernel holds of an entry is
// its whole status: something mounted in it is found out without asking the
// file system mounted there.
SystemResult<struct statx> entryStatus(int parent, std::string_view name) {
  return statxHeldAt(parent, name);
}

// The parent is owned here and closes with this value, so it must stay alive for as long as the
// entry is reached by name.
struct Located {
  FileDescriptor parent;
  std::string name;
};

// The folder that holds the entry (root itself for a top-level entry, as a
// duplicate) and the entry's last name, its first component renamed.
std::expected<Located, BackupCause> locate(int root, std::string_view path,
                                           const BackupRetirement::Names& names) {
  std::vector<std::string> pieces;
  for (const std::string_view piece : pathPieces(path)) pieces.emplace_back(piece);
  if (pieces.empty()) return Failed(BackupError::invalid);
  // The rename comes before the last name is split off, so that it also reaches a path of one
  // piece. With "docs" renamed to "docs 2", "docs/a/b.txt" gives the parent "docs 2/a" and the
  // name "b.txt", while "docs" alone gives the root and "docs 2".
  if (const auto renamed = names.find(pieces.front()); renamed != names.end()) {
    pieces.front() = renamed->second;
  }
  Located located;
  located.name = std::move(pieces.back());
  pieces.pop_back();
  if (pieces.empty()) {
    // The result closes its parent in either case; handing over root itself would close the
    // caller's descriptor.
    located.parent = FileDescriptor(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!located.parent) return Failed(BackupError::changed);
    return located;
  }
  std::string parent;
  for (const auto& piece : pieces) parent.append(parent.empty() ? "" : "/").append(piece);
  auto opened = openFolderBeneath(root, parent);
  if (!opened) return Failed(BackupError::changed);
  located.parent = std::move(*opened);
  return located;
}

// A link entry: the same literal target, where a target that is not UTF-8
// counts as no text at all.
std::expected<void, BackupCause> verifyLink(int parent, const std::string& name,
                                            const struct statx& status, const BackupEntry& entry,
                                            const FileSafetyCalls& calls) {
  if (!S_ISLNK(status.stx_mode)) return Failed(BackupError::changed);
  // One byte more than the longest accepted target, because readlinkat cuts a long target without
  // an error. A target that fills the extra byte is refused below instead of passing as its
  // shortened form.
  std::string target(BackupEngine::longestLinkText + 1, '\0');
  const ssize_t length = calls.readlinkat(parent, name.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) > BackupEngine::longestLinkText) {
    return Failed(BackupError::changed);
  }
  target.resize(static_cast<std::size_t>(length));
  const std::optional<std::string> text =
      isValidUtf8(target) ? std::optional<std::string>(std::move(target)) : std::nullopt;
  if (text != entry.link) return Failed(BackupError::changed);
  return {};
}

// Keeps references to the names, the stop flag and the calls, so it must not outlive them; verify
// uses a temporary one for a single run.
class Verification {
 public:
  Verification(const BackupRetirement::Names& names, const BackupCancellation& cancellation,
               const FileSafetyCalls& calls)
      : names_(names),
        cancellation_(cancellation),
        calls_(calls),
        buffer_(std::make_unique_for_overwrite<unsigned char[]>(BackupEngine::chunkSize)) {}

  std::expected<void, BackupCause> run(const std::vector<BackupEntry>& entries, int root) {
    const auto base = statxOf(root);
    if (!base) return Failed(BackupError::io);
    for (const BackupEntry& entry : entries) {
      if (auto same = one(entry, root, *base); !same) return same;
    }
    return {};
  }

 private:
  std::expected<void, BackupCause> one(const BackupEntry& entry, int root,
                                       const struct statx& base) {
    if (auto running = cancellation_.check(); !running) return Failed(running.error());
    const auto located = locate(root, entry.path, names_);
    if (!located) return Failed(located.error());
    const int parent = located->parent.get();
    const std::string& name = located->name;

    const auto status = entryStatus(parent, name);
    if (!status || !ownedAndLocal(base, *status)) return Failed(BackupError::changed);
    // A link is settled by its status and target text, without being opened; the steps below need
    // a descriptor of the item itself.
    if (entry.kind == "link") return verifyLink(parent, name, *status, entry, calls_);

    const bool folder = entry.kind == "directory";
    // Only files are compared by size, since the size of a folder depends on its file system and
    // says nothing about its contents.
    if (folder ? !S_ISDIR(status->stx_mode)
               : !S_ISREG(status->stx_mode) ||
                     status->stx_size != static_cast<std::uint64_t>(entry.bytes)) {
      return Failed(BackupVerificationFailure::sizeOrType);
    }
    // If a pipe took the file's place after the status was read, a plain open would wait for a
    // writer; O_NONBLOCK returns at once, and the stamp comparison then decides.
    const auto item =
        folder ? openDirectoryAt(parent, name) : openAt(parent, name, O_RDONLY | O_NONBLOCK);
    if (!item) return Failed(BackupError::changed);
    const TrashTreeStamp seen = TrashTreeStamp::of(*status);
    // The status came by name and this stamp comes from the descriptor. Only when they agree do
    // the checks of type, owner and size above hold for the item that is read below.
    const auto opened = TrashTreeStamp::ofOpen(item->get());
    if (!opened || *opened != seen) return Failed(BackupError::changed);

    if (!folder) {
      auto digest = hash(item->get());
      if (!digest) return Failed(digest.error());
      if (*digest != entry.digest) return Failed(BackupVerificationFailure::digest);
    }
    auto attributes = BackupRetirement::attributeDigests(item->get(), calls_);
    if (!attributes) return Failed(attributes.error());
    if (*attributes != entry.attributes) return Failed(BackupVerificationFailure::attributes);

    // Compared with the stamp from before the open, so a change that the stamp shows is noticed
    // even when it happened between two reads and the digests still matched.
    const auto after = TrashTreeStamp::ofOpen(item->get());
    if (!after || *after != seen) return Failed(BackupVerificationFailure::metadataChanged);
    return {};
  }

  // Short reads are hashed as they come and only a count of 0 ends the file, so an empty file
  // yields the digest of no bytes. A stop request takes effect between chunks.
  std::expected<std::string, BackupError> hash(int file) {
    // The kernel reads ahead further for a file read from start to end.
    ::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256Digest digest;
    while (true) {
      if (auto running = cancellation_.check(); !running) return std::unexpected(running.error());
      const ssize_t count = calls_.read(file, buffer_.get(), BackupEngine::chunkSize);
      if (count < 0) return std::unexpected(BackupError::io);
      if (count == 0) return digest.finish();
      digest.update(buffer_.get(), static_cast<std::size_t>(count));
    }
  }

  const BackupRetirement::Names& names_;
  const BackupCancellation& cancellation_;
  const FileSafetyCalls& calls_;
  std::unique_ptr<unsigned char[]> buffer_;  // one for every file of the call
};

// Gathers the stamps of one tree. It refers to the caller's base status, which must outlive the
// walk.
class Walk {
 public:
  explicit Walk(const struct statx& base) : base_(base) {}

  // Takes over the descriptor and holds it open while its subfolders are walked. The starting
  // folder has depth 0, so a folder at depth 16 is still listed and one at depth 17 ends the walk.
  std::expected<void, BackupError> folder(FileDescriptor descriptor, const std::string& path,
                                          int depth) {
    if (depth > BackupRetirement::deepestFolder) return std::unexpected(BackupError::unsupported);
    // A descriptor inventoried before has its position at the end.
    if (::lseek(descriptor.get(), 0, SEEK_SET) != 0) return std::unexpected(BackupError::io);
    auto stream = DirectoryStream::open(std::move(descriptor));
    if (!stream) return std::unexpected(BackupError::io);
    const auto status = statxOf(stream->descriptor());
    // The inventoried folder is where the mount is taken from; it may be a
    // mount's root itself.
    if (!status || status->stx_uid != ::geteuid() || (depth > 0 && crossesMount(base_, *status))) {
      return std::unexpected(BackupError::changed);
    }
    // Each folder records itself here, from its open descriptor, which is why the branch for
    // subfolders below adds no stamp of its own.
    inventory_[path] = TrashTreeStamp::of(*status);

    while (true) {
      // Two layers: no outer value is a failed read, an empty inner value is the end of the
      // folder. Mixing them up would pass off a partial listing as complete.
      const auto next = stream->next();
      if (!next) return std::unexpected(BackupError::io);
      if (!*next) return {};
      const std::string_view name = (*next)->name;
      // A name that is not text cannot be a manifest's.
      if (!isValidUtf8(name)) return std::unexpected(BackupError::changed);
      std::string child = path.empty() ? std::string(name) : path + "/" + std::string(name);
      // Checked before the item is added, with the starting folder counted: at 2203 stamps one
      // more is still taken, and at 2204 the next item ends the walk.
      if (inventory_.size() > BackupRetirement::largestInventory) {
        return std::unexpected(BackupError::changed);
      }
      const auto entry = entryStatus(stream->descriptor(), name);
      if (!entry || !ownedAndLocal(base_, *entry)) return std::unexpected(BackupError::changed);
      if (S_ISDIR(entry->stx_mode)) {
        auto opened = openDirectoryAt(stream->descriptor(), name);
        if (!opened) return std::unexpected(BackupError::changed);
        if (auto walked = folder(std::move(*opened), child, depth + 1); !walked) return walked;
      } else if (S_ISREG(entry->stx_mode) || S_ISLNK(entry->stx_mode)) {
        // A file with a second hard link could be changed through a name outside this tree.
        // Folders are not held to this, as their link count is normally not 1.
        if (entry->stx_nlink != 1) return std::unexpected(BackupError::unsupported);
        inventory_[std::move(child)] = TrashTreeStamp::of(*entry);
      } else {
        return std::unexpected(BackupError::unsupported);
      }
    }
  }

  // Empties the walk, so it is called once, and only after success; a failed walk hands out no
  // partial inventory.
  BackupRetirement::Inventory take() { return std::move(inventory_); }

 private:
  const struct statx& base_;
  BackupRetirement::Inventory inventory_;
};

}  // namespace

std::expected<void, BackupCause> BackupRetirement::verify(const std::vector<BackupEntry>& entries,
                                                          int root, const Names& names,
                                                          const BackupCancellation& cancellation,
                                                          const FileSafetyCalls& calls) {
  return Verification(names, cancellation, calls).run(entries, root);
}

std::expected<BackupEngine::AttributeDigests, BackupError> BackupRetirement::attributeDigests(
    int descriptor, const FileSafetyCalls& calls) {
  const auto changed = std::unexpected(BackupError::changed);
  const auto names = BackupEngine::attributeNames(descriptor, BackupError::changed, calls);
  if (!names) return changed;
  BackupEngine::AttributeDigests digests;
  std::string value;
  for (const std::string& name : *names) {
    if (!isValidUtf8(name)) return changed;
    // The first call only asks for the size, which is checked against the limit before memory is
    // set aside for the value.
    const ssize_t size = calls.fgetxattr(descriptor, name.c_str(), nullptr, 0);
    if (size < 0 || static_cast<std::size_t>(size) > BackupEngine::largestAttribute) return changed;
    value.assign(static_cast<std::size_t>(size), '\0');
    // A value that was resized between the two calls does not return the same count: 12 bytes
    // announced and 9 read is a change. An empty value skips the second call, which would only ask
    // for the size again, and is still recorded with its digest.
    if (size > 0 && calls.fgetxattr(descriptor, name.c_str(), value.data(), value.size()) != size) {
      return changed;
    }
    digests[name] = Sha256Digest::of(value);
  }
  return digests;
}

std::expected<BackupRetirement::Inventory, BackupError> BackupRetirement::inventory(
    int descriptor) {
  const auto base = statxOf(descriptor);
  if (!base) return std::unexpected(BackupError::io);
  // The walk closes what it is given, so it gets a duplicate. Both descriptors share one read
  // position, which is why the walk rewinds before listing.
  FileDescriptor duplicate(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
  if (!duplicate) return std::unexpected(BackupError::io);
  Walk walk(*base);
  if (auto walked = walk.folder(std::move(duplicate), "", 0); !walked) {
    return std::unexpected(walked.error());
  }
  return walk.take();
}

}  // namespace quarvel
