/*
 * Trims text and counts its characters by Unicode rules, using ICU. Trimming walks code points
 * inward from both ends and returns a view into the caller's bytes. Counting walks grapheme
 * boundaries and stops just past the limit.
 */
#include "QuarvelAssistant/AssistantText.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace quarvel {
namespace {

// The listed controls and the line and paragraph separators lie outside the space-separator
// category, so they are named; U+0020 and U+00A0 fall to the default.
bool isWhitespaceOrNewline(UChar32 scalar) {
  switch (scalar) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029: return true;
    default: return u_charType(scalar) == U_SPACE_SEPARATOR;
  }
}

}  // namespace

std::string_view trimmedOfWhitespaceAndNewlines(std::string_view text) {
  // ICU's stepping backwards counts in 32 bits; a text that long is refused
  // by every length limit anyway.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return text;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t start = 0;
  while (start < length) {
    // Decoding advances a copy, so start still points at the first character to keep when the loop
    // breaks.
    std::int32_t next = start;
    UChar32 scalar = 0;
    U8_NEXT(bytes, next, length, scalar);
    if (!isWhitespaceOrNewline(scalar)) break;
    start = next;
  }
  std::int32_t end = length;
  // Stopping at start keeps the length from going negative: blank text leaves both ends equal and
  // gives an empty view. For " a " start is 1 and end is 2.
  while (end > start) {
    std::int32_t previous = end;
    UChar32 scalar = 0;
    U8_PREV(bytes, start, previous, scalar);
    if (!isWhitespaceOrNewline(scalar)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::size_t userPerceivedCharacters(std::string_view text, std::size_t limit) {
  if (text.empty()) return 0;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, decltype(&utext_close)> source(
      utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status),
      &utext_close);
  std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
      ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), &ubrk_close);
  // ICU calls do nothing once status holds a failure, so one check covers both opens.
  if (U_FAILURE(status)) return text.size();
  ubrk_setUText(breaks.get(), source.get(), &status);
  // Without break rules every byte counts: never fewer than the truth for
  // ASCII, and never a silent pass.
  if (U_FAILURE(status)) return text.size();
  std::size_t count = 0;
  ubrk_first(breaks.get());
  while (ubrk_next(breaks.get()) != UBRK_DONE) {
    // With a limit of 2,000, a text of 5,000 characters returns 2,001, enough for a caller's
    // "greater than" test.
    if (++count > limit) break;
  }
  return count;
}

}  // namespace quarvel
