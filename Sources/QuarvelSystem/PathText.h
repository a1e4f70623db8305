#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// The pieces of a path split at "/", empty pieces dropped, so repeated and
// trailing slashes vanish. Nothing is resolved.
std::vector<std::string_view> pathPieces(std::string_view path);

// The pieces of a path that a walk from "/" may follow: the path begins with
// "/", has at least one piece, no NUL byte, and no piece "." or "..".
// Otherwise no value.
std::optional<std::vector<std::string_view>> walkablePathPieces(std::string_view path);

// The path with trailing slashes removed; "/" stays "/".
std::string withoutTrailingSlashes(std::string path);

// The path of `name` inside `folder`, with one "/" between them ("" is "/").
std::string childPath(std::string_view folder, std::string_view name);

// The text with its ASCII capitals lowered, for endings compared in any case
// (".desktop", ".AppImage"); other bytes stay as they are.
std::string asciiLowered(std::string_view text);

// True when no byte has its high bit set. Reads eight bytes at a time,
// gathering them before a single test: names and paths are mostly ASCII, and
// walks ask this of every one. Inline, so a walk pays no call for it.
inline bool isAscii(std::string_view text) {
  constexpr std::uint64_t highBits = 0x8080808080808080ULL;
  const char* bytes = text.data();
  const std::size_t size = text.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time, their high bits taken in one instruction.
  if (size >= sizeof(__m128i)) {
    __m128i block = _mm_setzero_si128();
    for (std::size_t i = 0; i + sizeof(__m128i) < size; i += sizeof(__m128i)) {
      block = _mm_or_si128(block, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
    }
    block = _mm_or_si128(
        block, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + size - sizeof(__m128i))));
    return _mm_movemask_epi8(block) == 0;
  }
#endif
  std::uint64_t word;
  std::uint64_t gathered = 0;
  if (size >= sizeof word) {
    for (std::size_t i = 0; i + sizeof word < size; i += sizeof word) {
      std::memcpy(&word, bytes + i, sizeof word);
      gathered |= word;
    }
    // The last eight bytes, overlapping what was read, cover the rest.
    std::memcpy(&word, bytes + size - sizeof word, sizeof word);
    return ((gathered | word) & highBits) == 0;
  }
  std::uint32_t half;
  std::uint32_t halves = 0;
  if (size >= sizeof half) {
    // Two four-byte reads, overlapping when shorter than eight.
    std::memcpy(&half, bytes, sizeof half);
    halves = half;
    std::memcpy(&half, bytes + size - sizeof half, sizeof half);
    return ((halves | half) & 0x80808080U) == 0;
  }
  for (std::size_t i = 0; i < size; ++i) halves |= static_cast<unsigned char>(bytes[i]);
  return (halves & 0x80U) == 0;
}

// Text beyond ASCII: the full UTF-8 check of isValidUtf8.
bool isValidUtf8BeyondAscii(std::string_view text);

// Well-formed UTF-8: no overlong form, surrogate, or code point above
// U+10FFFF. Plain ASCII, nearly every name, is answered inline.
inline bool isValidUtf8(std::string_view text) {
  return isAscii(text) || isValidUtf8BeyondAscii(text);
}

// The text after the last "." of a name; empty when there is none, when the
// name ends with a dot, or when the only dot starts the name (".profile").
std::string_view pathExtension(std::string_view name);

// A folder whose lower-cased extension marks a document package or bundle:
// it is treated as one opaque item and never entered.
bool isPackageFolderName(std::string_view name);

}  // namespace quarvel
