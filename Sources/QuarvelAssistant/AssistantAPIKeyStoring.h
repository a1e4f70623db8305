#pragma once

#include <expected>
#include <string_view>

#include "QuarvelAssistant/OpenAIPilotError.h"
#include "QuarvelSystem/SecretBytes.h"

namespace quarvel {

// Where the user's own API key is kept between sessions. Every failure is
// `missingKey`: the user can only be told to set the key up again.
// Synchronous; may block while the system asks the user to unlock the store.
class AssistantAPIKeyStoring {
 public:
  virtual ~AssistantAPIKeyStoring() = default;

  // Stores the key as typed, replacing any stored one.
  virtual std::expected<void, OpenAIPilotError> save(std::string_view key) = 0;
  // The stored key, as stored.
  virtual std::expected<SecretBytes, OpenAIPilotError> load() const = 0;
  // Deletes the stored key; a key that is not there is no failure.
  virtual std::expected<void, OpenAIPilotError> remove() = 0;
};

}  // namespace quarvel
