/*
 * Turns the name a process gives itself into text that can be shown, or into no name at all. The
 * bytes pass a length limit, are decoded to code points, trimmed at both ends and rebuilt one code
 * point at a time, with control and format characters spelled out. A path separator or a bare dot
 * name rejects the whole name instead of being cut out of it.
 */
#include "QuarvelCore/ProcessDisplayName.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <vector>

namespace quarvel {
namespace {

constexpr std::size_t maximumNameBytes = 32;

// Decodes UTF-8, turning malformed sequences into U+FFFD as the platform's
// string conversion would.
std::vector<UChar32> decode(const std::string& text) {
  std::vector<UChar32> scalars;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t offset = 0;
  while (offset < length) {
    UChar32 scalar = 0;
    // Moves offset past the sequence it reads, malformed or not, so the loop ends; a negative
    // scalar marks a malformed one.
    U8_NEXT(bytes, offset, length, scalar);
    scalars.push_back(scalar < 0 ? 0xFFFD : scalar);
  }
  return scalars;
}

void append(std::string& out, UChar32 scalar) {
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, U8_MAX_LENGTH, scalar, error);
  if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

bool isTrimmed(UChar32 scalar) { return u_hasBinaryProperty(scalar, UCHAR_WHITE_SPACE); }

bool isEscaped(UChar32 scalar) {
  switch (u_charType(scalar)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: return true;
    default: return false;
  }
}

}  // namespace

std::optional<std::string> ProcessDisplayName::sanitized(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  // Counts raw bytes before trimming, so 33 spaces fail here. Escapes added later may make the
  // result longer than this limit.
  if (name->size() > maximumNameBytes) return std::nullopt;

  auto scalars = decode(*name);
  std::size_t first = 0;
  std::size_t last = scalars.size();
  while (first < last && isTrimmed(scalars[first])) ++first;
  while (last > first && isTrimmed(scalars[last - 1])) --last;
  if (first == last) return std::nullopt;

  std::string result;
  for (std::size_t index = first; index < last; ++index) {
    const UChar32 scalar = scalars[index];
    // With backslashes refused, one in the result can only come from an escape below, so a name
    // cannot imitate an escape.
    if (scalar == '/' || scalar == '\\') return std::nullopt;
    if (isEscaped(scalar)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(scalar));
      result += "\\u{";
      result += hex;
      result += "}";
    } else {
      append(result, scalar);
    }
  }
  if (result == "." || result == "..") return std::nullopt;
  return result;
}

}  // namespace quarvel
