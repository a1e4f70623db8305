/*
 * Makes keys from random or given bytes; the private constructor leaves these two functions as the
 * only ways to build one from bytes.
 */
#include "QuarvelMetadataIndex/SymmetricKey.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

#include "QuarvelCore/CryptoLibrary.h"

namespace quarvel {

std::optional<SymmetricKey> SymmetricKey::random() {
  std::array<std::uint8_t, byteCount> bytes{};
  const bool made = RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
  SecretBytes secret(bytes);
  // Wipes the stack copy before the failure return as well, so neither way out leaves it behind.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  if (!made) return std::nullopt;
  return SymmetricKey(std::move(secret));
}

std::optional<SymmetricKey> SymmetricKey::fromBytes(SecretBytes bytes) {
  if (bytes.size() != byteCount) return std::nullopt;
  return SymmetricKey(std::move(bytes));
}

}  // namespace quarvel
