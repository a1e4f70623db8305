#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quarvel {

// A streaming SHA-256 whose result is the digest text every backup record
// and comparison uses: 64 lower-case hexadecimal characters.
class Sha256Digest {
 public:
  Sha256Digest();
  ~Sha256Digest();
  Sha256Digest(const Sha256Digest&) = delete;
  Sha256Digest& operator=(const Sha256Digest&) = delete;

  void update(std::string_view bytes);
  void update(const void* bytes, std::size_t count);

  // Ends the computation; further calls to update or finish are errors.
  std::string finish();

  // The digest text of one value held in memory.
  static std::string of(std::string_view bytes);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// Bytes as lower-case hexadecimal, two digits each, no separator.
std::string hexText(const unsigned char* bytes, std::size_t count);

}  // namespace quarvel
