#include "Platform/UserLocations.h"

#include <unistd.h>

#include <QDir>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace quarvel {

// The temporary folder's resolution, shared with the thread that runs it,
// which may outlive every question.
struct UserLocations::Resolution {
  using Clock = std::chrono::steady_clock;

  std::mutex lock;
  std::condition_variable answered;
  bool done = false;
  std::optional<std::string> folder;
  Clock::time_point graceEnds;
};

namespace {

std::mutex resolvedLock;
// Never emptied: the references handed out stay valid.
std::map<Environment, std::unique_ptr<const UserLocations>>& resolved() {
  static std::map<Environment, std::unique_ptr<const UserLocations>> table;
  return table;
}

// Starts the temporary folder's resolution; a thread stuck in the kernel on
// a folder that never answers is left to end with the process.
std::shared_ptr<UserLocations::Resolution> resolveTemporary(const std::string& home,
                                                           const Environment& environment) {
  auto resolution = std::make_shared<UserLocations::Resolution>();
  resolution->graceEnds = UserLocations::Resolution::Clock::now() + UserLocations::temporaryGrace;
  try {
    std::thread([resolution, home, environment] {
      auto folder = PlatformLocations::temporaryFolder(home, environment, ::geteuid());
      const std::lock_guard held(resolution->lock);
      resolution->folder = std::move(folder);
      resolution->done = true;
      resolution->answered.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread: no temporary folder, as if it never answered.
    resolution->graceEnds = UserLocations::Resolution::Clock::now();
  }
  return resolution;
}

}  // namespace

UserLocations::TemporaryState UserLocations::temporaryNow() const {
  const std::lock_guard held(temporary->lock);
  if (temporary->done) {
    if (temporary->folder) return {Temporary::folder, *temporary->folder};
    return {Temporary::none, {}};
  }
  if (Resolution::Clock::now() >= temporary->graceEnds) return {Temporary::none, {}};
  return {Temporary::reading, {}};
}

std::optional<std::string> UserLocations::temporaryFolder() const {
  std::unique_lock held(temporary->lock);
  temporary->answered.wait_until(held, temporary->graceEnds, [&] { return temporary->done; });
  return temporary->done ? temporary->folder : std::nullopt;
}

PlatformLocations UserLocations::withTemporaryFolder() const {
  PlatformLocations filled = locations;
  filled.temporary = temporaryFolder();
  return filled;
}

const UserLocations& UserLocations::current() {
  return of(processEnvironment());
}

const UserLocations& UserLocations::of(const Environment& environment) {
  const std::lock_guard lock(resolvedLock);
  if (const auto found = resolved().find(environment); found != resolved().end()) {
    return *found->second;
  }
  // Nothing here reads the file system, so it is mapped under the lock.
  auto fresh = std::make_unique<UserLocations>();
  fresh->environment = environment;
  fresh->home = processHomeFolder(environment);
  const std::string home = fresh->home.value_or(QDir::homePath().toStdString());
  fresh->locations = PlatformLocations::mapped(home, environment);
  fresh->temporary = resolveTemporary(home, environment);
  return *resolved().try_emplace(environment, std::move(fresh)).first->second;
}

}  // namespace quarvel
