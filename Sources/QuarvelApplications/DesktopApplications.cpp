// The applications of a Linux desktop: desktop entries, the entries Flatpak
// installations export, and AppImages.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "QuarvelApplications/AppStreamRelease.h"
#include "QuarvelApplications/ApplicationInventoryScan.h"
#include "QuarvelApplications/ApplicationPaths.h"
#include "QuarvelApplications/BeneathOpen.h"
#include "QuarvelApplications/DesktopEntry.h"
#include "QuarvelApplications/InventoryText.h"
#include "QuarvelApplications/ItemStatus.h"
#include "QuarvelStorageAreas/RunningApplications.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/SmallFileRead.h"

namespace quarvel {
namespace {

constexpr int deepestEntryListing = 3;
constexpr std::string_view exportsFolder = "exports/share/applications";

// An ELF file with the AppImage magic ("AI" and the format's type, 1 or 2)
// at offset 8.
bool hasAppImageMagic(int file) {
  unsigned char header[11];
  if (::pread(file, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
  return std::memcmp(header,
                     "\x7f"
                     "ELF",
                     4) == 0 &&
         header[8] == 'A' && header[9] == 'I' && (header[10] == 1 || header[10] == 2);
}

// The target of a link, when it fits in a path.
std::optional<std::string> linkTarget(int folder, const std::string& name) {
  char target[4097] = {};
  const ssize_t length = ::readlinkat(folder, name.c_str(), target, 4096);
  if (length < 1 || length > 4095) return std::nullopt;
  return std::string(target, static_cast<std::size_t>(length));
}

// The version of the Flatpak app whose deployment holds `entryPath`
// ("app/<id>/<branch link>/<deployment link>/export/…"), from the first
// release of its AppStream metainfo.
std::optional<std::string> flatpakReleaseVersion(int installation, std::string_view entryPath) {
  const auto pieces = normalizedPieces(entryPath);
  if (pieces.size() < 5 || pieces[0] != "app") return std::nullopt;
  const std::string& id = pieces[1];
  const std::string files = "app/" + id + "/" + pieces[2] + "/" + pieces[3] + "/files/share/";
  const std::array<std::string, 3> candidates{files + "metainfo/" + id + ".metainfo.xml",
                                              files + "metainfo/" + id + ".appdata.xml",
                                              files + "appdata/" + id + ".appdata.xml"};
  for (const std::string& candidate : candidates) {
    auto file = openBeneath(installation, candidate, O_RDONLY | O_NONBLOCK);
    if (!file) continue;
    // A deployment shares its files with the installation's repository
    // through hard links.
    auto bytes = readSmallFile(*file, smallFileLimit, HardLinks::allowed);
    if (!bytes) continue;
    return cleanText(firstReleaseVersion(*bytes));
  }
  return std::nullopt;
}

}  // namespace

void ApplicationInventoryScan::desktopEntries(int folder, const std::string& path, int depth) {
  if (cancelled()) return;
  const auto parent = statxOf(folder);
  for (const std::string& name : names(folder, false)) {
    if (name.starts_with('.')) continue;
    if (cancelled()) return;
    if (!budgetLeft()) {
      limited_ = true;
      return;
    }
    // Roots are on local volumes, where what the kernel holds of an entry
    // is its whole status. Something mounted here is never asked or listed.
    auto entry = statxHeldAt(folder, name);
    if (!entry || !parent || crossesMount(*parent, *entry)) {
      ++omissions_;
      continue;
    }
    const std::string child = appendingPathComponent(path, name);
    if (S_ISDIR(entry->stx_mode)) {
      if (depth >= deepestEntryListing) continue;
      auto opened = openDirectoryAt(folder, name);
      if (!opened) {
        ++omissions_;
        continue;
      }
      desktopEntries(opened->get(), child, depth + 1);
      continue;
    }
    if (!hasExtension(name, ".desktop")) continue;
    // A link is never followed out of the folder, and only a regular file
    // is read.
    if (!S_ISREG(entry->stx_mode)) {
      ++omissions_;
      continue;
    }
    auto file = openAt(folder, name, O_RDONLY | O_NONBLOCK);
    auto bytes = file ? readSmallFile(*file, smallFileLimit) : std::nullopt;
    if (!bytes) {
      ++omissions_;
      continue;
    }
    // An entry of the system's own folder is sized by the packages that
    // installed it and its program; the user's own entries have nothing of
    // their own to measure, whatever a package database says of their path.
    auto packagePath = inSystemEntries(child) ? inSystem(child) : std::nullopt;
    Place place{
        child, {}, packagePath ? SizeOf::package : SizeOf::unknown, packagePath.value_or(""), {}};
    appendDesktopEntry(*file, child, name, *bytes, std::move(place), {});
  }
}

void ApplicationInventoryScan::flatpakExports(const std::string& installationPath) {
  auto installation = root(installationPath);
  if (!installation) return;
  // The export folder is the installation's own: no link on the way.
  FileDescriptor folder;
  int current = installation->get();
  for (std::string_view piece : {"exports", "share", "applications"}) {
    auto next = openDirectoryAt(current, piece);
    if (!next) {
      // An installation without apps has no exports.
      if (next.error() != ENOENT) ++omissions_;
      return;
    }
    folder = std::move(*next);
    current = folder.get();
  }
  const std::string exportsPath = appendingPathComponent(installationPath, exportsFolder);
  const int installationFolder = installation->get();
  const auto exportsStatus = statxOf(folder.get());
  for (const std::string& name : names(folder.get(), false)) {
    if (name.starts_with('.')) continue;
    if (cancelled()) return;
    if (!budgetLeft()) {
      limited_ = true;
      return;
    }
    if (!hasExtension(name, ".desktop")) continue;
    auto entry = statxHeldAt(folder.get(), name);
    if (!entry || !exportsStatus || crossesMount(*exportsStatus, *entry)) {
      ++omissions_;
      continue;
    }
    // Where the entry lies below the installation. An export is a link into
    // the installation; one leading out of it is refused.
    std::optional<std::string> beneath;
    if (S_ISLNK(entry->stx_mode)) {
      auto target = linkTarget(folder.get(), name);
      const std::string inside = withoutTrailingSlashes(installationPath) + "/";
      if (target && !target->starts_with('/')) {
        beneath = std::string(exportsFolder) + "/" + *target;
      } else if (target && target->starts_with(inside)) {
        beneath = target->substr(inside.size());
      }
    } else if (S_ISREG(entry->stx_mode)) {
      beneath = std::string(exportsFolder) + "/" + name;
    } else {
      continue;
    }
    if (!beneath) {
      ++omissions_;
      continue;
    }
    auto file = openBeneath(installationFolder, *beneath, O_RDONLY | O_NONBLOCK);
    auto bytes = file ? readSmallFile(*file, smallFileLimit, HardLinks::allowed) : std::nullopt;
    if (!bytes) {
      ++omissions_;
      continue;
    }
    // The app is its deployment, "app/<id>/<arch>/<branch>/<commit>", the
    // folder whose "export" holds the entry, usually reached through the
    // "current" and "active" links.
    Place place{installationPath, *beneath, SizeOf::unknown, {}, {}};
    if (const auto pieces = normalizedPieces(*beneath); pieces.size() > 4 && pieces[0] == "app") {
      const auto exported = std::ranges::find(pieces.begin() + 4, pieces.end(), "export");
      if (exported != pieces.end()) {
        place.sizeOf = SizeOf::folderBeneath;
        for (auto piece = pieces.begin(); piece != exported; ++piece) {
          place.sizeTarget += *piece + "/";
        }
        // "." so that a deployment reached through its "active" link is
        // entered, still below the installation.
        place.sizeTarget += ".";
      }
    }
    appendDesktopEntry(*file, appendingPathComponent(exportsPath, name), name, *bytes,
                       std::move(place),
                       [&] { return flatpakReleaseVersion(installationFolder, *beneath); });
  }
}

void ApplicationInventoryScan::appendDesktopEntry(
    const FileDescriptor& file, const std::string& path, std::string_view fileName,
    std::string_view bytes, Place place,
    const std::function<std::optional<std::string>()>& flatpakVersion) {
  const auto entry = DesktopEntry::parse(bytes, options_.spanish());
  // One that parses but is hidden or not an application is no item; one
  // that does not parse is listed, its metadata unreadable.
  if (entry && !entry->application) return;
  auto status = statOf(file.get());
  if (!status) {
    ++omissions_;
    return;
  }
  if (!remember(*status, path)) return;
  if (place.sizeOf == SizeOf::package && entry && entry->program) place.program = *entry->program;

  const std::string_view identifier = withoutExtension(fileName, ".desktop");
  const bool webApp = entry && entry->launchesWebApp;
  const bool brave =
      fileName.starts_with("brave-") ||
      (entry && entry->program && bundleIDForExecutable(*entry->program) == braveBundleID);
  std::string name = cleanText(entry ? entry->name : std::nullopt)
                         .or_else([&] { return cleanText(std::string(identifier)); })
                         .value_or("Application");
  InstalledApplication record(
      path, std::move(name), webApp ? ApplicationKind::web : ApplicationKind::mac,
      webApp ? (brave ? origin::braveWebApp : origin::chromeWebApp) : origin::unknown);
  record.bundleID = cleanText(std::string(identifier));
  // The Version key is the version of the entry's format, not of the app.
  if (entry) record.version = cleanText(entry->appImageVersion);
  if (entry && !record.version && flatpakVersion) record.version = flatpakVersion();
  record.created = birthTime(file.get());
  readUse(record, std::nullopt, file.get());
  if (webApp) {
    record.running = brave ? braveRuns_ : chromeRuns_;
  } else if (entry) {
    record.running = programRuns(entry->program) || programRuns(entry->tryExec);
  }
  record.systemProtected = path.starts_with("/System/");
  record.metadataReadable = entry && entry->hasKeys;
  append(std::move(record), std::move(place));
}

void ApplicationInventoryScan::appendAppImage(int folder, std::string_view name,
                                              const std::string& path) {
  auto file = openAt(folder, name, O_RDONLY | O_NONBLOCK);
  auto status = file ? statOf(file->get()) : std::unexpected(file.error());
  if (!status || !S_ISREG(status->st_mode)) {
    ++omissions_;
    return;
  }
  if (!remember(*status, path)) return;
  const std::string_view identifier = withoutExtension(name, ".AppImage");
  InstalledApplication record(path, cleanText(std::string(identifier)).value_or("Application"),
                              ApplicationKind::mac, origin::unknown);
  record.bundleID = cleanText(std::string(identifier));
  record.created = birthTime(file->get());
  readUse(record, std::nullopt, file->get());
  record.running = runningPaths_.contains(path);
  record.systemProtected = path.starts_with("/System/");
  record.metadataReadable = hasAppImageMagic(file->get());
  append(std::move(record), Place::itself(path));
}

}  // namespace quarvel
