#include "Platform/UserLocations.h"

#include <unistd.h>

#include <QDir>

#include <map>
#include <memory>
#include <mutex>

namespace quarvel {
namespace {

std::mutex resolvedLock;
// Never emptied: the references handed out stay valid.
std::map<Environment, std::unique_ptr<const UserLocations>>& resolved() {
  static std::map<Environment, std::unique_ptr<const UserLocations>> table;
  return table;
}

}  // namespace

const UserLocations& UserLocations::current() {
  return of(processEnvironment());
}

const UserLocations& UserLocations::of(const Environment& environment) {
  {
    const std::lock_guard lock(resolvedLock);
    if (const auto found = resolved().find(environment); found != resolved().end()) {
      return *found->second;
    }
  }
  // Resolved without the lock: another environment need not wait for it.
  auto fresh = std::make_unique<UserLocations>();
  fresh->environment = environment;
  fresh->home = processHomeFolder(environment);
  fresh->locations = PlatformLocations::current(
      fresh->home.value_or(QDir::homePath().toStdString()), environment, ::geteuid());
  const std::lock_guard lock(resolvedLock);
  // The first one resolved stays when two threads raced.
  return *resolved().try_emplace(environment, std::move(fresh)).first->second;
}

}  // namespace quarvel
