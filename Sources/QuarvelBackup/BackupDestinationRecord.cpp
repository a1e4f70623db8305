/*
 * Pins a chosen backup folder by path, inode and drive identifiers, and later tests whether that
 * path still leads to it. Choosing a folder gathers the three from the live system, encode and
 * decode carry them through JSON text, and resolve gathers them again and gives the path back only
 * when inode, volume and partition agree with the stored ones. Folders are opened through
 * BackupEngine and drives are told by BackupVolumePolicy in both phases, so choosing and resolving
 * judge by the same rules.
 */
#include "QuarvelBackup/BackupDestinationRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <variant>

#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelCore/JSONFields.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

using Failed = std::unexpected<BackupCause>;

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs up to three bytes, left-aligned, into a 24-bit group and cuts it into four 6-bit indexes
// into the alphabet. "Hi" is 0x48 0x69, so the group is 0x486900, the indexes are 18, 6 and 36,
// and the text is "SGk=". Empty input gives empty text.
std::string base64(std::string_view bytes) {
  std::string text;
  // Rounds up to whole groups: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      group <<= 8;
      if (i < count) group |= static_cast<unsigned char>(bytes[at + i]);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // A group of count bytes needs count + 1 characters; a single byte therefore gives two
      // characters and two '='.
      text += i <= count ? alphabet[(group >> (18 - 6 * i)) & 0x3f] : '=';
    }
  }
  return text;
}

// Padded standard base64 and nothing else: no white space, no missing or
// misplaced padding.
std::optional<std::string> fromBase64(std::string_view text) {
  // Empty text passes and decodes to no bytes; resolve later refuses such a bookmark because it
  // lacks the leading slash.
  if (text.size() % 4 != 0) return std::nullopt;
  std::array<int, 256> values;
  // -1 marks bytes outside the alphabet. '=' keeps it too, so it is refused wherever the padding
  // branch below does not take it.
  values.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    values[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  }
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    std::size_t padding = 0;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[at + i];
      if (c == '=' && last && i >= 2) {
        ++padding;
        group <<= 6;
        continue;
      }
      const int value = values[static_cast<unsigned char>(c)];
      // The padding count catches a character that follows '=': "QQ==" decodes to the one byte
      // "A", while "QQ=A" is refused.
      if (value < 0 || padding > 0) return std::nullopt;
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    // Each '=' takes one byte off the group's three, starting from the low end.
    for (std::size_t i = 0; i < 3 - padding; ++i) {
      bytes += static_cast<char>((group >> (16 - 8 * i)) & 0xff);
    }
  }
  return bytes;
}

// What a refused drive comes down to: the issue the probe named, else what
// the folder's own checks find on its path or volume; a folder that passes
// those is on a drive that is not a partition of a physical disk, or one
// that could not be identified.
BackupDestinationProblem driveProblem(const BackupCause& cause, std::string_view folder,
                                      const FileSafetyCalls& calls) {
  if (const auto* issue = std::get_if<BackupVolumeIssue>(&cause)) {
    switch (issue->kind) {
      case BackupVolumeIssue::Case::unsupportedFormat: return BackupDestinationProblem::fileSystem;
      case BackupVolumeIssue::Case::ownershipDisabled:
        return BackupDestinationProblem::ownershipDisabled;
      case BackupVolumeIssue::Case::readOnly: return BackupDestinationProblem::readOnly;
    }
  }
  // Opened only to learn a reason; the drive stays refused whatever this finds.
  const auto opened = BackupEngine::trustedDirectory(folder, calls);
  if (!opened) {
    switch (opened.error()) {
      case BackupDestinationProblem::notFound:
      case BackupDestinationProblem::linkOnPath:
      case BackupDestinationProblem::noPermission:
      case BackupDestinationProblem::notLocal:
      case BackupDestinationProblem::readOnly: return opened.error();
      // Refusals about the folder alone, such as notOwned or locked, do not explain a refused
      // drive, so they end in the general answer below.
      default: break;
    }
  }
  return BackupDestinationProblem::notPhysicalPartition;
}

}  // namespace

