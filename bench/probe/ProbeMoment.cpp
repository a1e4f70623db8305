/*
 * Converts between ISO-8601 text and system_clock moments. Reading walks the text once with a
 * shared position that digits and take move forward, and any part that does not fit gives nullopt.
 * Writing rounds to milliseconds first and then splits the moment into date and time.
 */
#include "ProbeMoment.h"

#include <charconv>
#include <cstdio>

namespace quarvel::probe {
namespace {

using namespace std::chrono;

// A fixed count of digits at `at`, advancing past them.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t count) {
  // The position moves only after all digits have been read, so a failed call leaves it where it
  // was.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += count;
  return value;
}

bool take(std::string_view text, std::size_t& at, char expected) {
  if (at >= text.size() || text[at] != expected) return false;
  ++at;
  return true;
}

}  // namespace

std::optional<system_clock::time_point> parseMoment(std::string_view text) {
  std::size_t at = 0;
  const auto year = digits(text, at, 4);
  if (!year || !take(text, at, '-')) return std::nullopt;
  const auto month = digits(text, at, 2);
  if (!month || !take(text, at, '-')) return std::nullopt;
  const auto day = digits(text, at, 2);
  if (!day || !take(text, at, 'T')) return std::nullopt;
  const auto hour = digits(text, at, 2);
  if (!hour || !take(text, at, ':')) return std::nullopt;
  const auto minute = digits(text, at, 2);
  if (!minute || !take(text, at, ':')) return std::nullopt;
  const auto second = digits(text, at, 2);
  // A second of 60 is refused, so a leap second cannot be given.
  if (!second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  const year_month_day date{std::chrono::year(*year), std::chrono::month(*month),
                            std::chrono::day(*day)};
  // Catches dates whose parts look fine but do not exist, such as 2023-02-30.
  if (!date.ok()) return std::nullopt;
  nanoseconds fraction{0};
  if (take(text, at, '.')) {
    // The first digit is worth 100,000,000 ns, so ".25" adds 200,000,000 and 50,000,000 ns, a
    // quarter of a second. After nine digits the scale is 0, and further digits are read but add
    // nothing.
    std::int64_t scale = 100'000'000;
    std::size_t count = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (scale > 0) fraction += nanoseconds((text[at] - '0') * scale);
      scale /= 10;
      ++at;
      ++count;
    }
    if (count == 0) return std::nullopt;
  }
  minutes offset{0};
  if (!take(text, at, 'Z')) {
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
    const int sign = text[at++] == '-' ? -1 : 1;
    const auto hours = digits(text, at, 2);
    if (!hours || !take(text, at, ':')) return std::nullopt;
    const auto mins = digits(text, at, 2);
    if (!mins || *hours > 23 || *mins > 59) return std::nullopt;
    // The sign covers hours and minutes together, so "-00:30" gives -30 minutes. The offset is
    // subtracted below: 12:00 at "+02:00" is 10:00 UTC.
    offset = minutes(sign * (*hours * 60 + *mins));
  }
  if (at != text.size()) return std::nullopt;
  const auto local = sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) + fraction;
  return time_point_cast<system_clock::duration>(local - offset);
}

std::string momentText(system_clock::time_point moment) {
  // Rounding up comes before the split so that a carry reaches the date: 23:59:59.9995 becomes
  // 00:00:00 of the next day.
  const auto millis = ceil<milliseconds>(moment);
  // floor rather than a plain cast keeps the time of day from going negative for moments before
  // 1970.
  const auto day = floor<days>(millis);
  const year_month_day date(day);
  const hh_mm_ss time(millis - day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long>(time.hours().count()),
                static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  std::string result = text;
  if (const auto rest = time.subseconds().count(); rest != 0) {
    std::snprintf(text, sizeof text, ".%03ld", static_cast<long>(rest));
    result += text;
  }
  return result + "Z";
}

std::string secondsText(system_clock::time_point moment) {
  // The floor leaves no fraction, so momentText neither rounds up nor prints milliseconds.
  return momentText(floor<seconds>(moment));
}

}  // namespace quarvel::probe
