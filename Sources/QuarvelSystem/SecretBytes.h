#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quarvel {

// Bytes of a secret (a key, a password) that are wiped when the object lets go
// of them, so a key leaves no copy behind in freed memory. Move-only: every
// copy is one more place to wipe.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::span<const std::uint8_t> bytes);
  explicit SecretBytes(std::string_view bytes);
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes();

  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::span<const std::uint8_t> span() const { return bytes_; }
  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }

  // An explicit copy, for the few places that must keep one.
  SecretBytes copy() const { return SecretBytes(span()); }

  bool operator==(const SecretBytes& other) const;

 private:
  void wipe();

  std::vector<std::uint8_t> bytes_;
};

}  // namespace quarvel