// Passes no home folder to check, so being on the home drive is no ground for refusal here, and
// keeps only the cause of a refusal.
std::expected<BackupDestinationRecord, BackupCause> BackupDestinationRecord::make(
    std::string_view folder, const BackupVolumeProbe& probe, const FileSafetyCalls& calls) {
  auto checked = check(folder, probe, std::nullopt, calls);
  if (!checked) return Failed(std::move(checked.error().cause));
  return std::move(*checked);
}

std::expected<BackupDestinationRecord, BackupDestinationRefusal> BackupDestinationRecord::check(
    std::string_view folder, const BackupVolumeProbe& probe, const std::optional<std::string>& home,
    const FileSafetyCalls& calls) {
  using Refused = std::unexpected<BackupDestinationRefusal>;
  // Probed before the folder is opened, so a folder that fails both reports the drive's cause. The
  // result serves the home comparison and then the record.
  auto volume = BackupVolumePolicy::driveOf(probe, folder, calls);
  if (!volume) {
    return Refused(
        BackupDestinationRefusal{volume.error(), driveProblem(volume.error(), folder, calls)});
  }
  if (home) {
    // A backup must outlive the drive of the personal folders it copies.
    const auto homeDrive = BackupVolumePolicy::driveOf(probe, *home, calls);
    // One matching identifier is enough: a shared partition is lost as a whole, even where the
    // volume identifiers differ.
    if (homeDrive &&
        (homeDrive->volume == volume->volume || homeDrive->partition == volume->partition)) {
      return Refused(
          BackupDestinationRefusal{BackupError::volume, BackupDestinationProblem::sameDriveAsHome});
    }
  }
  const auto opened = BackupEngine::trustedDirectory(folder, calls);
  if (!opened) {
    // The same mapping as in BackupEngine::directory, so that one problem has one cause whether a
    // folder is being chosen or resolved.
    return Refused(BackupDestinationRefusal{
        opened.error() == BackupDestinationProblem::accessControl ? BackupError::unsupported
                                                                  : BackupError::destination,
        opened.error()});
  }
  // Every backup starts by making its working folder in here.
  if (::faccessat(opened->get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    // Ownership does not imply access: for an ordinary user, an owned folder of mode 0500 passes
    // the opening and is refused here.
    return Refused(
        BackupDestinationRefusal{BackupError::destination, BackupDestinationProblem::noPermission});
  }
  // Read from the open descriptor, not through the path, so the inode belongs to the very folder
  // that passed the checks.
  const auto status = statOf(opened->get());
  if (!status) {
    return Refused(
        BackupDestinationRefusal{BackupError::destination, BackupDestinationProblem::unknown});
  }
  // Both texts start out equal, but resolve reads only bookmark.
  const std::string path = withoutTrailingSlashes(std::string(folder));
  return BackupDestinationRecord{path, path, std::move(*volume),
                                 static_cast<std::uint64_t>(status->st_ino)};
}

// Only the bookmark is encoded; lastPath goes in as it is, which is why encode tests it for UTF-8
// before calling this.
nlohmann::ordered_json BackupDestinationRecord::toJSON() const {
  return {{"bookmark", base64(bookmark)},
          {"lastPath", lastPath},
          {"volume", volume.toJSON()},
          {"inode", inode}};
}

// Stops at the first key that fails and says which. Only the shape is checked: whether the path is
// absolute or still leads to the folder is left to resolve.
std::expected<BackupDestinationRecord, std::string> BackupDestinationRecord::fromJSON(
    const nlohmann::json& json) {
  if (!json.is_object()) return std::unexpected("the record is not an object");
  const auto text = json_fields::string(json, "bookmark");
  if (!text) return std::unexpected(text.error());
  auto bookmark = fromBase64(*text);
  if (!bookmark) return std::unexpected("bookmark is not base64");
  auto lastPath = json_fields::string(json, "lastPath");
  if (!lastPath) return std::unexpected(lastPath.error());
  const auto volumeJSON = json.find("volume");
  if (volumeJSON == json.end()) return std::unexpected("missing key volume");
  if (!volumeJSON->is_object()) return std::unexpected("volume is not an object");
  auto volume = BackupVolume::fromJSON(*volumeJSON);
  if (!volume) return std::unexpected(volume.error());
  const auto inode = json.find("inode");
  if (inode == json.end()) return std::unexpected("missing key inode");
  // Keeps out negative and fractional numbers, which get() would convert without complaint. Parsed
  // non-negative integers count as unsigned, but a JSON value built in code from a signed integer
  // does not and is refused.
  if (!inode->is_number_unsigned()) return std::unexpected("inode is not an unsigned integer");
  return BackupDestinationRecord{std::move(*bookmark), std::move(*lastPath), std::move(*volume),
                                 inode->get<std::uint64_t>()};
}

std::expected<std::string, BackupError> BackupDestinationRecord::encode() const {
  // dump() throws on text that is not UTF-8, so the test comes first and the failure is returned
  // as a value. The bookmark needs none, as base64 is plain ASCII.
  if (!isValidUtf8(lastPath) || !isValidUtf8(volume.volume) || !isValidUtf8(volume.partition) ||
      !isValidUtf8(volume.wholeDisk)) {
    return std::unexpected(BackupError::invalid);
  }
  return toJSON().dump();
}

std::expected<BackupDestinationRecord, std::string> BackupDestinationRecord::decode(
    std::string_view bytes) {
  if (!json_fields::nestsWithin(bytes)) {
    return std::unexpected("not JSON, or nested too deeply");
  }
  // The last argument turns exceptions off, so bad text comes back as a discarded value.
  const auto json = nlohmann::json::parse(bytes, nullptr, false);
  if (json.is_discarded()) return std::unexpected("not JSON");
  return fromJSON(json);
}

// Goes from the path's form to its existence, then to the folder and its inode, and to the drive
// last, so a path that leads nowhere is told without probing a drive.
std::expected<std::string, BackupCause> BackupDestinationRecord::resolve(
    const BackupVolumeProbe& probe, const FileSafetyCalls& calls) const {
  // A decoded record may hold any bytes. An embedded NUL would end the path early in c_str(), and
  // statx would then look at another path than the stored one.
  if (!bookmark.starts_with('/') || bookmark.find('\0') != std::string::npos) {
    return Failed(BookmarkResolutionError::malformed);
  }
  // Reading the reference back only asks whether something is there: the
  // last component is neither followed nor mounted, and a link anywhere is
  // left for the trusted-folder check to refuse.
  struct statx status {};
  if (::statx(AT_FDCWD, bookmark.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, 0, &status) != 0) {
    // Other errors, such as EACCES or EIO, leave open whether the folder exists, so they are kept
    // apart from a missing one.
    const bool gone = errno == ENOENT || errno == ENOTDIR;
    return Failed(gone ? BookmarkResolutionError::notFound : BookmarkResolutionError::unreachable);
  }
  {
    // Scoped so that the descriptor is gone before the drive is probed, which may block.
    const auto opened = BackupEngine::directory(bookmark, calls);
    if (!opened) return Failed(opened.error());
    const auto folder = statOf(opened->get());
    // Necessary but not sufficient: inode numbers repeat across file systems. If another folder
    // with the same number stands at the path while the drive is away, only the drive comparison
    // below tells them apart.
    if (!folder || static_cast<std::uint64_t>(folder->st_ino) != inode) {
      return Failed(BackupError::destination);
    }
  }
  const auto found = BackupVolumePolicy::driveOf(probe, bookmark, calls);
  if (!found) return Failed(found.error());
  if (found->volume != volume.volume || found->partition != volume.partition) {
    return Failed(BackupError::volume);
  }
  return bookmark;
}

}  // namespace quarvel
