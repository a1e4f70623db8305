#pragma once

#include <compare>
#include <memory>
#include <string>
#include <string_view>

namespace quarvel {

// The order in which the file manager lists names for a language: letters by
// the language's collation, case ignored, and runs of digits compared as
// numbers ("Profile 2" before "Profile 10"). Names equal apart from case are
// ordered by their bytes so that sorting is deterministic. Immutable; may be
// shared between threads.
class FinderOrder {
 public:
  // A locale identifier such as "es_ES" or "en_US".
  explicit FinderOrder(std::string_view localeIdentifier);

  // Compares two UTF-8 names.
  std::strong_ordering compare(std::string_view left, std::string_view right) const;

  // For std::sort and ordered containers.
  bool operator()(std::string_view left, std::string_view right) const {
    return compare(left, right) < 0;
  }

 private:
  struct Collation;
  std::shared_ptr<const Collation> collation_;
};

}  // namespace quarvel
