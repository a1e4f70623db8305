/*
 * Turns catalog keys, numbers, byte counts and dates into text for one language and region. The
 * constructor settles the language, joins it with the region into a locale identifier and builds
 * the ICU state in a Formatting that copies of the Localizer share. Numbers mostly go through
 * formatters kept there and fall back to plain digits when ICU fails, while each date call makes
 * its own formatter. Texts are looked up in the language, then in English, and finally the key
 * itself is shown.
 */
#include "QuarvelLocalization/Localizer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <mutex>
#include <utility>

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/timezone.h>

#include "QuarvelLocalization/Catalog.h"
#include "QuarvelLocalization/TextFormat.h"

namespace quarvel {

namespace {

// Does not return system, so the result can form a locale identifier. The first supported tag
// wins: "fr_CA" then "es_MX" gives spanish, and "fr_CA" alone gives english.
AppLanguage resolveLanguage(AppLanguage selection, std::span<const std::string> preferred) {
  if (selection != AppLanguage::system) return selection;
  for (const std::string& tag : preferred) {
    // The first non-empty piece of the tag, with "_" read as "-".
    std::string first;
    bool started = false;
    for (char character : tag) {
      if (character == '-' || character == '_') {
        if (started) break;
        continue;
      }
      started = true;
      // Lowered by hand because appLanguageFromString is case-sensitive; "ES-MX" becomes "es".
      first += static_cast<char>((character >= 'A' && character <= 'Z') ? character - 'A' + 'a'
                                                                        : character);
    }
    auto language = appLanguageFromString(first);
    // appLanguageFromString also accepts the word "system", which names no language and is passed
    // over here.
    if (language && *language != AppLanguage::system) return *language;
  }
  return AppLanguage::english;
}

// The text of a double with a fixed count of fraction digits, for when the
// locale's formatter fails.
std::string plainDecimal(double value, int decimals) {
  // Large enough for any finite double: 309 integer digits, a sign, a point and the 100 fraction
  // digits allowed below.
  std::array<char, 512> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, std::min(decimals, 100));
  if (error != std::errc()) return {};
  return std::string(buffer.data(), end);
}

std::string toUTF8(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

}  // namespace

// The ICU state for one locale identifier. locale is declared before numbers because numbers is
// built from it. The Prepared slots are mutable so that const methods can fill them on first use.
struct Localizer::Formatting {
  explicit Formatting(const std::string& identifier)
      : locale(identifier.c_str()),
        numbers(icu::number::NumberFormatter::withLocale(locale)),
        order(identifier) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(locale, status);
    // On failure decimalSeparator keeps its default ".".
    if (U_SUCCESS(status)) {
      decimalSeparator =
          toUTF8(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    }
  }

  // A formatter made per call costs far more than the call itself, so each
  // precision is made once, on first use, and used a few times at once so
  // that it finishes its lazy set-up before other threads read it.
  struct Prepared {
    std::once_flag once;
    icu::number::LocalizedNumberFormatter formatter;
  };

  // precision and rounding count only on a slot's first call and are ignored later, so a slot must
  // always be asked for with the same pair.
  const icu::number::LocalizedNumberFormatter& prepared(Prepared& slot,
                                                        const icu::number::Precision& precision,
                                                        UNumberFormatRoundingMode rounding) const {
    std::call_once(slot.once, [&] {
      slot.formatter = numbers.precision(precision).roundingMode(rounding);
      for (int call = 0; call < 4; ++call) format(slot.formatter, 1.5);
    });
    return slot.formatter;
  }

  // digits must be 0 to 6, the indexes of fixedDigits; number checks this first. Halves go to the
  // even digit: 2.5 with no decimals gives 2.
  const icu::number::LocalizedNumberFormatter& fixed(int digits) const {
    return prepared(fixedDigits[digits], icu::number::Precision::fixedFraction(digits),
                    UNUM_ROUND_HALFEVEN);
  }

  // digits must be 0 to 2. Here 2.5 gives 3, and maxFraction writes 1.50 as 1.5.
  const icu::number::LocalizedNumberFormatter& bytes(int digits) const {
    return prepared(byteDigits[digits], icu::number::Precision::maxFraction(digits),
                    UNUM_ROUND_HALFUP);
  }

  // Empty when the formatter fails.
  std::string format(const icu::number::LocalizedNumberFormatter& formatter, double value) const {
    UErrorCode status = U_ZERO_ERROR;
    // Both calls share one status, and ICU does nothing more after a failure, so a single check
    // covers them.
    icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
    if (U_FAILURE(status)) return {};
    return toUTF8(text);
  }

