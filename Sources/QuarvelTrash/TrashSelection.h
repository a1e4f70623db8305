#pragma once

#include <set>
#include <string>

namespace quarvel {

// The picker's "select all shown" control.
struct TrashSelection {
  // With `select`, the selection joined with the shown names; without it,
  // the selection less the shown names. Names picked elsewhere stay picked.
  static std::set<std::string> updating(const std::set<std::string>& selected,
                                        const std::set<std::string>& shown, bool select);
};

}  // namespace quarvel
