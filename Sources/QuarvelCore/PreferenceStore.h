#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// The user's small preferences ("Quarvel.language", ...), as text values by
// key. Structured values are stored as their JSON text. The app provides the
// persistent store; tests use InMemoryPreferenceStore. Implementations must be
// safe to call from any thread, because settings are read by background work.
class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;

  // The value stored under the key, or nothing when the key is absent.
  virtual std::optional<std::string> get(std::string_view key) const = 0;
  virtual void set(std::string_view key, std::string_view value) = 0;
  // Removing an absent key does nothing.
  virtual void remove(std::string_view key) = 0;
};

}  // namespace quarvel