  icu::Locale locale;
  icu::number::LocalizedNumberFormatter numbers;
  mutable std::array<Prepared, 7> fixedDigits;
  // Whole, one and two fraction digits, halves away from zero.
  mutable std::array<Prepared, 3> byteDigits;
  std::string decimalSeparator = ".";
  FinderOrder order;
};

// Each initializer uses the one before it, so the fields must be declared in this order. A system
// selection with "es_MX" preferred and region "MX" gives the identifier "es_MX".
Localizer::Localizer(AppLanguage selection, std::span<const std::string> preferredLanguages,
                     std::string_view region)
    : language_(resolveLanguage(selection, preferredLanguages)),
      localeIdentifier_(std::string(toString(language_)) + "_" + std::string(region)),
      formatting_(std::make_shared<const Formatting>(localeIdentifier_)) {}

Localizer::Localizer(AppLanguage selection, std::initializer_list<std::string> preferredLanguages,
                     std::string_view region)
    : Localizer(selection,
                std::span<const std::string>(preferredLanguages.begin(), preferredLanguages.size()),
                region) {}

std::string Localizer::text(std::string_view key, std::span<const TextArgument> arguments) const {
  std::optional<std::string_view> stored = Catalog::text(key, languageCode());
  if (!stored) stored = Catalog::text(key, "en");
  std::string_view format = stored.value_or(key);
  // Without arguments the text skips fillPlaceholders, so a placeholder in it would appear as
  // stored.
  if (arguments.empty()) return std::string(format);
  std::vector<std::string> texts;
  texts.reserve(arguments.size());
  for (const TextArgument& argument : arguments) texts.push_back(argumentText(argument));
  return fillPlaceholders(format, texts);
}

std::string Localizer::text(std::string_view key,
                            std::initializer_list<TextArgument> arguments) const {
  return text(key, std::span<const TextArgument>(arguments.begin(), arguments.size()));
}

std::string Localizer::argumentText(const TextArgument& argument) const {
  return std::visit(
      [this](const auto& value) -> std::string {
        using Type = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Type, std::string>) {
          return value;
        } else if constexpr (std::is_same_v<Type, double>) {
          // Shortest exact text, with the locale's decimal separator.
          std::array<char, 64> buffer{};
          auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
          std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
          if (auto point = text.find('.'); point != std::string::npos) {
            // The separator may take several bytes in UTF-8, so it replaces the point as a string.
            // In es_ES 1.5 becomes "1,5"; a result such as "1e+21" has no point and stays as it
            // is.
            text.replace(point, 1, formatting_->decimalSeparator);
          }
          return text;
        } else {
          // No digit grouping here. A caller that wants separators passes text already made by
          // number, as days does.
          return std::to_string(value);
        }
      },
      argument.value());
}

std::string Localizer::number(double value, int decimals) const {
  // Negative counts become 0, which also keeps the index into fixedDigits in range.
  decimals = std::max(decimals, 0);
  std::string text;
  if (decimals < int(formatting_->fixedDigits.size())) {
    text = formatting_->format(formatting_->fixed(decimals), value);
  } else {
    // Above six decimals a formatter is built for each call instead of being kept.
    text = formatting_->format(
        formatting_->numbers.precision(icu::number::Precision::fixedFraction(decimals)), value);
  }
  if (!text.empty()) return text;
  return plainDecimal(value, decimals);
}

std::string Localizer::number(std::int64_t value) const {
  // Exact for magnitudes up to 2^53, which a double holds without rounding.
  return number(static_cast<double>(value), 0);
}

std::string Localizer::bytes(std::int64_t count) const {
  return byteCount(count, false);
}

std::string Localizer::fileBytes(std::int64_t count) const {
  return byteCount(count, true);
}

