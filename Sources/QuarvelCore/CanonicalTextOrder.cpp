#include "QuarvelCore/CanonicalTextOrder.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace quarvel {
namespace {

bool isASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string CanonicalTextOrder::key(std::string_view text) {
  if (isASCII(text)) return std::string(text);  // ASCII is already NFC
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // fromUTF8 turns malformed sequences into U+FFFD, so the key is valid UTF-8.
  const auto source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString composed;
  if (U_SUCCESS(status)) composed = nfc->normalize(source, status);
  if (U_FAILURE(status)) composed = source;  // ICU data missing: compare as given
  std::string result;
  composed.toUTF8String(result);
  return result;
}

bool CanonicalTextOrder::less(std::string_view a, std::string_view b) {
  if (isASCII(a) && isASCII(b)) return a < b;
  // std::string compares bytes as unsigned, which for UTF-8 is scalar order.
  return key(a) < key(b);
}

}  // namespace quarvel
