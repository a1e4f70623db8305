#include "QuarvelStorageAreas/RunningApplications.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include "QuarvelSystem/DirectoryEntryStatus.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileDescriptor.h"

namespace quarvel {
namespace {

// Executable folder (with its final "/") and the application installed there.
// A Snap runs from its own read-only image below /snap/<name>/.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> executableFolders{{
    {"/opt/google/chrome/", chromeBundleID},
    {"/opt/brave.com/brave/", braveBundleID},
    {"/snap/brave/", braveBundleID},
}};

bool isProcessID(std::string_view name) {
  return !name.empty() && name.front() != '0' &&
         std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
}

// Flatpak application ids and the application they are. Inside its sandbox a
// Flatpak's executable lies below /app, the same for every Flatpak, so the
// id is what tells them apart.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> flatpakIDs{{
    {"com.google.Chrome", chromeBundleID},
    {"com.brave.Browser", braveBundleID},
}};

// Process files read here are a few lines; anything longer is cut.
constexpr std::size_t mostProcessFileBytes = 16 * 1024;

std::string readProcessFile(int procfd, const std::string& relative) {
  FileDescriptor file(
      ::openat(procfd, relative.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  std::string bytes;
  if (file.get() < 0) return bytes;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return bytes;
  std::array<char, 4096> buffer{};
  while (bytes.size() < mostProcessFileBytes) {
    const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
    if (count <= 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(count));
  }
  return bytes;
}

std::optional<std::string_view> flatpakApplication(std::string_view id) {
  for (const auto& [known, bundleID] : flatpakIDs) {
    if (id == known) return bundleID;
  }
  return std::nullopt;
}

// The Flatpak id a process runs as: the "app-flatpak-<id>-<n>.scope" its
// cgroup names. Nothing below the process's root is read: that is a folder
// the process chose (a chroot on a stalled mount hangs whoever opens it).
std::optional<std::string_view> flatpakBundleID(int procfd, std::string_view pid) {
  constexpr std::string_view prefix = "app-flatpak-";
  constexpr std::string_view suffix = ".scope";
  const std::string cgroup = readProcessFile(procfd, std::string(pid) + "/cgroup");
  for (std::size_t start = 0; start < cgroup.size();) {
    const std::size_t end = std::min(cgroup.find('\n', start), cgroup.size());
    const std::string_view line(cgroup.data() + start, end - start);
    start = end + 1;
    const auto slash = line.rfind('/');
    if (slash == std::string_view::npos) continue;
    std::string_view unit = line.substr(slash + 1);
    if (!unit.starts_with(prefix) || !unit.ends_with(suffix)) continue;
    unit = unit.substr(prefix.size(), unit.size() - prefix.size() - suffix.size());
    const auto dash = unit.rfind('-');
    if (dash == std::string_view::npos) continue;
    const std::string_view instance = unit.substr(dash + 1);
    if (instance.empty() ||
        !std::ranges::all_of(instance, [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    if (auto found = flatpakApplication(unit.substr(0, dash))) return found;
  }
  return std::nullopt;
}

// The user's own processes of the table, each with its "exe" target when
// that can be read.
template <class Visit>
void eachUserProcess(const std::string& procRoot, Visit visit) {
  FileDescriptor proc(::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (proc.get() < 0) return;
  auto stream = DirectoryStream::open(std::move(proc));
  if (!stream) return;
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
    std::optional<std::string> executable;
    if (length > 0 && static_cast<std::size_t>(length) < sizeof target) {
      executable.emplace(target, static_cast<std::size_t>(length));
    }
    visit(procfd, name, executable);
  }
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
  eachUserProcess(procRoot, [&](int, std::string_view, const std::optional<std::string>& exe) {
    if (exe) found.insert(*exe);
  });
  return found;
}

std::set<std::string> runningBundleIDs(const std::string& procRoot) {
  std::set<std::string> found;
  eachUserProcess(procRoot,
                  [&](int procfd, std::string_view pid, const std::optional<std::string>& exe) {
                    auto bundleID = exe ? bundleIDForExecutable(*exe) : std::nullopt;
                    if (!bundleID) bundleID = flatpakBundleID(procfd, pid);
                    if (bundleID) found.emplace(*bundleID);
                  });
  return found;
}

}  // namespace quarvel
