/*
 * Pins the text catalog from both sides: which keys exist, and what they resolve to in Spanish and
 * English. A hand-kept list of keys is compared with the catalog's entries in both directions,
 * then each listed key is looked up directly and through a Localizer, and the two must agree.
 * Further tests fix which keys may share one text between the languages, the exact characters of
 * chosen texts, and how strictly a lookup matches. Adding, renaming or dropping a key therefore
 * means changing the catalog and the list together.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "QuarvelLocalization/Catalog.h"
#include "QuarvelLocalization/Localizer.h"

namespace quarvel {
namespace {

// Every key that screens, reports and history look up.
constexpr std::string_view expectedKeys[] = {
    "storage",
    "memory",
    "processes",
    "files",
    "section.selected",
    "readOnly",
    "offline",
    "diagnostic.run",
    "diagnostic.help",
    "stopping",
    "running",
    "cancel",
    "ready",
    "ready.help",
    "readonly.help",
    "accept",
    "paths.private",
    "next.title",
    "glossary.title",
    "normal",
    "elevated",
    "critical",
    "unavailable",
    "language",
    "language.system",
    "language.help",
    "version",
    "section.open",
    "completed",
    "samples",
    "retry.files",
    "retry.other",
    "status.ok",
    "status.warning",
    "status.unavailable",
    "yes",
    "no",
    "storage.explanation",
    "memory.explanation",
    "processes.explanation",
    "processes.limit",
    "cpu.title",
    "cpu.high",
    "cpu.empty",
    "resident.title",
    "resident.help",
    "metric.free",
    "metric.total",
    "metric.physical",
    "metric.swap",
    "metric.memory",
    "storage.reviewWarning",
    "storage.review",
    "storage.glossary",
    "memory.reviewWarning",
    "memory.review",
    "memory.glossary",
    "processes.review",
    "processes.glossary",
    "processes.count",
    "cpu.value",
    "cpu.accessibility",
    "cpu.high.accessibility",
    "resident.accessibility",
    "process.name.scope",
    "process.name.missing",
    "process.cpu.accessibility",
    "process.cpu.high.accessibility",
    "process.resident.accessibility",
    "files.explanation",
    "folder.choose",
    "folder.clear",
    "folder.help",
    "folder.run",
    "folder.required",
    "folder.error",
    "folder.retry",
    "folder.none",
    "files.caution",
    "files.limit",
    "files.top",
    "files.large",
    "files.old",
    "files.empty",
    "files.partialEmpty",
    "files.review",
    "files.glossary",
    "folder.selected",
    "files.count",
    "file.age.one",
    "file.age.other",
    "file.detail",
    "candidates.scope",
    "candidates.filter",
    "candidates.filter.all",
    "candidates.filter.large",
    "candidates.filter.oldModification",
    "candidates.order",
    "candidates.order.size",
    "candidates.order.age",
    "candidates.help",
    "candidates.count",
    "candidates.noMatches",
    "compatibility.title",
    "compatibility.silicon",
    "compatibility.rosetta",
    "compatibility.unknown",
    "guidance.cancelled",
    "guidance.cancelled.summary",
    "guidance.incomplete",
    "guidance.partialWarning",
    "guidance.partial",
    "guidance.attention",
    "guidance.attention.summary",
    "guidance.normal",
    "guidance.normal.summary",
    "direct.export.returned",
    "direct.export.fileScope",
    "report.unavailable",
    "report.memory.partial",
    "report.memory",
    "report.storage",
    "report.processes",
    "report.files",
    "report.files.unavailable",
    "export.title",
    "export.section",
    "export.row",
    "export.samples",
    "export.observed",
    "export.omittedReadings",
    "export.maxCPU",
    "export.maxResident",
    "export.truncated",
    "export.cancelled",
    "export.visited",
    "export.omittedEntries",
    "export.matches",
    "export.returned",
    "export.processScope",
    "export.fileScope",
    "export.redacted",
    "export.manual",
    "export.preview",
    "export.previewHelp",
    "export.close",
    "export.save",
    "export.saved",
    "export.failed",
    "export.prepare",
    "export.prepareHelp",
    "export.completed",
    "privacy.scan.title",
    "privacy.scan.body",
    "privacy.title",
    "privacy.openHelp",
    "privacy.summary",
    "privacy.diagnostics.title",
    "privacy.diagnostics.body",
    "privacy.preferences.title",
    "privacy.preferences.body",
    "privacy.history.title",
    "privacy.history.body",
    "privacy.export.title",
    "privacy.export.body",
    "privacy.deletion.title",
    "privacy.deletion.body",
    "privacy.support.title",
    "privacy.support.body",
    "privacy.close",
    "store.keyboard.context",
    "store.keyboard.escape",
    "store.privacy.policyLink",
    "store.privacy.supportLink",
    "store.privacy.browserNotice",
    "store.privacy.openHelp",
    "store.privacy.summary",
    "store.privacy.readings.title",
    "store.privacy.readings.body",
    "store.privacy.folders.title",
    "store.privacy.folders.body",
    "store.privacy.retention.title",
    "store.privacy.retention.body",
    "store.privacy.sharing.title",
    "store.privacy.sharing.body",
    "store.guidance.unknown",
    "store.guidance.observed",
    "store.guidance.noEvents",
    "store.guidance.memoryUnavailable",
    "store.guidance.events",
    "store.guidance.memoryReview",
    "store.guidance.memoryGlossary",
    "store.guidance.storageGlossary",
    "store.guidance.scope",
    "store.reading.completed",
    "store.reading.manual",
    "store.candidate.channel",
    "store.candidate.version",
    "store.channel",
    "store.version",
    "store.preview",
    "store.privacy",
    "keyboard.title",
    "keyboard.openHelp",
    "keyboard.context",
    "keyboard.navigation",
    "keyboard.sections",
    "keyboard.folder",
    "keyboard.run",
    "keyboard.escape",
    "keyboard.guide",
    "keyboard.history",
    "keyboard.report",
    "keyboard.saveReading",
    "keyboard.clearComparison",
    "keyboard.saveFile",
    "keyboard.comparison",
    "keyboard.voiceOver",
    "keyboard.close",
    "keyboard.keys",
    "lab.initial",
    "lab.intro",
    "lab.processes",
    "lab.processes.help",
    "lab.storage",
    "lab.storage.help",
    "lab.memory",
    "lab.memory.help",
    "lab.folder",
    "lab.folder.help",
    "lab.reading",
    "lab.folder.error",
    "lab.storage.result",
    "lab.memory.result",
    "lab.files.result",
    "history.title",
    "history.enable",
    "history.policy",
    "history.manual",
    "history.off",
    "history.empty",
    "history.save",
    "history.saved",
    "history.saveHelp",
    "history.openHelp",
    "history.failed",
    "history.deleted",
    "history.clear",
    "history.clearConfirm",
    "history.disableConfirm",
    "history.disableDelete",
    "history.working",
    "history.close",
    "history.count",
    "comparison.choose",
    "comparison.reset",
    "comparison.select",
    "comparison.title",
    "comparison.window",
    "comparison.before",
    "comparison.after",
    "comparison.incompatible",
    "comparison.partial",
    "comparison.files",
    "comparison.processes",
    "comparison.scope",
    "comparison.capacity",
    "comparison.sameVolume",
    "comparison.sameMachine",
    "comparison.delta",
    "comparison.interpretation",
};

// List and catalog are compared as sets, since the order of either does not matter. Sets hide
// repeats, so each side is checked for those separately.
TEST(Catalog, HoldsExactlyTheExpectedKeysOnceEach) {
  std::set<std::string_view> expected(std::begin(expectedKeys), std::end(expectedKeys));
  // A key listed twice collapses to one element, leaving the set smaller than the array. ASSERT
  // stops here because the later checks would rest on a wrong list.
  ASSERT_EQ(expected.size(), std::size(expectedKeys)) << "the expected list repeats a key";

  std::set<std::string_view> present;
  for (const CatalogEntry& entry : Catalog::entries()) {
    // second is false when the key is already in the set, so a repeated entry is named here
    // instead of being swallowed.
    EXPECT_TRUE(present.insert(entry.key).second) << "duplicated key " << entry.key;
  }
  // One loop per direction, with EXPECT in both, so a single run names all missing and all
  // unexpected keys. A key renamed in the catalog alone shows up twice: the old name as missing,
  // the new one as unexpected.
  for (std::string_view key : expected) EXPECT_TRUE(present.contains(key)) << "missing " << key;
  for (std::string_view key : present) EXPECT_TRUE(expected.contains(key)) << "unexpected " << key;
}

TEST(Catalog, EveryKeyResolvesInBothLanguagesToItsOwnText) {
  // Each localizer is given its language outright. The code it reports is passed on to the
  // catalog, so languageCode() has to return a code the catalog knows, es or en in lower case.
  const Localizer spanish(AppLanguage::spanish, {}, "ES");
  const Localizer english(AppLanguage::english, {}, "US");
  for (std::string_view key : expectedKeys) {
    for (const Localizer* localizer : {&spanish, &english}) {
      std::optional<std::string_view> stored = Catalog::text(key, localizer->languageCode());
      // This has to be ASSERT, since the lines below dereference the optional and EXPECT would go
      // on to them.
      ASSERT_TRUE(stored.has_value()) << key;
      EXPECT_FALSE(stored->empty()) << key;
      // Text equal to its key counts as not filled in. This covers short keys too: normal and no
      // have one text for both languages, but that text must still differ from the key, if just in
      // its capitals.
      EXPECT_NE(*stored, key) << key;
      // A plain lookup through the localizer changes nothing: placeholders such as %@ come back
      // unexpanded, as the catalog stores them.
      EXPECT_EQ(localizer->text(key), *stored) << key;
    }
  }
}

// A further key with identical texts is reported, which catches an entry where one language was
// copied into the other. The whole set has to match, so the test also fails when one of these six
// keys gets two different texts or is removed, and the list then needs updating.
TEST(Catalog, OnlyTheKnownKeysShareOneTextInBothLanguages) {
  std::set<std::string_view> same;
  for (const CatalogEntry& entry : Catalog::entries()) {
    if (entry.es == entry.en) same.insert(entry.key);
  }
  EXPECT_EQ(same, (std::set<std::string_view>{"normal", "no", "cpu.value", "file.detail",
                                              "export.row", "store.version"}));
}

// Texts are compared whole and byte by byte, so lookalikes do not pass: comparison.delta has the
// minus sign − and not a hyphen, and running ends in the single character … and not in three dots.
TEST(Catalog, KeepsTypographyPlaceholdersAndLineBreaksExactly) {
  struct Case {
    std::string_view key, es, en;
  };
  // These are the stored texts before any formatting, so cpu.value keeps %% as two characters. In
  // lab.storage.result both languages have three placeholders, and \n is a real line break. Long
  // texts are split over several literals, which the compiler joins with nothing between them, so
  // each piece but the last has to end with its own space.
  const Case cases[] = {
      {"readOnly", "Solo lectura", "Read only"},
      {"cancel", "Cancelar", "Cancel"},
      {"export.title", "Quarvel · Informe de lectura", "Quarvel · Reading report"},
      {"running", "Analizando…", "Analyzing…"},
      {"diagnostic.help", "Iniciar una lectura manual (⌘R)", "Start a manual reading (⌘R)"},
      {"cpu.value", "%@ %%", "%@ %%"},
      {"samples", "Muestras obtenidas: %@ de 3", "Samples obtained: %@ of 3"},
      {"files.large", "Tamaño ≥100 MiB", "Size ≥100 MiB"},
      {"cpu.title", "Mayor CPU · 100 % equivale a un núcleo",
       "Highest CPU · 100 % equals one core"},
      {"comparison.delta", "Cambio de %@ (posterior − anterior): %@",
       "Change in %@ (later − earlier): %@"},
      {"history.disableConfirm",
       "¿Desactivar y borrar el historial guardado? Esta acción no elimina los TXT exportados.",
       "Disable and delete saved history? This does not delete exported TXT files."},
      {"store.version", "Corvane Preview · 0.0.0 (1)", "Corvane Preview · 0.0.0 (1)"},
      {"lab.storage.result",
       "Almacenamiento · %@\nCapacidad del volumen: %@\nEspacio libre del volumen: %@",
       "Storage · %@\nVolume capacity: %@\nVolume free space: %@"},
      {"export.fileScope",
       "Resumen de la lectura original, independiente del filtro u orden de pantalla. Hasta "
       "10 000 entradas, profundidad 8 y 5 segundos entre llamadas; una llamada bloqueada puede "
       "tardar más. La lista recibida contiene hasta 20 candidatos por tamaño. No se incluyen "
       "archivos, nombres ni rutas.",
       "Summary of the original reading, independent of on-screen filtering or sorting. Up to "
       "10,000 entries, depth 8 and 5 seconds between calls; a blocked call may take longer. The "
       "returned list contains up to 20 candidates by size. Files, names and paths are excluded."},
      {"store.guidance.storageGlossary",
       "Volumen: sistema de archivos que aloja el contenedor. Su capacidad y espacio libre pueden "
       "compartirse con otros datos; no representan el tamaño o una cuota exclusiva de esta app. "
       "Esta lectura no analiza carpetas ni otros volúmenes.",
       "Volume: filesystem hosting the container. Its capacity and free space may be shared with "
       "other data; they do not represent this app’s size or exclusive quota. This reading does "
       "not scan folders or other volumes."},
  };
  for (const Case& entry : cases) {
    // Comparing the optional itself, without a dereference, makes a missing key an ordinary
    // failure for that row, and the remaining rows still run.
    EXPECT_EQ(Catalog::text(entry.key, "es"), entry.es) << entry.key;
    EXPECT_EQ(Catalog::text(entry.key, "en"), entry.en) << entry.key;
  }
}

TEST(Catalog, LookupIsExactAndKnowsOnlyTwoLanguages) {
  // readonly differs from the key readOnly just by case, and it is also the beginning of
  // readonly.help, so neither a case-blind match nor a prefix match would pass.
  EXPECT_FALSE(Catalog::text("readonly", "es").has_value());
  // Cancel is the English text of the key cancel; a text is not accepted in place of its key.
  EXPECT_FALSE(Catalog::text("Cancel", "en").has_value());
  // An unknown language gives no text instead of falling back to Spanish or English, so a
  // supported language has to be chosen before the lookup.
  EXPECT_FALSE(Catalog::text("cancel", "fr").has_value());
  // Language codes are case-sensitive as well, so callers have to pass es and not ES.
  EXPECT_FALSE(Catalog::text("cancel", "ES").has_value());
}

}  // namespace
}  // namespace quarvel
