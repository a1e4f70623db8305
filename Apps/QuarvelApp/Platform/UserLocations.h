#pragma once

#include <optional>
#include <string>

#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel {

// The user's home folder and platform locations for one environment. Both
// read the system: the home may come from the password database, and the
// temporary folder is a real path checked on disk. They are resolved once
// per environment and kept; the app resolves its own at start, before the
// window is shown, so that building the window and its pages reads nothing.
// An environment seen for the first time (a test's) is resolved then.
struct UserLocations {
  Environment environment;
  std::optional<std::string> home;  // none when neither $HOME nor the password database says
  // For the home, else for Qt's idea of it.
  PlatformLocations locations;

  // The process's environment as it is now.
  static const UserLocations& current();
  static const UserLocations& of(const Environment& environment);
};

}  // namespace quarvel
