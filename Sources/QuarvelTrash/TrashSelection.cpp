/*
 * Adds or removes the shown names in a copy of the selection; adding a present name or erasing an
 * absent one changes nothing.
 */
#include "QuarvelTrash/TrashSelection.h"

namespace quarvel {

std::set<std::string> TrashSelection::updating(const std::set<std::string>& selected,
                                               const std::set<std::string>& shown, bool select) {
  std::set<std::string> result = selected;
  for (const std::string& name : shown) {
    if (select) {
      result.insert(name);
    } else {
      result.erase(name);
    }
  }
  return result;
}

}  // namespace quarvel
