#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelApplications/ApplicationComparison.h"
#include "QuarvelApplications/ApplicationGroup.h"

namespace quarvel {

// Families of installations and the comparison of each with its family. Pure
// computation on the records of one reading.
class ApplicationGrouping {
 public:
  ApplicationGrouping() = delete;

  // In the order of each family's first member in the list.
  static std::vector<ApplicationGroup> groups(std::span<const InstalledApplication> applications);
  // One comparison per installation, by id.
  static std::map<std::string, ApplicationComparison> comparisons(
      std::span<const InstalledApplication> applications);
  // The family is the first group holding a record with the installation's
  // id, empty when there is none.
  static ApplicationComparison comparison(const InstalledApplication& application,
                                          std::span<const InstalledApplication> applications);

  // The name as a family key: split at white space, joined with single
  // spaces and case-folded. Accents stay.
  static std::string normalizedName(std::string_view name);
  // The digit pieces of a dotted numeric version without leading zeros, or
  // none: at most 80 bytes, 8 pieces, each of ASCII digits only.
  static std::optional<std::vector<std::string>> numericVersion(std::string_view text);
  // Negative, zero or positive as x is lower than, the same as or higher
  // than y; missing pieces count as 0 (1.2 = 1.2.0 = 01.2).
  static int order(const std::vector<std::string>& x, const std::vector<std::string>& y);

 private:
  static ApplicationComparison compare(const InstalledApplication& application,
                                       std::span<const InstalledApplication> family);
  static bool comparable(const InstalledApplication& a, const InstalledApplication& b);
};

}  // namespace quarvel
