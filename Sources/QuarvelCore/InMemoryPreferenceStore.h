#pragma once

#include <map>
#include <mutex>

#include "QuarvelCore/PreferenceStore.h"

namespace quarvel {

// A preference store that lives only as long as the object: for tests and for
// runs that must not remember anything.
class InMemoryPreferenceStore final : public PreferenceStore {
 public:
  std::optional<std::string> get(std::string_view key) const override;
  void set(std::string_view key, std::string_view value) override;
  void remove(std::string_view key) override;

  // Everything stored, for tests that check no other key was written.
  std::map<std::string, std::string, std::less<>> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace quarvel
