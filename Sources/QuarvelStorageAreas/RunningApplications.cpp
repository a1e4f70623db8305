#include "QuarvelStorageAreas/RunningApplications.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <utility>

#include "QuarvelSystem/DirectoryEntryStatus.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileDescriptor.h"

namespace quarvel {
namespace {

// Executable folder (with its final "/") and the application installed there.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> executableFolders{{
    {"/opt/google/chrome/", chromeBundleID},
    {"/opt/brave.com/brave/", braveBundleID},
}};

bool isProcessID(std::string_view name) {
  return !name.empty() && name.front() != '0' &&
         std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string_view> bundleIDForExecutable(std::string_view executablePath) {
  for (const auto& [folder, bundleID] : executableFolders) {
    if (executablePath.starts_with(folder)) return bundleID;
  }
  return std::nullopt;
}

std::set<std::string> runningExecutablePaths(const std::string& procRoot) {
  std::set<std::string> found;
  FileDescriptor proc(::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (proc.get() < 0) return found;
  auto stream = DirectoryStream::open(std::move(proc));
  if (!stream) return found;
  const int procfd = stream->descriptor();
  const uid_t user = ::geteuid();
  while (true) {
    auto entry = stream->next();
    if (!entry || !*entry) break;
    const std::string_view name = (*entry)->name;
    if (!isProcessID(name)) continue;
    // The owner of /proc/<pid> is the process's effective user.
    const auto status = statEntry(*stream, **entry);
    if (!status || status->st_uid != user) continue;
    char target[PATH_MAX];
    const auto length =
        ::readlinkat(procfd, (std::string(name) + "/exe").c_str(), target, sizeof target);
    // A link that fills the buffer may have been cut short.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) continue;
    found.emplace(target, static_cast<std::size_t>(length));
  }
  return found;
}

std::set<std::string> runningBundleIDs(const std::string& procRoot) {
  std::set<std::string> found;
  for (const auto& executable : runningExecutablePaths(procRoot)) {
    if (auto bundleID = bundleIDForExecutable(executable)) found.emplace(*bundleID);
  }
  return found;
}

}  // namespace quarvel
