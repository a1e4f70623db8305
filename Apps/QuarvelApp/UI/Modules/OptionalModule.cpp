#include "UI/Modules/OptionalModule.h"

#include <algorithm>
#include <cstdio>

namespace quarvel {
namespace {

// A JSON string the way the markers have always been written: quotes,
// backslashes and "/" escaped, control characters as the short escapes or
// \u00XX, everything else as its own bytes.
void appendString(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

const std::vector<OptionalModule>& OptionalModule::catalog() {
  static const std::vector<OptionalModule> modules{
      {"codex", 1, "Codex · inventario / inventory", "bundled.codex-metadata"},
      {"docker", 1, "Docker", "bundled.docker"},
      {"caches", 1, "Cachés / Caches", "bundled.cache-metadata"},
      {"applications", 1, "Aplicaciones / Applications", "bundled.application-metadata"},
  };
  return modules;
}

bool OptionalModule::inCatalog() const {
  return std::ranges::find(catalog(), *this) != catalog().end();
}

std::string OptionalModule::data() const {
  // Keys in sorted order: id, provider, title, version.
  std::string out = "{\"id\":";
  appendString(out, id);
  out += ",\"provider\":";
  appendString(out, provider);
  out += ",\"title\":";
  appendString(out, title);
  out += ",\"version\":";
  out += std::to_string(version);
  out += '}';
  return out;
}

}  // namespace quarvel
