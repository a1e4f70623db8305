/*
 * Compares search text and path in one shared caseless form, so the match is a plain substring
 * search; the text is folded once, the path at every call.
 */
#include "QuarvelMetadataIndex/IndexTextMatch.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace quarvel {
namespace {

// Canonical caseless form: decomposed, case-folded, then composed, so that
// "É" typed and "e" + combining accent on disk meet.
std::u16string caseless(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString value = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  value = nfd->normalize(value, status);
  // Folding can break up composed order, hence the second normalisation.
  value.foldCase();
  value = nfc->normalize(value, status);
  if (U_FAILURE(status)) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(value.getBuffer()),
                        static_cast<std::size_t>(value.length()));
}

}  // namespace

IndexTextMatch::IndexTextMatch(std::string_view text) : folded_(caseless(text)) {}

bool IndexTextMatch::foundIn(std::string_view path) const {
  // find() reports an empty string at position 0 of every path, so without this check an empty
  // text, or one that failed to normalise, would match everything.
  if (folded_.empty()) return false;
  return caseless(path).find(folded_) != std::u16string::npos;
}

}  // namespace quarvel
