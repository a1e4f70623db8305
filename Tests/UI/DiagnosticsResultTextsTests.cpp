/*
 * Checks the functions that turn diagnostics results into page positions and display texts,
 * without building a widget. The paging tests hand a row count and a stored page index to a static
 * of() and compare the whole returned struct, so one table entry states the label, the rows to
 * draw and both buttons together. The text tests pass plain values with an English or Spanish
 * localizer and compare exact strings.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QuarvelLocalization/Localizer.h"
#include "Support/TestLocalizers.h"
#include "UI/Diagnostics/ResultPaging.h"
#include "UI/Diagnostics/ResultTexts.h"

namespace quarvel {
namespace {

using test_localizers::english;
using test_localizers::spanish;

// The expected values read in order: page count, shown page index, first row, rows on the page,
// Previous on, Next on, Previous target, Next target. Indexes start at 0, so 120 rows with stored
// page 2 give first row 2 × 50 = 100 and 120 − 100 = 20 rows.
struct CandidatePagingCase {
  const char* name;
  std::size_t visible;
  std::size_t stored;
  CandidatePaging expected;
};

// The stored page is clamped before both steps are worked out. With 60 rows and stored page 5 the
// last page is index 1, so Previous leads to 0 and Next stays at 1 with its button off.
TEST(CandidatePagingTest, ClampsTheShownPageAndStepsFromIt) {
  const std::vector<CandidatePagingCase> cases{
      // An empty list still reads page 1 of 1 with both buttons off.
      {"empty", 0, 0, {1, 0, 0, 0, false, false, 0, 0}},
      {"empty beyond", 0, 4, {1, 0, 0, 0, false, false, 0, 0}},
      {"one full page", 50, 0, {1, 0, 0, 50, false, false, 0, 0}},
      {"first of three", 120, 0, {3, 0, 0, 50, false, true, 0, 1}},
      {"last of three", 120, 2, {3, 2, 100, 20, true, false, 1, 2}},
      // Beyond the last page: the last page is drawn and Previous steps from it.
      {"beyond the end", 60, 5, {2, 1, 50, 10, true, false, 0, 1}},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(CandidatePaging::of(testCase.visible, testCase.stored), testCase.expected)
        << testCase.name;
  }
}

// Here the page count can be 0 and the label counts from 1, unlike the index above. The first flag
// says whether the paging row appears at all: 50 files leave it off, 51 turn it on.
struct DirectPagingCase {
  const char* name;
  std::size_t files;
  std::size_t stored;
  bool busy;
  DirectFilePaging expected;
};

// The targets follow the stored index without clamping: index 7 of 3 pages gives label 8, Previous
// to 6 and Next to 8, while the rows stay at 100 to 119. Busy turns both buttons off but leaves
// label, rows and targets alone.
TEST(DirectFilePagingTest, ShowsTheRowPastOnePageAndClampsOnlyTheRows) {
  const std::vector<DirectPagingCase> cases{
      {"empty", 0, 0, false, {false, 0, 1, 0, 0, false, false, 0, 1}},
      {"fifty files", 50, 0, false, {false, 1, 1, 0, 50, false, false, 0, 1}},
      {"fifty-one files", 51, 0, false, {true, 2, 1, 0, 50, false, true, 0, 1}},
      {"third page", 120, 2, false, {true, 3, 3, 100, 20, true, false, 1, 3}},
      {"second page", 120, 1, false, {true, 3, 2, 50, 50, true, true, 0, 2}},
      // The label keeps the stored index; the rows are those of the last page.
      {"beyond the end", 120, 7, false, {true, 3, 8, 100, 20, true, false, 6, 8}},
      {"busy", 120, 1, true, {true, 3, 2, 50, 50, false, false, 0, 2}},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(DirectFilePaging::of(testCase.files, testCase.stored, testCase.busy),
              testCase.expected)
        << testCase.name;
  }
}

struct MetricCase {
  std::string key;
  std::int64_t value;
  std::string title;
  std::string text;
};

// Pressure levels are not a continuous scale: 1, 2 and 4 have words of their own, while 0 and 3
// fall back to Unavailable. A key without a title is shown as it is, and its value still reads as
// bytes.
TEST(MetricTextsTest, TitlesGoByKeyAndPressureLevelsByValue) {
  const std::vector<MetricCase> cases{
      {"freeBytes", 0, "Free space", english.bytes(0)},
      {"totalBytes", 1536, "Volume capacity", english.bytes(1536)},
      {"physicalBytes", 1024, "Physical RAM", english.bytes(1024)},
      {"swapUsedBytes", 5, "Swap used", english.bytes(5)},
      {"pressureLevel", 1, "Memory status", "Normal"},
      {"pressureLevel", 2, "Memory status", "Elevated"},
      {"pressureLevel", 3, "Memory status", "Unavailable"},
      {"pressureLevel", 4, "Memory status", "Critical"},
      {"pressureLevel", 0, "Memory status", "Unavailable"},
      {"somethingNewBytes", 2048, "somethingNewBytes", english.bytes(2048)},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(metricTitle(english, testCase.key, "storage.capacity"), testCase.title)
        << testCase.key;
    EXPECT_EQ(metricValue(english, testCase.key, testCase.value), testCase.text)
        << testCase.key << " " << testCase.value;
  }
  EXPECT_EQ(metricTitle(spanish, "freeBytes", "storage.capacity"), "Espacio libre");
  EXPECT_EQ(metricValue(spanish, "pressureLevel", 2), "Elevado");
}

// A memory reading never shows an internal key, and its free bytes are
// memory, not the volume's free space.
TEST(MetricTextsTest, MemoryMetricsHaveTitlesInBothLanguages) {
  struct TitleCase {
    const char* key;
    const char* english;
    const char* spanish;
  };
  const std::vector<TitleCase> cases{
      {"freeBytes", "Free memory", "Memoria libre"},
      {"availableEstimateBytes", "Estimated available memory", "Memoria disponible estimada"},
      {"usedEstimateBytes", "Estimated used memory", "Memoria usada estimada"},
      {"wiredBytes", "Kernel and locked memory", "Memoria del núcleo y bloqueada"},
      {"inactiveBytes", "Inactive memory", "Memoria inactiva"},
      {"compressedPhysicalBytes", "Compressed memory (zswap)", "Memoria comprimida (zswap)"},
      {"physicalBytes", "Physical RAM", "RAM física"},
      {"swapUsedBytes", "Swap used", "Swap usado"},
  };
  for (const auto& testCase : cases) {
    // The same freeBytes key reads "Free space" under storage.capacity, so the title depends on
    // the third argument too.
    EXPECT_EQ(metricTitle(english, testCase.key, "memory.pressure"), testCase.english)
        << testCase.key;
    EXPECT_EQ(metricTitle(spanish, testCase.key, "memory.pressure"), testCase.spanish)
        << testCase.key;
  }
}

// A missing CPU reading is written as 0.0 rather than left out, in the spoken label as well. Names
// pass through with their markup untouched, so whoever displays them has to treat them as plain
// text.
TEST(ProcessTextsTest, MissingNameAndCPUFallBackAndHighCPUChangesTheSpokenLabel) {
  ProcessUsage named{.pid = 42,
                     .residentBytes = 2048,
                     .cpuPercent = 12.34,
                     .intervalCPUPercent = {},
                     .sustainedHighCPU = true,
                     .shortName = std::string("<b>x</b>")};
  ProcessUsage bare{.pid = 7,
                    .residentBytes = 0,
                    .cpuPercent = std::nullopt,
                    .intervalCPUPercent = {},
                    .sustainedHighCPU = false,
                    .shortName = std::nullopt};

  EXPECT_EQ(processName(english, named), "<b>x</b>");
  EXPECT_EQ(processName(english, bare), "Name unavailable");
  EXPECT_EQ(processName(spanish, bare), "Nombre no disponible");
  EXPECT_EQ(processIdLine(named), "PID 42");
  EXPECT_EQ(processCPUValue(english, named), "12.3 %");
  EXPECT_EQ(processCPUValue(english, bare), "0.0 %");
  EXPECT_EQ(processCPUValue(spanish, bare), "0,0 %");
  EXPECT_EQ(processCPUAccessibility(english, named),
            "PID 42, <b>x</b>, CPU 12.3 percent, high in both intervals");
  EXPECT_EQ(processCPUAccessibility(english, bare), "PID 7, Name unavailable, CPU 0.0 percent");
  EXPECT_EQ(processResidentAccessibility(english, named),
            "PID 42, <b>x</b>, resident memory " + english.bytes(2048));
}

// The size is the file manager's, as the exploration panel above the list
// writes it: one file never reads as two sizes on one page.
TEST(CandidateTextsTest, ReasonsJoinInOrderAndDetailCarriesSizeAndAge) {
  // 157'286'400 bytes are exactly 150 MiB, past the 100 MiB mark of the reason, yet the detail
  // reads 157.3 MB because it counts in powers of ten.
  const FileCandidate both{"a/b.mov", 157'286'400, 1, {"large", "oldModification"}};
  const FileCandidate old{"c.txt", 0, 400, {"oldModification"}};
  EXPECT_EQ(candidateReasons(english, both),
            "Size \u2265100 MiB \u00B7 Modified \u2265180 days ago");
  EXPECT_EQ(candidateReasons(english, old), "Modified \u2265180 days ago");
  EXPECT_EQ(candidateDetail(english, both), "157.3 MB \u00B7 1 day since modification");
  EXPECT_EQ(candidateDetail(spanish, both), "157,3 MB \u00B7 1 d\u00EDa desde modificaci\u00F3n");
  EXPECT_EQ(candidateDetail(spanish, old), "0 B \u00B7 " + spanish.days(400));
}

TEST(SpanishOrEnglishTest, PicksByLanguage) {
  EXPECT_EQ(spanishOrEnglish(spanish, "Página", "Page"), "Página");
  EXPECT_EQ(spanishOrEnglish(english, "Página", "Page"), "Page");
  // A system language that is neither of the two gets the English text.
  EXPECT_EQ(spanishOrEnglish(Localizer(AppLanguage::system, {"fr-FR"}, "FR"), "Página", "Page"),
            "Page");
}

}  // namespace
}  // namespace quarvel
