/*
 * Converts index times between clock values, whole seconds and fixed-width UTC text. For years 0
 * to 9999 the text has exactly 20 characters, and parseIndexDate returns the date that
 * formatIndexDate wrote.
 */
#include "QuarvelMetadataIndex/IndexDate.h"

#include <cstdio>

namespace quarvel {
namespace {

// Does not check bounds: from + count must lie within the text, which parseIndexDate ensures by
// testing the length first.
std::optional<int> digits(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

IndexDate indexDate(IndexTime time) {
  return std::chrono::floor<std::chrono::seconds>(time);
}

std::string formatIndexDate(IndexDate date) {
  using namespace std::chrono;
  // Rounding down, not towards zero, keeps the clock part non-negative before 1970: one second
  // before the epoch gives 1969-12-31 and 23:59:59.
  const auto day = floor<days>(date);
  const year_month_day ymd(day);
  const hh_mm_ss clock(date - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u%c%02d:%02d:%02lldZ",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), 'T', static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<long long>(clock.seconds().count()));
  return text;
}

std::optional<IndexDate> parseIndexDate(std::string_view text) {
  using namespace std::chrono;
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2),
             h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
  if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  const year_month_day ymd{year(*y), month(static_cast<unsigned>(*mo)),
                           day(static_cast<unsigned>(*d))};
  // The digits alone would let 2025-02-30 through; ok() refuses it.
  if (!ymd.ok()) return std::nullopt;
  return sys_days(ymd) + hours(*h) + minutes(*mi) + seconds(*s);
}

double secondsBetween(IndexDate earlier, IndexTime later) {
  using namespace std::chrono;
  // Whole seconds apart first, so distant dates never overflow the clock's
  // finer unit.
  const auto whole = floor<seconds>(later);
  // The fraction is never negative, even when later comes first: from 10 to 8.25 gives -2 + 0.25 =
  // -1.75.
  const double fraction = duration<double>(later - whole).count();
  return static_cast<double>((whole - earlier).count()) + fraction;
}

}  // namespace quarvel
