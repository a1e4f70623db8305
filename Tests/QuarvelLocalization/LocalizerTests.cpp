/*
 * Pins down the exact text produced for Spanish and English: translated strings, numbers, day
 * counts, byte counts, dates and the sorting of names. A Localizer is built from a selection, the
 * preferred languages and a region; the first two settle the language, and language and region
 * together form the locale that drives the formatting. Expected strings are compared character by
 * character, so a change in separators, spaces or rounding fails a test. The last tests cover
 * copies used on several threads and the name ordering, which can also be built from a locale
 * identifier alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "QuarvelLocalization/Localizer.h"

namespace quarvel {
namespace {

TEST(Localizer, ResolvesTheLanguage) {
  struct Case {
    AppLanguage selection;
    std::vector<std::string> preferred;
    const char* region;
    AppLanguage language;
    const char* locale;
  };
  // With the system choice, the first preferred entry whose language is supported wins: fr-FR is
  // skipped and es-419 gives Spanish. Only the language part is used, without regard to case, and
  // the region comes from its own argument, so "ES_mx" with region ES gives es_ES. An entry
  // reading "system" is skipped like an unknown language, leading separators are ignored in
  // "--es_", and English is the result when nothing matches. A fixed choice ignores the list
  // altogether.
  const Case cases[] = {
      {AppLanguage::system, {"fr-FR", "es-419", "en-US"}, "MX", AppLanguage::spanish, "es_MX"},
      {AppLanguage::system, {"ES_mx"}, "ES", AppLanguage::spanish, "es_ES"},
      {AppLanguage::system, {"pt-BR", "en-GB"}, "GB", AppLanguage::english, "en_GB"},
      {AppLanguage::system, {"fr-FR"}, "FR", AppLanguage::english, "en_FR"},
      {AppLanguage::system, {}, "US", AppLanguage::english, "en_US"},
      {AppLanguage::system, {"system", "es"}, "US", AppLanguage::spanish, "es_US"},
      {AppLanguage::system, {"system", "en"}, "US", AppLanguage::english, "en_US"},
      {AppLanguage::system, {"", "--es_"}, "US", AppLanguage::spanish, "es_US"},
      {AppLanguage::system, {"e-s", "EN"}, "US", AppLanguage::english, "en_US"},
      {AppLanguage::english, {"es-ES"}, "ES", AppLanguage::english, "en_ES"},
      {AppLanguage::spanish, {"en-US"}, "US", AppLanguage::spanish, "es_US"},
  };
  for (const Case& entry : cases) {
    Localizer localizer(entry.selection, entry.preferred, entry.region);
    EXPECT_EQ(localizer.language(), entry.language) << entry.locale;
    EXPECT_EQ(localizer.localeIdentifier(), entry.locale);
  }
}

TEST(Localizer, TextFallsBackToTheKeyAndFormatsOnlyWithArguments) {
  const Localizer spanish(AppLanguage::spanish, {}, "ES");
  const Localizer english(AppLanguage::english, {}, "US");
  EXPECT_EQ(spanish.text("cancel"), "Cancelar");
  EXPECT_EQ(english.text("cancel"), "Cancel");
  EXPECT_EQ(spanish.text("readonly"), "readonly");
  // An unknown key comes back as it is, even when arguments are passed.
  EXPECT_EQ(english.text("no.such.key", {"x"}), "no.such.key");

  // Without arguments the stored format is returned untouched, so "%@" and "%%" both remain.
  // Passing an argument is what starts the filling and turns "%%" into a single percent sign.
  EXPECT_EQ(spanish.text("cpu.value"), "%@ %%");
  EXPECT_EQ(spanish.text("cpu.value", {"12,5"}), "12,5 %");
  EXPECT_EQ(english.text("cpu.value", {"12.5"}), "12.5 %");
  EXPECT_EQ(spanish.text("samples", {"2"}), "Muestras obtenidas: 2 de 3");
  EXPECT_EQ(english.text("history.count", {"7"}), "Available saved readings: 7 of 20");
  EXPECT_EQ(english.text("comparison.delta", {"Free space", "−2 GB"}),
            "Change in Free space (later − earlier): −2 GB");
  EXPECT_EQ(spanish.text("lab.storage.result", {"ok", "500 GB", "20 GB"}),
            "Almacenamiento · ok\nCapacidad del volumen: 500 GB\nEspacio libre del volumen: 20 GB");
  EXPECT_EQ(english.text("lab.memory.result", {"a", "b", "c", "d"}),
            "Memory status (events) · a\nObserved events: b\nDuration: c ms\n"
            "Highest observed level: d\nNo events does not establish that the state is normal.");
  // A folder name full of format signs is shown as written.
  EXPECT_EQ(english.text("folder.selected", {"%@%n%%"}),
            std::string(english.text("folder.selected"))
                .replace(english.text("folder.selected").find("%@"), 2, "%@%n%%"));
}

TEST(Localizer, WritesNumberArgumentsInItsLocale) {
  const Localizer spanish(AppLanguage::spanish, {}, "ES");
  const Localizer english(AppLanguage::english, {}, "US");
  // A number is formatted by the localizer, so 1.5 becomes "1,5" in Spanish, whereas a string
  // argument such as "12,5" is inserted as the caller wrote it.
  EXPECT_EQ(spanish.text("cpu.value", {1.5}), "1,5 %");
  EXPECT_EQ(english.text("cpu.value", {1.5}), "1.5 %");
  EXPECT_EQ(english.text("samples", {3}), "Samples obtained: 3 of 3");
  // Number arguments get no thousands separator, unlike number() and days(), which write 1234.5 as
  // "1,234.50" and 1500 as "1,500" in English.
  EXPECT_EQ(english.text("cpu.value", {std::uint64_t{12345}}), "12345 %");
}

TEST(Localizer, CountsDays) {
  const Localizer spanish(AppLanguage::spanish, {}, "ES");
  const Localizer english(AppLanguage::english, {}, "US");
  EXPECT_EQ(spanish.days(0), "0 días desde modificación");
  EXPECT_EQ(spanish.days(1), "1 día desde modificación");
  EXPECT_EQ(spanish.days(2), "2 días desde modificación");
  EXPECT_EQ(english.days(1), "1 day since modification");
  // The singular is for exactly 1; both 0 and -1 take the plural. Byte counts differ here, since
  // bytes(-1) is "-1 byte".
  EXPECT_EQ(english.days(-1), "-1 days since modification");
  EXPECT_EQ(english.days(1500), "1,500 days since modification");
}

TEST(Localizer, FormatsNumbersWithFixedFractionDigits) {
  const Localizer english(AppLanguage::english, {}, "US");
  EXPECT_EQ(english.number(1234.5, 2), "1,234.50");
  EXPECT_EQ(english.number(std::int64_t{3}), "3");
  EXPECT_EQ(english.number(0.125, 0), "0");
  // The half is not rounded up: 2.5 becomes 2, whereas fileBytes() turns 1.25 MB into 1.3 MB.
  EXPECT_EQ(english.number(2.5, -1), "2") << "negative digits count as none";
}

// One fixed instant, 2024-01-02 15:04:05 UTC.
const auto instant = std::chrono::system_clock::time_point(std::chrono::seconds(1704207845));

TEST(Localizer, FormatsPerLanguageAndRegion) {
  struct Case {
    AppLanguage language;
    const char* region;
    const char* timeZone;
    const char* number;
    const char* date;
    std::vector<std::string> bytes;
    std::vector<std::string> fileBytes;
  };
  // Byte counts, in order: 0, 1, 1023, 1024, 1 MiB − 1, 1 GiB, −1.5 MiB.
  const std::int64_t counts[] = {0, 1, 1023, 1024, 1048575, 1073741824, -1572864};
  // bytes() counts in steps of 1024 and fileBytes() in steps of 1000. For 1073741824 that gives
  // exactly 1 GB against 1.07 GB, and for -1572864 it gives -1.5 MB against -1.6 MB. 1048575 is
  // one byte short of 1 MiB, yet bytes() shows 1 MB because 1023.999 KB rounds up into the next
  // unit. Spain writes 1023 without a separator but still groups 1.234.567, while Mexico uses a
  // comma for grouping and a point for decimals.
  const Case cases[] = {
      {AppLanguage::spanish,
       "ES",
       "Europe/Madrid",
       "-1.234.567,89",
       "2 ene 2024, 16:04:05",
       {"Cero KB", "1 byte", "1023 bytes", "1 KB", "1 MB", "1 GB", "-1,5 MB"},
       {"0 B", "1 B", "1 KB", "1 KB", "1 MB", "1,07 GB", "-1,6 MB"}},
      {AppLanguage::spanish,
       "MX",
       "America/Mexico_City",
       "-1,234,567.89",
       "2 ene 2024, 09:04:05",
       {"Cero KB", "1 byte", "1,023 bytes", "1 KB", "1 MB", "1 GB", "-1.5 MB"},
       {"0 B", "1 B", "1 KB", "1 KB", "1 MB", "1.07 GB", "-1.6 MB"}},
      {AppLanguage::english,
       "US",
       "America/New_York",
       "-1,234,567.89",
       "Jan 2, 2024, 10:04:05\u202fAM",
       {"Zero KB", "1 byte", "1,023 bytes", "1 KB", "1 MB", "1 GB", "-1.5 MB"},
       {"0 B", "1 B", "1 KB", "1 KB", "1 MB", "1.07 GB", "-1.6 MB"}},
  };
  for (const Case& entry : cases) {
    Localizer localizer(entry.language, {}, entry.region);
    SCOPED_TRACE(localizer.localeIdentifier());
    EXPECT_EQ(localizer.number(-1234567.891, 2), entry.number);
    EXPECT_EQ(localizer.date(instant, entry.timeZone), entry.date);
    // counts, bytes and fileBytes are read by the same index, so a new count needs a new expected
    // string in both lists of every row.
    for (std::size_t index = 0; index < std::size(counts); ++index) {
      EXPECT_EQ(localizer.bytes(counts[index]), entry.bytes[index]) << counts[index];
      EXPECT_EQ(localizer.fileBytes(counts[index]), entry.fileBytes[index]) << counts[index];
    }
  }
}

TEST(Localizer, ByteCountsReachTheLargestUnitsWithoutOverflow) {
  const Localizer english(AppLanguage::english, {}, "US");
  constexpr auto largest = std::numeric_limits<std::int64_t>::max();
  constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
  // The maximum is 2^63 - 1, just under 8 times 2^60, and rounds to 8 EB.
  EXPECT_EQ(english.bytes(largest), "8 EB");
  // The magnitude of the minimum, 2^63, does not fit in std::int64_t, so a plain negation before
  // formatting would overflow.
  EXPECT_EQ(english.bytes(smallest), "-8 EB");
  EXPECT_EQ(english.fileBytes(largest), "9.22 EB");
  EXPECT_EQ(english.bytes(std::int64_t{5} << 40), "5 TB");
  EXPECT_EQ(english.fileBytes(999'999), "1 MB") << "rounds up into the next unit";
  EXPECT_EQ(english.fileBytes(1'250'000), "1.3 MB") << "halves round away from zero";
  EXPECT_EQ(english.bytes(-1), "-1 byte");
}

TEST(Localizer, DateUsesTheGivenTimeZone) {
  const Localizer spanish(AppLanguage::spanish, {}, "ES");
  EXPECT_EQ(spanish.date(instant, "GMT"), "2 ene 2024, 15:04:05");
  // Tokyo is nine hours ahead, so 15:04:05 UTC falls on the next day. The hour is written "0" for
  // Spain, while the Mexican rows elsewhere pad theirs, as in "09:04".
  EXPECT_EQ(spanish.date(instant, "Asia/Tokyo"), "3 ene 2024, 0:04:05");
  // An unknown zone name gives the same result as GMT instead of failing.
  EXPECT_EQ(spanish.date(instant, "Not/AZone"), "2 ene 2024, 15:04:05");
}

TEST(Localizer, DateAndTimeApartFollowTheLocaleAndTheTimeZone) {
  struct Case {
    AppLanguage language;
    const char* region;
    const char* timeZone;
    const char* date;
    const char* time;
    const char* abbreviated;
  };
  // Date and time are formatted separately but both shift with the zone: Tokyo moves the date to 3
  // January as well as the time to 0:04. The English times hold U+202F, a narrow no-break space,
  // before AM and PM, so an ordinary space there would not match.
  const Case cases[] = {
      {AppLanguage::spanish, "ES", "Europe/Madrid", "2 de enero de 2024", "16:04", "2 ene 2024"},
      {AppLanguage::spanish, "ES", "Asia/Tokyo", "3 de enero de 2024", "0:04", "3 ene 2024"},
      {AppLanguage::spanish, "MX", "America/Mexico_City", "2 de enero de 2024", "09:04",
       "2 ene 2024"},
      {AppLanguage::english, "US", "America/New_York", "January 2, 2024", "10:04\u202fAM",
       "Jan 2, 2024"},
      {AppLanguage::english, "US", "Not/AZone", "January 2, 2024", "3:04\u202fPM", "Jan 2, 2024"},
  };
  for (const Case& entry : cases) {
    const Localizer localizer(entry.language, {}, entry.region);
    SCOPED_TRACE(localizer.localeIdentifier() + " " + entry.timeZone);
    EXPECT_EQ(localizer.longDate(instant, entry.timeZone), entry.date);
    EXPECT_EQ(localizer.shortTime(instant, entry.timeZone), entry.time);
    EXPECT_EQ(localizer.abbreviatedDate(instant, entry.timeZone), entry.abbreviated);
  }
}

TEST(Localizer, CopiesShareTheirFormattersSafely) {
  std::vector<Localizer> copies(4, Localizer(AppLanguage::spanish, {}, "ES"));
  Localizer moved = std::move(copies.back());
  // Destroys the moved-from element. The moved localizer and the remaining copies must both keep
  // working after that.
  copies.pop_back();
  EXPECT_EQ(moved.number(1234.5, 1), "1234,5");
  EXPECT_EQ(copies.front().bytes(2048), "2 KB");
}

TEST(Localizer, CopiesFormatTheSameOnSeveralThreadsAtOnce) {
  const Localizer shared(AppLanguage::spanish, {}, "ES");
  std::vector<std::jthread> workers;
  // One counter per thread, so no two threads write the same element and no lock is needed. The
  // vector keeps its size while the threads run, which keeps the captured reference valid.
  std::vector<int> mismatches(4, 0);
  for (std::size_t worker = 0; worker < mismatches.size(); ++worker) {
    // Each thread owns its own copy, made here from the shared localizer, so what is tested is
    // concurrent use of whatever the copies have in common.
    workers.emplace_back([copy = shared, &mismatches, worker] {
      for (int round = 0; round < 200; ++round) {
        // A comparison adds 1 for a wrong result and 0 for a right one, so after 200 rounds a
        // counter of 0 means that every check in that thread held.
        mismatches[worker] += copy.number(1234.5, 2) != "1234,50";
        mismatches[worker] += copy.bytes(1572864) != "1,5 MB";
        mismatches[worker] += copy.text("samples", {round}) !=
                              "Muestras obtenidas: " + std::to_string(round) + " de 3";
        // The order must hold despite the different capitals: 2 sorts before 10 by value, though
        // the character "1" comes before "2".
        mismatches[worker] += !copy.finderOrder()("Perfil 2", "perfil 10");
      }
    });
  }
  // Destroying a std::jthread joins it, so all threads have finished before the counters are read.
  workers.clear();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(FinderOrder, SortsNamesAsTheFileManagerDoes) {
  const Localizer english(AppLanguage::english, {}, "US");
  std::vector<std::string> names = {"Profile 10", "profile 2", "Zeta",  "éclair",
                                    "eclair",     "Profile 1", "alpha", "Alpha"};
  std::ranges::sort(names, english.finderOrder());
  // Digits compare by value, giving 1, 2, 10, and this outranks case: "profile 2" stands between
  // two names with a capital. Accent and case only settle names that are otherwise alike, as with
  // eclair before éclair and Alpha before alpha.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "eclair", "éclair", "Profile 1",
                                             "profile 2", "Profile 10", "Zeta"}));
}

TEST(FinderOrder, UsesTheCollationOfTheLanguage) {
  // Spanish sorts "ñ" as its own letter after "n"; English treats it as an accented "n".
  const FinderOrder spanish("es_ES");
  const FinderOrder english("en_US");
  // In Spanish the first letters decide, since n precedes ñ. In English they count as the same
  // letter at first, so the a and z after them decide and the order is reversed.
  EXPECT_TRUE(spanish("nz", "ña"));
  EXPECT_TRUE(english("ña", "nz"));
  EXPECT_EQ(english.compare("File", "file"), english.compare("File", "file"));
  // If such names compared as equal, std::sort could leave them in either order, and a list might
  // change between runs.
  EXPECT_NE(english.compare("File", "file"), std::strong_ordering::equal)
      << "names differing only in case still have a fixed order";
  EXPECT_EQ(english.compare("a", "a"), std::strong_ordering::equal);
}

}  // namespace
}  // namespace quarvel
