/*
 * Picks the Docker program and confirms later that it may still be run. The choice prefers the
 * system path and records an identity only for the local one. The later check repeats the
 * ownership walk for that file and compares identities, so a choice must be made before it can be
 * confirmed.
 */
#include "QuarvelCacheCleanup/DockerProgram.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

// Root's alone: owned by root, no write bit for group or others.
bool rootOnly(const struct stat& status) {
  return status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<struct stat> statNoLinks(const std::string& path, int flags) {
  // O_PATH needs no read permission on the file itself, and the status is taken from the opened
  // descriptor, not by a second path lookup.
  auto opened = openNoLinks(path, O_PATH | flags);
  if (!opened) return std::nullopt;
  auto status = statOf(opened->get());
  if (!status) return std::nullopt;
  return *status;
}

std::string below(const std::string& root, const std::string& path) {
  const std::string base = withoutTrailingSlashes(root);
  return base == "/" ? path : base + path;
}

bool nothingAt(const std::string& path) {
  struct stat status {};
  // Only a missing entry counts as nothing. A dangling link is still something, and so is a path
  // that cannot be examined.
  return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

}  // namespace

std::optional<FileIdentity> rootOnlyFile(const std::string& path, const std::string& top) {
  const std::string limit = withoutTrailingSlashes(top);
  if (!path.starts_with('/') || !limit.starts_with('/')) return std::nullopt;
  // The added slash keeps /fix from matching /fixture/docker.
  if (limit != "/" && !path.starts_with(limit + "/")) return std::nullopt;
  const auto file = statNoLinks(path, 0);
  if (!file || !S_ISREG(file->st_mode) || !rootOnly(*file)) return std::nullopt;
  std::string folder = path;
  while (true) {
    const auto slash = folder.rfind('/');
    folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
    const auto status = statNoLinks(folder, O_DIRECTORY);
    // The check comes before the exit, so `top` itself is judged too. For /usr/local/bin/docker
    // and "/" the walk covers /usr/local/bin, /usr/local, /usr and /.
    if (!status || !rootOnly(*status)) return std::nullopt;
    if (folder == limit || folder == "/") break;
  }
  return FileIdentity::of(*file);
}

DockerProgram DockerProgram::choose(const ToolExecutables& tools, const std::string& root) {
  DockerProgram program;
  program.path = below(root, tools.docker);
  program.looked = {program.path};
  // The system path stays chosen even when nothing is there and the local file does not qualify;
  // runnable then returns false.
  if (tools.localDocker.empty() || !nothingAt(program.path)) return program;
  const std::string local = below(root, tools.localDocker);
  program.looked.push_back(local);
  if (auto identity = rootOnlyFile(local, root)) {
    program.path = local;
    program.checked = Checked{withoutTrailingSlashes(root), *identity};
  }
  return program;
}

bool DockerProgram::runnable() const {
  struct stat status {};
  // This stat follows links, so the system's tool may be one; a local tool must also pass the
  // stricter walk below.
  if (!path.starts_with('/') || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) {
    return false;
  }
  if (!checked) return true;
  const auto identity = rootOnlyFile(path, checked->top);
  return identity && *identity == checked->identity;
}

}  // namespace quarvel
