#include "QuarvelSystem/SessionBus.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quarvel {

bool sessionBusAvailable(const Environment& environment) {
  if (const auto address = environment.find("DBUS_SESSION_BUS_ADDRESS");
      address != environment.end() && !address->second.empty()) {
    return address->second != unreachableSessionBus;
  }
  const auto runtime = environment.find("XDG_RUNTIME_DIR");
  if (runtime == environment.end() || !runtime->second.starts_with('/')) return false;
  // The socket the bus libraries would use: the user's own, as they check it.
  const std::string socket = runtime->second + "/bus";
  struct stat status {};
  return ::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) &&
         status.st_uid == ::geteuid();
}

}  // namespace quarvel
