/*
 * Pins the diagnostic sections: their order, raw names, symbols and text keys, the parsing back
 * from a raw name, and the localized titles and explanations. Rows are compared by index with
 * allDiagnosticSections, so a changed order fails just as a changed name does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuarvelDiagnostics/DiagnosticSection.h"
#include "QuarvelLocalization/Localizer.h"

namespace quarvel {
namespace {

TEST(DiagnosticSection, ListsTheFourSectionsWithTheirNames) {
  struct Row {
    const char* raw;
    const char* symbol;
    const char* explanationKey;
  };
  const std::vector<Row> expected = {
      {"storage", "internaldrive", "storage.explanation"},
      {"memory", "memorychip", "memory.explanation"},
      {"processes", "waveform.path.ecg", "processes.explanation"},
      {"files", "folder", "files.explanation"},
  };
  // A size mismatch ends the test here, because the loop uses one index for both lists.
  ASSERT_EQ(allDiagnosticSections.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const DiagnosticSection section = allDiagnosticSections[i];
    SCOPED_TRACE(expected[i].raw);
    EXPECT_EQ(toString(section), expected[i].raw);
    // The title key equals the raw name, so changing a raw value also changes which text is looked
    // up.
    EXPECT_EQ(titleKey(section), expected[i].raw);
    EXPECT_EQ(symbol(section), expected[i].symbol);
    EXPECT_EQ(explanationKey(section), expected[i].explanationKey);
    EXPECT_EQ(diagnosticSectionFromString(expected[i].raw), section);
  }
}

TEST(DiagnosticSection, TitlesFollowTheLocalizerAndTheArgumentFreeFormIsSpanish) {
  // Each localizer names the other language in its second argument, so the expected texts show
  // that the explicit AppLanguage wins.
  const Localizer english(AppLanguage::english, {"es-ES"}, "US");
  const Localizer spanish(AppLanguage::spanish, {"en-US"}, "ES");
  EXPECT_EQ(title(DiagnosticSection::files, english), "Files");
  EXPECT_EQ(title(DiagnosticSection::files, spanish), "Archivos");
  EXPECT_EQ(title(DiagnosticSection::storage), "Almacenamiento");
  EXPECT_EQ(explanation(DiagnosticSection::processes, english),
            "Observe CPU and memory by PID in three samples. The reading takes at least two "
            "seconds.");
  EXPECT_EQ(explanation(DiagnosticSection::storage),
            "Consulta el espacio del volumen de tu carpeta de usuario.");
}

TEST(DiagnosticSection, AcceptsOnlyTheExactRawValues) {
  // Near misses cover case, a missing letter and stray spaces: parsing neither trims nor folds
  // case.
  for (const char* text : {"Files", "FILES", "file", " files", "files ", "", "system"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(diagnosticSectionFromString(text), std::nullopt);
  }
}

}  // namespace
}  // namespace quarvel
