#include "UI/Modules/ModuleRegistry.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

std::string markerName(const OptionalModule& module) {
  return module.id + ".json";
}

// A hidden name no marker can have, fresh for each install so that a staging
// file left by a crash never blocks the next one.
std::expected<std::string, BackupError> stagingName(const OptionalModule& module) {
  std::array<unsigned char, 8> random{};
  if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    return std::unexpected(BackupError::io);
  }
  std::string name = '.' + markerName(module) + '.';
  for (const unsigned char byte : random) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    name += hex;
  }
  return name;
}

}  // namespace

std::string ModuleRegistry::defaultRoot(std::string_view applicationSupport, bool localValidation) {
  return withoutTrailingSlashes(std::string(applicationSupport)) +
         (localValidation ? "/QuarvelLocalValidation/Modules" : "/Quarvel/Modules");
}

ModuleRegistry::ModuleRegistry(std::string root, const FileSafetyCalls& calls)
    : root_(std::move(root)), calls_(calls) {}

std::expected<std::string, BackupError> ModuleRegistry::read(const OptionalModule& module) const {
  if (!module.inCatalog()) return std::unexpected(BackupError::invalid);
  auto folder = BackupEngine::directory(root_, calls_);
  if (!folder) return std::unexpected(folder.error());
  // Non-blocking, so that a pipe in the marker's place cannot stall the
  // window; it is refused below as not a regular file.
  auto file = openAt(folder->get(), markerName(module), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!file) return std::unexpected(BackupError::invalid);
  const auto status = statOf(file->get());
  if (!status || !S_ISREG(status->st_mode) || status->st_uid != ::geteuid() ||
      status->st_nlink != 1 || status->st_size < 0 ||
      static_cast<std::uint64_t>(status->st_size) > largestMarker) {
    return std::unexpected(BackupError::invalid);
  }
  std::string buffer(largestMarker, '\0');
  const ssize_t count = calls_.read(file->get(), buffer.data(), buffer.size());
  if (count != status->st_size) return std::unexpected(BackupError::changed);
  buffer.resize(static_cast<std::size_t>(count));
  return buffer;
}

std::expected<void, ModuleInstallError> ModuleRegistry::install(
    const OptionalModule& module) const {
  if (!module.inCatalog()) return std::unexpected(BackupError::invalid);
  // A component that exists but is no folder to enter is for the trusted
  // open below to refuse; only a folder that could not be made is reported
  // as the system's error.
  if (auto created = createFoldersNoLinks(root_, calls_.fsync);
      !created && created.error() != EEXIST) {
    return std::unexpected(std::error_code(created.error(), std::generic_category()));
  }
  auto folder = BackupEngine::directory(root_, calls_);
  if (!folder) return std::unexpected(folder.error());

  const std::string name = markerName(module);
  const std::string expected = module.data();
  // Whatever holds the name already (a link included) decides alone: the
  // right marker is success with nothing written, anything else a conflict.
  const auto existingMatches = [&]() -> std::expected<void, ModuleInstallError> {
    auto bytes = read(module);
    if (!bytes || *bytes != expected) return std::unexpected(BackupError::conflict);
    return {};
  };
  if (const auto existing = statAt(folder->get(), name); existing || existing.error() != ENOENT) {
    return existingMatches();
  }

  auto staging = stagingName(module);
  if (!staging) return std::unexpected(staging.error());
  const auto discardStaging = [&] { ::unlinkat(folder->get(), staging->c_str(), 0); };
  if (auto written = BackupEngine::write(expected, folder->get(), *staging, calls_); !written) {
    discardStaging();
    return std::unexpected(written.error());
  }
  // Exclusive: a marker that appeared meanwhile is never replaced.
  if (::renameat2(folder->get(), staging->c_str(), folder->get(), name.c_str(), RENAME_NOREPLACE) !=
      0) {
    const int error = errno;
    discardStaging();
    if (error == EEXIST) return existingMatches();
    return std::unexpected(BackupError::io);
  }
  if (calls_.fsync(folder->get()) != 0) return std::unexpected(BackupError::io);
  return {};
}

std::expected<void, BackupError> ModuleRegistry::uninstall(const OptionalModule& module) const {
  auto bytes = read(module);
  if (!bytes || *bytes != module.data()) return std::unexpected(BackupError::changed);
  auto folder = BackupEngine::directory(root_, calls_);
  if (!folder) return std::unexpected(folder.error());
  if (::unlinkat(folder->get(), markerName(module).c_str(), 0) != 0 ||
      calls_.fsync(folder->get()) != 0) {
    return std::unexpected(BackupError::io);
  }
  return {};
}

}  // namespace quarvel