// File style counts in steps of 1000, the other in steps of 1024: 1,500,000 gives "1.5 MB" as file
// bytes and "1.4 MB" otherwise.
std::string Localizer::byteCount(std::int64_t count, bool fileStyle) const {
  const bool spanish = language_ == AppLanguage::spanish;
  // Zero has fixed wording; outside file style it is a word in the user's language and does not
  // reach the unit logic.
  if (count == 0) return fileStyle ? "0 B" : (spanish ? "Cero KB" : "Zero KB");

  const double base = fileStyle ? 1000.0 : 1024.0;
  // The magnitude as unsigned, so the most negative count does not overflow.
  const std::uint64_t magnitude =
      count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  if (static_cast<double>(magnitude) < base) {
    std::string value = number(count);
    if (fileStyle) return value + " B";
    // Tested on the magnitude, so -1 takes the singular too.
    return value + (magnitude == 1 ? " byte" : " bytes");
  }

  static constexpr std::array<const char*, 6> units{"KB", "MB", "GB", "TB", "PB", "EB"};
  // Fraction digits grow with the unit: whole kilobytes, one digit for
  // megabytes, two from gigabytes on; trailing zeros are dropped.
  auto digitsFor = [](std::size_t unit) { return unit == 0 ? 0 : unit == 1 ? 1 : 2; };
  std::size_t unit = 0;
  // Scaling works on the magnitude, so negative counts choose the same unit as positive ones; the
  // sign returns when the value is formatted.
  double scaled = static_cast<double>(magnitude) / base;
  while (unit + 1 < units.size() && scaled >= base) {
    scaled /= base;
    ++unit;
  }
  // A value that rounds up to the next unit is shown in it ("1 MB", not "1,024 KB").
  double factor = std::pow(10.0, digitsFor(unit));
  // For 1,048,575 bytes in steps of 1024, scaled is about 1023.999 KB and rounds to 1024, so it
  // moves on to MB and prints as "1 MB". The largest unit has no successor and stays.
  if (unit + 1 < units.size() && std::round(scaled * factor) / factor >= base) {
    scaled /= base;
    ++unit;
  }
  // Asked again because the step above may have changed the unit, and with it the digits, as from
  // KB with none to MB with one.
  const int digits = digitsFor(unit);
  const auto& formatter = formatting_->bytes(digits);
  std::string value = formatting_->format(formatter, count < 0 ? -scaled : scaled);
  // The fallback writes a "." and keeps trailing zeros, unlike the locale's formatter.
  if (value.empty()) value = plainDecimal(count < 0 ? -scaled : scaled, digits);
  return value + " " + units[unit];
}

namespace {

// The shared last step of the four date methods. A formatter that could not be created gives an
// empty string.
std::string formatMoment(icu::DateFormat* formatter, std::chrono::system_clock::time_point moment,
                         std::string_view timeZoneIdentifier) {
  if (formatter == nullptr) return {};
  // The formatter takes ownership of the new zone. For an unknown identifier ICU returns a zone
  // that behaves like GMT, so the call still produces a text.
  formatter->adoptTimeZone(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(
          timeZoneIdentifier.data(), static_cast<int32_t>(timeZoneIdentifier.size())))));
  auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
  icu::UnicodeString text;
  // UDate is a count of milliseconds since 1970, the same epoch as the system clock.
  formatter->format(static_cast<UDate>(milliseconds), text);
  std::string result;
  text.toUTF8String(result);
  return result;
}

}  // namespace

std::string Localizer::date(std::chrono::system_clock::time_point moment,
                            std::string_view timeZoneIdentifier) const {
  // Made anew for each call because formatMoment sets the time zone on it; a formatter shared
  // between threads would be changed while in use.
  std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kMedium, formatting_->locale));
  return formatMoment(formatter.get(), moment, timeZoneIdentifier);
}

std::string Localizer::longDate(std::chrono::system_clock::time_point moment,
                                std::string_view timeZoneIdentifier) const {
  std::unique_ptr<icu::DateFormat> formatter(
      icu::DateFormat::createDateInstance(icu::DateFormat::kLong, formatting_->locale));
  return formatMoment(formatter.get(), moment, timeZoneIdentifier);
}

std::string Localizer::shortTime(std::chrono::system_clock::time_point moment,
                                 std::string_view timeZoneIdentifier) const {
  std::unique_ptr<icu::DateFormat> formatter(
      icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, formatting_->locale));
  return formatMoment(formatter.get(), moment, timeZoneIdentifier);
}

std::string Localizer::abbreviatedDate(std::chrono::system_clock::time_point moment,
                                       std::string_view timeZoneIdentifier) const {
  // The same medium date style as in date, without the time.
  std::unique_ptr<icu::DateFormat> formatter(
      icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, formatting_->locale));
  return formatMoment(formatter.get(), moment, timeZoneIdentifier);
}

std::string Localizer::days(std::int64_t count) const {
  // Only exactly 1 takes the singular; 0 and negative counts use the other text. The count goes in
  // as formatted text, so 1200 appears as "1,200" in en_US.
  return text(count == 1 ? "file.age.one" : "file.age.other", {number(count)});
}

const FinderOrder& Localizer::finderOrder() const {
  // The reference points into the shared Formatting and stays valid only while some Localizer
  // still holds it.
  return formatting_->order;
}

std::string hostTimeZoneIdentifier() {
  // Detects the host's zone instead of taking ICU's current default. The caller owns the result,
  // hence the unique_ptr.
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
  if (!zone) return "GMT";
  icu::UnicodeString identifier;
  zone->getID(identifier);
  return toUTF8(identifier);
}

}  // namespace quarvel
