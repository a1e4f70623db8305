/*
 * Gives each reason for a refused removal a fixed name; for a whole failure, the variant's held
 * type picks the overload, so every alternative needs one.
 */
#include "QuarvelApplications/ApplicationRemovalError.h"

namespace quarvel {

std::string_view toString(ApplicationRemovalError error) {
  switch (error) {
    case ApplicationRemovalError::protected_: return "protected";
    case ApplicationRemovalError::running: return "running";
    case ApplicationRemovalError::changed: return "changed";
    case ApplicationRemovalError::permissions: return "permissions";
    case ApplicationRemovalError::unreadable: return "unreadable";
    case ApplicationRemovalError::incompleteInventory: return "incompleteInventory";
  }
  // Reached only by a value outside the enumeration, such as one made by a cast.
  return "protected";
}

std::string_view toString(const ApplicationRecoveryFolder&) {
  return "recoveryFolder";
}

std::string_view toString(const ApplicationRemovalFailure& failure) {
  return std::visit([](const auto& error) { return toString(error); }, failure);
}

}  // namespace quarvel
