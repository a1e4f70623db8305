#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel {

// The user's home folder and platform locations for one environment,
// resolved once per environment and kept. Everything but the temporary
// folder is mapped from the environment without reading the file system
// (the home comes from $HOME, else the password database), so any thread,
// the window's included, may ask for it at once.
//
// The user's own temporary folder is a real path checked on disk, which a
// $TMPDIR on a file system that stopped answering would hold for good: it is
// resolved in a task of its own when the environment is first seen (the app
// starts it before its window shows). Until it answers, within a grace, it
// is "reading"; a folder that has not answered by then counts as none (no
// private temporary folder), and when it answers later that answer is used
// from the next question on.
struct UserLocations {
  Environment environment;
  std::optional<std::string> home;  // none when neither $HOME nor the password database says
  // For the home, else for Qt's idea of it. Its `temporary` is always empty:
  // ask temporaryFolder().
  PlatformLocations locations;

  static constexpr std::chrono::seconds temporaryGrace{2};

  enum class Temporary { reading, none, folder };
  struct TemporaryState {
    Temporary state = Temporary::reading;
    std::string folder;  // for Temporary::folder
  };

  // Without waiting: what is known of the temporary folder now.
  TemporaryState temporaryNow() const;
  // The temporary folder, waiting for it at most until the grace has passed
  // since its resolution started; none when there is none or it has not
  // answered. It may wait up to the grace: never on the window's thread.
  std::optional<std::string> temporaryFolder() const;
  // `locations` with the temporary folder filled in, as temporaryFolder().
  PlatformLocations withTemporaryFolder() const;

  // The process's environment as it is now.
  static const UserLocations& current();
  static const UserLocations& of(const Environment& environment);

  struct Resolution;
  std::shared_ptr<Resolution> temporary;
};

}  // namespace quarvel
