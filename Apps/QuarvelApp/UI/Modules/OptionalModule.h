#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarvel {

// One of the modules that ship with the app. Installing one only writes a
// marker file holding `data()`; no code is added or downloaded.
struct OptionalModule {
  std::string id;  // marker file stem and the raw value of the module's page
  std::int64_t version = 0;
  std::string title;  // both languages in one string
  std::string provider;

  bool operator==(const OptionalModule&) const = default;

  // The four modules, in the order the catalog page lists them.
  static const std::vector<OptionalModule>& catalog();

  // Whether the catalog holds a record equal in all four fields.
  bool inCatalog() const;

  // The marker bytes: the record as compact JSON with its keys sorted, "/"
  // escaped as "\/" and other non-ASCII text left as UTF-8. Every marker
  // comparison is a byte comparison, so these bytes never change.
  std::string data() const;
};

}  // namespace quarvel
