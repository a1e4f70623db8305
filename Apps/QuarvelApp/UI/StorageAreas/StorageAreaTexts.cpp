/*
 * Turns reports, rows and locations into the UTF-8 strings of the inventory screen, in English or
 * Spanish according to a flag. The functions keep no state and build on each other: stateLabel()
 * and ownerText() supply the wording for rows and locations, and isPartial() decides both the "≈"
 * of the total and the status line. Dates go through ICU, sizes through the localizer passed in.
 */
#include "UI/StorageAreas/StorageAreaTexts.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <utility>

namespace quarvel::storage_area_texts {

std::string stateLabel(StorageReadState state, bool english) {
  // There is no default case, so a compiler that checks enum switches can point out a newly added
  // state. The empty string after the switch covers values outside the enum.
  switch (state) {
    case StorageReadState::complete: return pick(english, "Read", "Leído");
    case StorageReadState::partial: return pick(english, "Partial", "Parcial");
    case StorageReadState::unavailable:
      return pick(english, "Unavailable or unsupported", "Sin acceso o no compatible");
    case StorageReadState::missing:
      return pick(english, "Not present at this location", "No presente en esta ubicación");
    case StorageReadState::cancelled:
      return pick(english, "Cancelled · partial", "Cancelado · parcial");
    case StorageReadState::notRead:
      return pick(english, "Not read · limit or cancellation",
                  "Sin revisar · límite o cancelación");
  }
  return {};
}

// English text is returned as it came. For Spanish each known name is replaced wherever it occurs,
// matching case, and the text around it is kept; unknown names stay in English.
std::string ownerText(std::string_view owner, bool english) {
  std::string text(owner);
  if (english) return text;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> replacements{{
      {"User caches", "Cachés del usuario"},
      {"User temporary files", "Temporales del usuario"},
      {"User Trash", "Papelera del usuario"},
  }};
  for (const auto& [from, to] : replacements) {
    std::string result;
    std::size_t start = 0;
    // Copies the text between matches and puts the translation in place of each match. For "A User
    // Trash B" the match is at 2, so "A " and the translation are appended, start becomes 12 and
    // the rest, " B", follows after the loop.
    for (std::size_t found; (found = text.find(from, start)) != std::string::npos;
         start = found + from.size()) {
      result.append(text, start, found - start).append(to);
    }
    result.append(text, start);
    text = std::move(result);
  }
  return text;
}

std::string rowSizeText(const StorageAreaRow& row, bool english, const Localizer& sizes) {
  // No measurement and a size of zero are different: zero is formatted as a size.
  if (!row.bytes) return pick(english, "Not measured", "No medido");
  const bool approximate =
      row.state == StorageReadState::partial || row.state == StorageReadState::cancelled;
  return (approximate ? "≈ " : "") + sizes.fileBytes(*row.bytes);
}

std::string rowAccessibleName(const StorageAreaRow& row, bool english) {
  return row.name + ", " + ownerText(row.owner, english) + ", " + stateLabel(row.state, english);
}

bool showsSharedSizeNote(const StorageAreaRow& row) {
  // Both values must be known. A row of 500 bytes that contributed 300 gets the note; equal values
  // do not.
  return row.bytes && row.contributionBytes && *row.contributionBytes < *row.bytes;
}

// Any one sign is enough. A missing location does not count, and neither do exclusions, so a
// report with only those still reads as finished.
bool isPartial(const StorageAreaReport& report) {
  if (report.cancelled || report.limited || report.omissions > 0) return true;
  for (const auto& location : report.locations) {
    switch (location.state) {
      case StorageReadState::unavailable:
      case StorageReadState::partial:
      case StorageReadState::notRead: return true;
      default: break;
    }
  }
  return false;
}

std::string observedSizeText(const StorageAreaReport& report, bool english,
                             const Localizer& sizes) {
  const auto bytes = report.observedBytes();
  if (!bytes) return pick(english, "No measurable data", "Sin datos medibles");
  return (isPartial(report) ? "≈ " : "") + sizes.fileBytes(*bytes);
}

std::string statusText(const StorageAreaReport& report, bool english) {
  // Tested first because a cancelled report is also partial and would otherwise get the more
  // general text.
  if (report.cancelled) return pick(english, "Cancelled · partial", "Cancelado · parcial");
  if (isPartial(report)) return pick(english, "Partial coverage", "Cobertura parcial");
  return pick(english, "Reading finished within scope", "Lectura terminada dentro del alcance");
}

std::string observedItemsText(const StorageAreaReport& report, bool english) {
  return std::to_string(report.rows.size()) + " " +
         pick(english, "observed items", "elementos observados");
}

std::string locationLine(const StorageAreaLocation& location, bool english) {
  return ownerText(location.label, english) + " · " + stateLabel(location.state, english);
}

std::string countersText(const StorageAreaReport& report, bool english) {
  return pick(english, "Entries reviewed", "Entradas revisadas") + ": " +
         std::to_string(report.entries) + " · " + pick(english, "Omissions", "Omisiones") + ": " +
         std::to_string(report.omissions) + " · " + pick(english, "Exclusions", "Exclusiones") +
         ": " + std::to_string(report.exclusions);
}

std::string readingDate(std::chrono::system_clock::time_point moment, bool english,
                        std::string_view timeZoneIdentifier) {
  const icu::Locale locale(english ? "en_US" : "es_MX");
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
  if (!format) return {};
  // The formatter takes ownership of the zone. The length is passed along because a string_view
  // need not end in a null. ICU answers an unknown identifier with a zone that behaves like GMT,
  // not with null.
  format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(
      timeZoneIdentifier.data(), static_cast<std::int32_t>(timeZoneIdentifier.size())))));
  // ICU dates are milliseconds since the Unix epoch held in a double, so finer clock ticks are cut
  // off: 1,234,567 microseconds become 1234.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
  icu::UnicodeString text;
  format->format(static_cast<UDate>(millis), text);
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

std::string readingTimeText(std::chrono::system_clock::time_point moment, bool english,
                            std::string_view timeZoneIdentifier) {
  return pick(english, "Manual reading · ", "Consulta manual · ") +
         readingDate(moment, english, timeZoneIdentifier);
}

}  // namespace quarvel::storage_area_texts
