#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>

#include "QuarvelCodex/CodexProcessReferences.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"

namespace quarvel {
namespace {

constexpr std::size_t mapsLimit = 16 * 1024 * 1024;

std::optional<pid_t> processNumber(std::string_view name) {
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

bool vanished(int error) {
  return error == ENOENT || error == ESRCH;
}

bool hidden(int error) {
  return error == EACCES || error == EPERM;
}

// What one process refers to; the errno that stopped the reading otherwise.
// A link that is gone (a descriptor closed meanwhile, a kernel thread's
// missing executable) is simply not there.
struct ProcessReading {
  std::vector<std::string> paths;
  int error = 0;
};

std::optional<std::string> linkTarget(int directory, const char* name, int& error) {
  char buffer[4096];
  const ssize_t length = ::readlinkat(directory, name, buffer, sizeof buffer);
  if (length < 0) {
    if (!vanished(errno)) error = errno;
    return std::nullopt;
  }
  if (static_cast<std::size_t>(length) == sizeof buffer) {
    error = ENAMETOOLONG;
    return std::nullopt;
  }
  return std::string(buffer, static_cast<std::size_t>(length));
}

void readMaps(int process, ProcessReading& reading) {
  auto maps = openAt(process, "maps", O_RDONLY);
  if (!maps) {
    if (!vanished(maps.error())) reading.error = maps.error();
    return;
  }
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t count = ::read(maps->get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      if (!vanished(errno)) reading.error = errno;
      return;
    }
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
    if (text.size() > mapsLimit) {
      reading.error = EFBIG;
      return;
    }
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (const auto slash = line.find('/'); slash != std::string_view::npos) {
      reading.paths.emplace_back(line.substr(slash));
    }
  }
}

ProcessReading readProcess(int process) {
  ProcessReading reading;
  for (const char* name : {"cwd", "root", "exe"}) {
    if (auto target = linkTarget(process, name, reading.error)) {
      reading.paths.push_back(std::move(*target));
    }
    if (reading.error != 0) return reading;
  }
  auto descriptors = openDirectoryAt(process, "fd");
  if (!descriptors) {
    reading.error = descriptors.error();
    return reading;
  }
  const int folder = descriptors->get();
  auto stream = DirectoryStream::open(std::move(*descriptors));
  if (!stream) {
    reading.error = stream.error();
    return reading;
  }
  while (true) {
    auto entry = stream->next();
    if (!entry) {
      reading.error = entry.error();
      return reading;
    }
    if (!*entry) break;
    const std::string name((*entry)->name);
    if (auto target = linkTarget(folder, name.c_str(), reading.error)) {
      reading.paths.push_back(std::move(*target));
    }
    if (reading.error != 0) return reading;
  }
  readMaps(process, reading);
  return reading;
}

}  // namespace

CodexProcessReferences CodexProcessFiles::read(const std::string& proc, uid_t user, pid_t self) {
  CodexProcessReferences references;
  auto root = openNoLinks(proc, O_RDONLY | O_DIRECTORY);
  if (!root) {
    references.unknown = true;
    return references;
  }
  const int procFolder = root->get();
  auto stream = DirectoryStream::open(std::move(*root));
  if (!stream) {
    references.unknown = true;
    return references;
  }
  while (true) {
    auto entry = stream->next();
    if (!entry) {
      references.unknown = true;
      return references;
    }
    if (!*entry) break;
    const auto pid = processNumber((*entry)->name);
    if (!pid || *pid == self) continue;
    const std::string name((*entry)->name);
    auto process = openDirectoryAt(procFolder, name);
    if (!process) {
      if (!vanished(process.error())) references.unknown = true;
      continue;
    }
    auto status = statOf(process->get());
    if (!status) {
      if (!vanished(status.error())) references.unknown = true;
      continue;
    }
    if (status->st_uid != user) continue;
    ProcessReading reading = readProcess(process->get());
    if (reading.error == 0) {
      for (auto& path : reading.paths) references.paths.push_back(std::move(path));
    } else if (vanished(reading.error)) {
      continue;
    } else if (hidden(reading.error)) {
      ++references.hiddenProcesses;
    } else {
      references.unknown = true;
    }
  }
  return references;
}

CodexProcessReferenceReader CodexProcessFiles::reader(uid_t user, pid_t self) {
  return [user, self] { return read("/proc", user, self); };
}

}  // namespace quarvel
