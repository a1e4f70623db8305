/*
 * Reduces a statx answer to the fields that tell one state of an entry from another. Both at and
 * ofOpen fetch a status and pass it through of, so a stamp taken by name can be compared with one
 * taken from an open descriptor. A failed call comes back as its error, not as a partly filled
 * stamp.
 */
#include "QuarvelTrash/TrashTreeStamp.h"

#include <sys/sysmacros.h>

#include "QuarvelSystem/FileSystem.h"

namespace quarvel {
namespace {

// Either bit alone counts as locked. Both lie in the low 32 bits, so they survive the narrowing
// into a stamp's flags.
constexpr std::uint64_t lockAttributes = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;

// An attribute the file system cannot report, it cannot have either.
std::uint64_t reportedAttributes(const struct statx& status) {
  return status.stx_attributes & status.stx_attributes_mask;
}

}  // namespace

TrashTreeStamp TrashTreeStamp::of(const struct statx& status) {
  TrashTreeStamp stamp;
  // Inode numbers are unique only within one file system, so the device number is part of the
  // identity.
  stamp.identity = {static_cast<std::uint64_t>(makedev(status.stx_dev_major, status.stx_dev_minor)),
                    status.stx_ino};
  stamp.mode = status.stx_mode;
  stamp.flags = static_cast<std::uint32_t>(reportedAttributes(status));
  stamp.bytes = static_cast<std::int64_t>(status.stx_size);
  stamp.modifiedSeconds = status.stx_mtime.tv_sec;
  stamp.modifiedNanos = status.stx_mtime.tv_nsec;
  stamp.changedSeconds = status.stx_ctime.tv_sec;
  stamp.changedNanos = status.stx_ctime.tv_nsec;
  return stamp;
}

// The fields are listed by hand: one added to the stamp must be added here too, while the
// defaulted == takes it up by itself.
bool TrashTreeStamp::sameApartFromLinkTarget(const TrashTreeStamp& other) const {
  return identity == other.identity && mode == other.mode && flags == other.flags &&
         bytes == other.bytes && modifiedSeconds == other.modifiedSeconds &&
         modifiedNanos == other.modifiedNanos && changedSeconds == other.changedSeconds &&
         changedNanos == other.changedNanos;
}

SystemResult<TrashTreeStamp> TrashTreeStamp::at(int directory, std::string_view name) {
  auto status = statxAt(directory, name);
  if (!status) return std::unexpected(status.error());
  return of(*status);
}

SystemResult<TrashTreeStamp> TrashTreeStamp::ofOpen(int descriptor) {
  auto status = statxOf(descriptor);
  if (!status) return std::unexpected(status.error());
  return of(*status);
}

bool TrashTreeStamp::locked(const struct statx& status) {
  return (reportedAttributes(status) & lockAttributes) != 0;
}

bool TrashTreeStamp::locked() const {
  return (flags & lockAttributes) != 0;
}

}  // namespace quarvel
