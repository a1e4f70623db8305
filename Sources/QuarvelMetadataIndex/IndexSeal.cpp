/*
 * Encrypts and authenticates the index text with AES-256-GCM, and derives record ids with
 * HMAC-SHA256. A sealed text is nonce, ciphertext and tag in that order, with the ciphertext as
 * long as the plaintext, so open finds each piece by its offset. The aad is authenticated but not
 * stored in the result, so open must be given the same aad and key that seal used.
 */
#include "QuarvelMetadataIndex/IndexSeal.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

#include "QuarvelCore/CryptoLibrary.h"
#include "QuarvelMetadataIndex/SecureIndexDirectory.h"

namespace quarvel::index {
namespace {

// Lets the context be freed on every return path, including the early ones after a failed step.
struct ContextRelease {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, ContextRelease>;

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}
unsigned char* bytesOf(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}

}  // namespace

std::expected<std::string, MetadataIndexError> seal(std::string_view plaintext,
                                                    const SymmetricKey& key, std::string_view aad) {
  // The overhead is taken from the limit, not added to the size, so the test cannot overflow. It
  // also runs before the size is narrowed to int below.
  if (plaintext.size() > SecureIndexDirectory::maximumIndexBytes - sealOverhead) {
    return std::unexpected(MetadataIndexError::capacity);
  }
  std::string sealed(nonceBytes + plaintext.size() + tagBytes, '\0');
  unsigned char* nonce = bytesOf(sealed);
  // The nonce is drawn afresh for each call and written straight into the front of the result,
  // since GCM must not use one nonce twice with the same key.
  if (RAND_bytes(nonce, static_cast<int>(nonceBytes)) != 1) {
    return std::unexpected(MetadataIndexError::unavailable);
  }
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  // The order matters: the cipher is chosen first, then the nonce length, and only then are key
  // and nonce set. The aad goes in with a null output before any plaintext, and the tag can be
  // read only after the final step. The chain stops at the first call that fails.
  const bool sealedWell =
      context &&
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonceBytes),
                          nullptr) == 1 &&
      EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.bytes().data(), nonce) == 1 &&
      EVP_EncryptUpdate(context.get(), nullptr, &length, bytesOf(aad),
                        static_cast<int>(aad.size())) == 1 &&
      EVP_EncryptUpdate(context.get(), nonce + nonceBytes, &length, bytesOf(plaintext),
                        static_cast<int>(plaintext.size())) == 1 &&
      static_cast<std::size_t>(length) == plaintext.size() &&
      EVP_EncryptFinal_ex(context.get(), nonce + nonceBytes + plaintext.size(), &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagBytes),
                          nonce + nonceBytes + plaintext.size()) == 1;
  if (!sealedWell) return std::unexpected(MetadataIndexError::unavailable);
  return sealed;
}

std::expected<std::string, MetadataIndexError> open(std::string_view sealed,
                                                    const SymmetricKey& key, std::string_view aad) {
  // The lower bound keeps the subtractions below from wrapping around, and the upper one lets the
  // lengths be cast to int. A text with nothing between nonce and tag opens to an empty plaintext.
  if (sealed.size() < sealOverhead || sealed.size() > INT_MAX) {
    return std::unexpected(MetadataIndexError::corrupt);
  }
  const std::string_view nonce = sealed.substr(0, nonceBytes);
  const std::string_view ciphertext = sealed.substr(nonceBytes, sealed.size() - sealOverhead);
  // Copied because the call that sets the tag takes a pointer to non-const data.
  std::string tag(sealed.substr(sealed.size() - tagBytes));
  std::string plaintext(ciphertext.size(), '\0');
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  const bool opened =
      context &&
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonceBytes),
                          nullptr) == 1 &&
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.bytes().data(), bytesOf(nonce)) ==
          1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &length, bytesOf(aad),
                        static_cast<int>(aad.size())) == 1 &&
      EVP_DecryptUpdate(context.get(), bytesOf(plaintext), &length, bytesOf(ciphertext),
                        static_cast<int>(ciphertext.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagBytes),
                          tag.data()) == 1 &&
      // Checks the tag: nothing of the plaintext counts before it passes.
      EVP_DecryptFinal_ex(context.get(), bytesOf(plaintext) + ciphertext.size(), &length) == 1;
  // A wrong key, a different aad and altered bytes all end here with the same error, and the
  // decrypted bytes are dropped.
  if (!opened) return std::unexpected(MetadataIndexError::corrupt);
  return plaintext;
}

std::optional<std::string> recordID(const SymmetricKey& key, std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key.bytes().data(), static_cast<int>(key.bytes().size()), bytesOf(text),
           text.size(), digest, &length) == nullptr ||
      length != 32) {
    return std::nullopt;
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string id;
  id.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte comes first, so 0xA7 becomes "a7" and 32 bytes become 64
    // characters.
    id.push_back(hex[digest[i] >> 4]);
    id.push_back(hex[digest[i] & 0x0F]);
  }
  return id;
}

}  // namespace quarvel::index
