#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "QuarvelTrash/TrashSafetyError.h"

namespace quarvel {

// Why one installation may not be moved to the Trash. It carries no text:
// the page gives each case its notice.
enum class ApplicationRemovalError {
  protected_,           // not a removable item, outside the allowed roots, or holds a special file
  running,              // the inventory saw it open, or a running process belongs to it
  changed,              // it differs from what the inventory read, or changed while being read
  permissions,          // its folder or one of its entries is not the user's to change
  unreadable,           // a folder, entry or link of it cannot be opened or read
  incompleteInventory,  // the inventory did not finish its Homebrew association check
};

// The case's name ("protected" for protected_), for tests and the probe.
std::string_view toString(ApplicationRemovalError error);

// A staging folder that an interrupted move left in a folder of the area and
// that may hold the user's item: nothing there is moved until it is dealt
// with.
struct ApplicationRecoveryFolder {
  std::string path;  // absolute

  bool operator==(const ApplicationRecoveryFolder&) const = default;
};

// "recoveryFolder".
std::string_view toString(const ApplicationRecoveryFolder& folder);

// What a pre-flight or a snapshot fails with: one of the cases above, a
// snapshot limit reached (TrashSafetyError::budget), or a recovery folder.
using ApplicationRemovalFailure =
    std::variant<ApplicationRemovalError, TrashSafetyError, ApplicationRecoveryFolder>;

// The case's name; a safety error gives its own ("budget").
std::string_view toString(const ApplicationRemovalFailure& failure);

}  // namespace quarvel
