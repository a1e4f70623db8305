/*
 * Orders names with an ICU collator that the constructor sets up once and copies then share
 * read-only. Where collation gives no verdict, because there is no collator, a name is too long,
 * the call fails or the names tie, byte order decides, so two different names never compare equal.
 */
#include "QuarvelLocalization/FinderOrder.h"

#include <cstdint>

#include <unicode/coll.h>
#include <unicode/locid.h>

namespace quarvel {

struct FinderOrder::Collation {
  std::unique_ptr<icu::Collator> collator;
};

FinderOrder::FinderOrder(std::string_view localeIdentifier) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale(std::string(localeIdentifier).c_str());
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator) {
    // ICU functions return at once when handed a failed status, so it is cleared before the root
    // collator is tried.
    status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  if (collator) {
    // Secondary strength keeps accents apart but ignores case.
    collator->setStrength(icu::Collator::SECONDARY);
    status = U_ZERO_ERROR;
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  }
  collation_ = std::make_shared<const Collation>(Collation{std::move(collator)});
}

std::strong_ordering FinderOrder::compare(std::string_view left, std::string_view right) const {
  constexpr std::size_t limit = INT32_MAX;
  if (collation_->collator && left.size() <= limit && right.size() <= limit) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = collation_->collator->compareUTF8(
        icu::StringPiece(left.data(), static_cast<int32_t>(left.size())),
        icu::StringPiece(right.data(), static_cast<int32_t>(right.size())), status);
    if (U_SUCCESS(status) && result != UCOL_EQUAL) {
      return result == UCOL_LESS ? std::strong_ordering::less : std::strong_ordering::greater;
    }
  }
  // "photo" and "Photo" tie in the collator; their bytes put "Photo" first.
  return left <=> right;
}

}  // namespace quarvel
