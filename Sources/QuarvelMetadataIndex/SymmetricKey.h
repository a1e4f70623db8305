#pragma once

#include <optional>

#include "QuarvelSystem/SecretBytes.h"

namespace quarvel {

// A 256-bit key for AES-GCM and HMAC-SHA256. Its bytes are wiped when the key
// is dropped; it is never printed or logged.
class SymmetricKey {
 public:
  static constexpr std::size_t byteCount = 32;

  // From the system's cryptographic random source; no value when it fails.
  static std::optional<SymmetricKey> random();

  // Exactly 32 bytes, else no value.
  static std::optional<SymmetricKey> fromBytes(SecretBytes bytes);

  const SecretBytes& bytes() const { return bytes_; }

 private:
  explicit SymmetricKey(SecretBytes bytes) : bytes_(std::move(bytes)) {}

  SecretBytes bytes_;
};

}  // namespace quarvel
