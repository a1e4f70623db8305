#pragma once

// The sealed layout of "index.qvx": a 12-byte random nonce, the AES-256-GCM
// ciphertext of the JSON document and the 16-byte tag over the ciphertext and
// the fixed associated data. Internal to the index library and its tests.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "QuarvelMetadataIndex/MetadataIndexError.h"
#include "QuarvelMetadataIndex/SymmetricKey.h"

namespace quarvel::index {

inline constexpr std::size_t nonceBytes = 12;
inline constexpr std::size_t tagBytes = 16;
inline constexpr std::size_t sealOverhead = nonceBytes + tagBytes;

// Belongs to the file format: a file sealed with one text opens only with the
// same one. Never change it.
inline constexpr std::string_view associatedData = "Quarvel metadata index v1.0";
static_assert(associatedData.size() == 27);

// Seals `plaintext` under a fresh random nonce; `capacity` when the sealed
// file would exceed the index file's limit, `unavailable` when the cipher or
// the random source fails.
std::expected<std::string, MetadataIndexError> seal(std::string_view plaintext,
                                                    const SymmetricKey& key,
                                                    std::string_view aad = associatedData);

// Opens a sealed file; no value for a short file, another key, other
// associated data or any changed byte.
std::expected<std::string, MetadataIndexError> open(std::string_view sealed,
                                                    const SymmetricKey& key,
                                                    std::string_view aad = associatedData);

// HMAC-SHA256 of `text` under the key, as 64 lower-case hexadecimal digits;
// no value when the digest fails.
std::optional<std::string> recordID(const SymmetricKey& key, std::string_view text);

}  // namespace quarvel::index
