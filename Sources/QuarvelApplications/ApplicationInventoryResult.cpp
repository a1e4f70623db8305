#include "QuarvelApplications/ApplicationInventoryResult.h"

#include <algorithm>

namespace quarvel {

ApplicationInventoryResult ApplicationInventoryResult::excludingObservedItem(
    std::string_view id) const {
  ApplicationInventoryResult result = *this;
  std::erase_if(result.applications,
                [id](const InstalledApplication& application) { return application.id() == id; });
  return result;
}

}  // namespace quarvel
