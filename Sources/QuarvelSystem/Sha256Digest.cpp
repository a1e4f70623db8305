/*
 * Computes SHA-256 through OpenSSL, fed in pieces or in one call, and gives it as lowercase
 * hexadecimal text. An object serves one digest: updates come first, finishing ends it, and any
 * later update or finish throws.
 */
#include "QuarvelSystem/Sha256Digest.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "QuarvelCore/CryptoLibrary.h"

namespace quarvel {

struct Sha256Digest::Context {
  EVP_MD_CTX* handle = nullptr;
  bool finished = false;
};

Sha256Digest::Sha256Digest() : context_(std::make_unique<Context>()) {
  context_->handle = EVP_MD_CTX_new();
  if (context_->handle == nullptr ||
      EVP_DigestInit_ex(context_->handle, EVP_sha256(), nullptr) != 1) {
    // A throwing constructor never reaches the destructor, so the handle is freed here; freeing
    // null does nothing.
    EVP_MD_CTX_free(context_->handle);
    throw std::runtime_error("SHA-256 is unavailable");
  }
}

Sha256Digest::~Sha256Digest() {
  EVP_MD_CTX_free(context_->handle);
}

void Sha256Digest::update(std::string_view bytes) {
  update(bytes.data(), bytes.size());
}

void Sha256Digest::update(const void* bytes, std::size_t count) {
  if (context_->finished) throw std::logic_error("SHA-256 updated after finish");
  // An empty view may carry a null pointer, which therefore never reaches OpenSSL.
  if (count == 0) return;
  if (EVP_DigestUpdate(context_->handle, bytes, count) != 1) {
    throw std::runtime_error("SHA-256 update failed");
  }
}

std::string Sha256Digest::finish() {
  if (context_->finished) throw std::logic_error("SHA-256 finished twice");
  // Set before finalising, so that even a failed attempt leaves the object closed to further use.
  context_->finished = true;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->handle, digest, &length) != 1 || length != 32) {
    throw std::runtime_error("SHA-256 final failed");
  }
  return hexText(digest, length);
}

std::string Sha256Digest::of(std::string_view bytes) {
  Sha256Digest digest;
  digest.update(bytes);
  return digest.finish();
}

std::string hexText(const unsigned char* bytes, std::size_t count) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  for (std::size_t index = 0; index < count; ++index) {
    // The high half comes first: 0xaf gives "a", then "f". A 32-byte digest becomes 64 characters.
    text.push_back(digits[bytes[index] >> 4]);
    text.push_back(digits[bytes[index] & 0x0f]);
  }
  return text;
}

}  // namespace quarvel
