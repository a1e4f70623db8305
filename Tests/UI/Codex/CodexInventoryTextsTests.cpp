/*
 * Pins the exact Spanish and English wording of the inventory's status line, issue summary, size
 * labels and failure messages. The helpers build small items and reports from positional footprint
 * values; no disk is read and no widget is made. Most tests run a table of cases through both
 * localizers, so a change of wording or of the rule that picks it shows up as a named row. The
 * rules that matter are which counts make a result partial and which state wins when several
 * apply.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Support/TestLocalizers.h"
#include "UI/Codex/CodexInventoryTexts.h"

namespace quarvel {
namespace {

namespace texts = codex_inventory_texts;

using test_localizers::english;
using test_localizers::spanish;

// The name and category are fixed because the labels under test are told apart by the footprint
// and the inspected flag. Footprint values are positional: bytes come first, and the last four are
// omissions, repeated links, changes and the limit flag.
CodexInventoryItem item(CodexFootprint footprint, bool inspected = true) {
  return {"sessions", CodexInventoryCategory::conversations, footprint, inspected};
}

// What the inventory gives a root entry it listed but did not measure.
CodexInventoryItem unmeasured() {
  // The limit flag is set and inspected is false, so the expected label shows that the second one
  // wins: "Not measured", not "0 B · partial".
  return item({0, 0, 0, 0, 0, 0, true}, false);
}

// Cancelled is kept apart from the limit flag inside the total, so a case can set one without the
// other.
CodexInventoryReport report(CodexFootprint total, bool cancelled = false) {
  CodexInventoryReport result;
  result.root = "/home/ana/.codex";
  result.total = total;
  result.cancelled = cancelled;
  return result;
}

// Any omission, change or limit makes the report partial, while four repeated links leave it
// complete. The last row has both the limit flag and cancellation set, and cancellation must win,
// since "Partial inventory" would also fit it.
TEST(CodexInventoryTexts, StatusSaysWhetherTheReportIsComplete) {
  const struct {
    const char* name;
    CodexInventoryReport report;
    const char* es;
    const char* en;
  } cases[] = {
      {"complete", report({10, 8, 1, 0, 0, 0, false}), "Inventario terminado dentro del alcance",
       "Inventory finished within scope"},
      {"repeated links alone", report({10, 8, 1, 0, 4, 0, false}),
       "Inventario terminado dentro del alcance", "Inventory finished within scope"},
      {"an omission", report({0, 0, 0, 1, 0, 0, false}), "Inventario parcial", "Partial inventory"},
      {"a change", report({0, 0, 0, 0, 0, 1, false}), "Inventario parcial", "Partial inventory"},
      {"a limit", report({0, 0, 0, 0, 0, 0, true}), "Inventario parcial", "Partial inventory"},
      {"cancelled", report({0, 0, 0, 0, 0, 0, true}, true),
       "Inventario cancelado · resultado parcial", "Inventory cancelled · partial result"},
  };
  // The row's name goes into the failure message, as the two assertions look alike for each row.
  for (const auto& c : cases) {
    EXPECT_EQ(texts::status(c.report, spanish).toStdString(), c.es) << c.name;
    EXPECT_EQ(texts::status(c.report, english).toStdString(), c.en) << c.name;
  }
}

// The last field joins two sources: it reads Yes for a limited total and also for a cancelled
// report whose total carries no mark. Counts take no thousands separator in either language, so
// 12345 stays 12345, although sizes do follow the language's decimal sign.
TEST(CodexInventoryTexts, IssueSummaryListsTheFourCounts) {
  const struct {
    const char* name;
    CodexInventoryReport report;
    const char* es;
    const char* en;
  } cases[] = {
      {"nothing to report", report({}),
       "Omisiones: 0 · Enlaces repetidos: 0 · Cambios detectados: 0 · Límite/cancelación: No",
       "Omissions: 0 · Repeated links: 0 · Changes detected: 0 · Limit/cancellation: No"},
      {"limited", report({0, 0, 0, 3, 2, 1, true}),
       "Omisiones: 3 · Enlaces repetidos: 2 · Cambios detectados: 1 · Límite/cancelación: Sí",
       "Omissions: 3 · Repeated links: 2 · Changes detected: 1 · Limit/cancellation: Yes"},
      {"cancelled, total not marked", report({}, true),
       "Omisiones: 0 · Enlaces repetidos: 0 · Cambios detectados: 0 · Límite/cancelación: Sí",
       "Omissions: 0 · Repeated links: 0 · Changes detected: 0 · Limit/cancellation: Yes"},
      {"large counts stay plain", report({0, 0, 0, 12345, 0, 0, false}),
       "Omisiones: 12345 · Enlaces repetidos: 0 · Cambios detectados: 0 · Límite/cancelación: No",
       "Omissions: 12345 · Repeated links: 0 · Changes detected: 0 · Limit/cancellation: No"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts::issueSummary(c.report, spanish).toStdString(), c.es) << c.name;
    EXPECT_EQ(texts::issueSummary(c.report, english).toStdString(), c.en) << c.name;
  }
}

// The states are told apart in order: not inspected, then nothing but repeated links, then a size.
// A link beside a real file is ignored, so 1,500,000 bytes read 1.5 MB, and an item with neither
// bytes nor links reads 0 B. One omission, one change or the limit flag each add the partial
// suffix to the size.
TEST(CodexInventoryTexts, FootprintLabelOfOneItem) {
  const struct {
    const char* name;
    CodexInventoryItem item;
    const char* es;
    const char* en;
  } cases[] = {
      {"not measured", unmeasured(), "Sin medir · límite/cancelación",
       "Not measured · limit/cancellation"},
      {"only a link counted elsewhere", item({0, 0, 0, 0, 1, 0, false}),
       "Enlace ya contado en otro elemento", "Link already counted in another item"},
      {"a file besides a repeated link", item({1'500'000, 0, 1, 0, 1, 0, false}), "1,5 MB",
       "1.5 MB"},
      {"empty", item({}), "0 B", "0 B"},
      {"skipped", item({2'000, 0, 1, 1, 0, 0, false}), "2 KB · parcial", "2 KB · partial"},
      {"changed", item({2'000, 0, 1, 0, 0, 1, false}), "2 KB · parcial", "2 KB · partial"},
      {"limited", item({2'000, 0, 1, 0, 0, 0, true}), "2 KB · parcial", "2 KB · partial"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts::footprintLabel(c.item, spanish).toStdString(), c.es) << c.name;
    EXPECT_EQ(texts::footprintLabel(c.item, english).toStdString(), c.en) << c.name;
  }
}

// A group reads "Not measured" when none of its items was inspected. With one of 3,000 bytes and
// one unmeasured, it shows 3 KB, counts both items and turns partial. The noun stays plural for a
// single item, as in "1 root items".
TEST(CodexInventoryTexts, GroupLabelSumsTheItems) {
  // Adding 1 to this value would overflow a signed 64-bit integer. The last row expects the sum to
  // stay at the maximum, 9.22 EB, and the group to be partial although neither item is marked so.
  constexpr auto largest = std::numeric_limits<std::int64_t>::max();
  const struct {
    const char* name;
    std::vector<CodexInventoryItem> items;
    const char* es;
    const char* en;
  } cases[] = {
      {"nothing measured",
       {unmeasured(), unmeasured()},
       "Sin medir · límite/cancelación",
       "Not measured · limit/cancellation"},
      {"only links counted elsewhere",
       {item({0, 0, 0, 0, 1, 0, false}), item({0, 0, 0, 0, 2, 0, false})},
       "Enlaces ya contados en otra categoría",
       "Links already counted in another category"},
      {"complete",
       {item({1'000, 0, 1, 0, 0, 0, false}), item({2'000, 0, 2, 0, 0, 0, false})},
       "3 KB · 2 elementos de la raíz",
       "3 KB · 2 root items"},
      // An unmeasured item is counted and makes the group partial.
      {"one item unmeasured",
       {item({3'000, 0, 1, 0, 0, 0, false}), unmeasured()},
       "3 KB observados · parcial · 2 elementos de la raíz",
       "3 KB observed · partial · 2 root items"},
      {"an omission",
       {item({3'000, 0, 1, 1, 0, 0, false})},
       "3 KB observados · parcial · 1 elementos de la raíz",
       "3 KB observed · partial · 1 root items"},
      {"a saturated sum",
       {item({largest, 0, 1, 0, 0, 0, false}), item({1, 0, 1, 0, 0, 0, false})},
       "9,22 EB observados · parcial · 2 elementos de la raíz",
       "9.22 EB observed · partial · 2 root items"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts::groupLabel(c.items, spanish).toStdString(), c.es) << c.name;
    EXPECT_EQ(texts::groupLabel(c.items, english).toStdString(), c.en) << c.name;
  }
}

// Three of the error values share one message, so the user can't tell them apart; a folder that
// opened but has no Codex marks gets its own.
TEST(CodexInventoryTexts, OnlyAnUnrecognizedFolderHasItsOwnFailure) {
  const QString unopenable = texts::failure(CodexInventoryError::unavailable, english);
  EXPECT_EQ(unopenable,
            "Could not open an owned, verifiable Codex root. It may be missing, inaccessible or "
            "linked. Choose the actual folder; this is not a zero size.");
  // The shared text was compared with its literal just above, so these two lines check the wording
  // as well as the equality.
  EXPECT_EQ(texts::failure(CodexInventoryError::unsafeRoot, english), unopenable);
  EXPECT_EQ(texts::failure(CodexInventoryError::io, english), unopenable);
  // The English wording of this message is checked through the page, in
  // RefusedRootsShowOneOfTwoMessages.
  EXPECT_EQ(texts::failure(CodexInventoryError::unrecognized, spanish),
            QString::fromUtf8("No se reconoció una raíz de Codex en esa carpeta. No se consultó el "
                              "contenido de archivos. Elige la ubicación correcta; no equivale a "
                              "tamaño cero."));
  EXPECT_EQ(texts::failure(CodexInventoryError::io, spanish),
            QString::fromUtf8("No se pudo abrir una raíz propia y verificable de Codex. Puede "
                              "estar ausente, sin permisos o ser un enlace. Elige la carpeta real; "
                              "no equivale a tamaño cero."));
}

}  // namespace
}  // namespace quarvel
