/*
 * Creates, parses and prints 128-bit identifiers. Both generators fill 16 random bytes and pass
 * them through one helper that stamps the version and variant bits; they differ only in what
 * happens when the cryptographic source fails. Parsing and printing use the same dash positions
 * and put the high half of each byte first, so printed text parses back to the same bytes.
 */
#include "QuarvelCore/Uuid.h"

#include <openssl/rand.h>

#include <random>

#include "QuarvelCore/CryptoLibrary.h"

namespace quarvel {
namespace {

constexpr std::size_t textLength = 36;

bool isDashPosition(std::size_t index) {
  return index == 8 || index == 13 || index == 18 || index == 23;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Overwrites 6 of the 128 bits and leaves the rest random: 0xFF becomes 0x4F in byte 6 and 0xBF in
// byte 8.
Uuid version4(Uuid::Bytes bytes) {
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return Uuid(bytes);
}

}  // namespace

std::optional<Uuid> Uuid::random() {
  Bytes bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
  return version4(bytes);
}

Uuid Uuid::unique() {
  if (auto uuid = random()) return *uuid;
  Bytes bytes{};
  std::random_device device;
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device());
  return version4(bytes);
}

// The version and variant bits are not checked, so the all-zero identifier parses too.
std::optional<Uuid> Uuid::fromString(std::string_view text) {
  if (text.size() != textLength) return std::nullopt;
  Bytes bytes{};
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < textLength; ++i) {
    if (isDashPosition(i)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int value = hexValue(text[i]);
    if (value < 0) return std::nullopt;
    // Even nibbles fill the high half, odd ones the low: "4F" gives 0x40, then 0x4F. The fixed
    // length minus four dashes leaves 32 digits, so the index stays within 16 bytes.
    bytes[nibble / 2] =
        static_cast<std::uint8_t>(bytes[nibble / 2] | (nibble % 2 == 0 ? value << 4 : value));
    ++nibble;
  }
  return Uuid(bytes);
}

std::string Uuid::toString() const {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(textLength);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // Byte indexes, not text positions: four bytes make eight digits, so the first dash lands at
    // position 8.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(digits[bytes_[i] >> 4]);
    text.push_back(digits[bytes_[i] & 0x0F]);
  }
  return text;
}

}  // namespace quarvel
