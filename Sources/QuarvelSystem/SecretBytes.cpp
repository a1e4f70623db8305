/*
 * Copies secret bytes into a buffer of its own and zeroes them before letting go of it. Moves hand
 * that buffer over instead of duplicating it; the source a secret was built from stays the
 * caller's to wipe.
 */
#include "QuarvelSystem/SecretBytes.h"

#include <string.h>

#include <algorithm>

namespace quarvel {

SecretBytes::SecretBytes(std::span<const std::uint8_t> bytes)
    : bytes_(bytes.begin(), bytes.end()) {}

SecretBytes::SecretBytes(std::string_view bytes)
    : bytes_(reinterpret_cast<const std::uint8_t*>(bytes.data()),
             reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size()) {}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
  other.bytes_.clear();
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    // The old secret must be zeroed before the assignment releases its buffer. The self check
    // keeps this from wiping the very bytes being moved.
    wipe();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

SecretBytes::~SecretBytes() {
  wipe();
}

bool SecretBytes::operator==(const SecretBytes& other) const {
  return std::ranges::equal(bytes_, other.bytes_);
}

void SecretBytes::wipe() {
  // explicit_bzero is never optimised away, unlike a plain fill before free.
  if (!bytes_.empty()) ::explicit_bzero(bytes_.data(), bytes_.size());
  bytes_.clear();
}

}  // namespace quarvel
