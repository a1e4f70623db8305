#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelLocalization/AppLanguage.h"
#include "QuarvelLocalization/FinderOrder.h"
#include "QuarvelLocalization/TextArgument.h"

namespace quarvel {

// Texts and formatting for one resolved language and region. Never changes
// after construction; copies are cheap and may be used from any thread.
class Localizer {
 public:
  // Resolves the language: spanish and english are taken as chosen; system
  // takes the first preferred language tag whose language is Spanish or
  // English, else English. The locale is the language code, "_" and the region
  // exactly as given ("es_MX").
  Localizer(AppLanguage selection, std::span<const std::string> preferredLanguages,
            std::string_view region);
  Localizer(AppLanguage selection, std::initializer_list<std::string> preferredLanguages,
            std::string_view region);

  // Always spanish or english.
  AppLanguage language() const { return language_; }
  // "es" or "en".
  std::string_view languageCode() const { return toString(language_); }
  // "es_MX", "en_US", ...
  const std::string& localeIdentifier() const { return localeIdentifier_; }

  // The catalog text of the key in this language, else in English, else the
  // key itself. Without arguments the text is returned exactly as stored;
  // with arguments each "%@" takes the next one and "%%" is a percent sign.
  std::string text(std::string_view key, std::span<const TextArgument> arguments) const;
  std::string text(std::string_view key, std::initializer_list<TextArgument> arguments = {}) const;

  // Decimal style of the locale, with exactly `decimals` fraction digits.
  std::string number(double value, int decimals) const;
  // An integer with no fraction digits.
  std::string number(std::int64_t value) const;

  // Binary units (1 KB = 1024 bytes) with the zero spelled out: "Zero KB",
  // "1,023 bytes", "1 KB", "1.5 MB", "1 GB".
  std::string bytes(std::int64_t count) const;
  // The file-size style of the file manager: decimal units (1 KB = 1000
  // bytes) with "0 B" for zero: "999 B", "1 KB", "1.5 MB", "1.07 GB".
  std::string fileBytes(std::int64_t count) const;

  // Medium date and medium time in this locale and the time zone, given by
  // its identifier ("Europe/Madrid"); an unknown identifier gives GMT.
  std::string date(std::chrono::system_clock::time_point moment,
                   std::string_view timeZoneIdentifier) const;
  // The date alone in the long style ("2 de enero de 2024") and the time
  // alone in the short style ("16:04"), for a page that shows them on two
  // lines; the time zone as for date().
  std::string longDate(std::chrono::system_clock::time_point moment,
                       std::string_view timeZoneIdentifier) const;
  std::string shortTime(std::chrono::system_clock::time_point moment,
                        std::string_view timeZoneIdentifier) const;
  // The date alone, abbreviated ("Jan 2, 2024", "2 ene 2024"); the time
  // zone as for date().
  std::string abbreviatedDate(std::chrono::system_clock::time_point moment,
                              std::string_view timeZoneIdentifier) const;

  // "1 día desde modificación" for exactly one day, the plural text for any
  // other count (0 and negative counts included).
  std::string days(std::int64_t count) const;

  // The file manager's order of names in this locale.
  const FinderOrder& finderOrder() const;

 private:
  struct Formatting;

  std::string argumentText(const TextArgument& argument) const;
  std::string byteCount(std::int64_t count, bool fileStyle) const;

  AppLanguage language_;
  std::string localeIdentifier_;
  std::shared_ptr<const Formatting> formatting_;
};

// The identifier of this computer's time zone ("Europe/Madrid").
std::string hostTimeZoneIdentifier();

}  // namespace quarvel
