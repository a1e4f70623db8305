/*
 * Checks the wording of storage area reports by handing hand-built rows and reports to the text
 * functions and comparing the strings they return. No folder is read: row() and trashReport() fill
 * in plain values, and their paths need not exist. A boolean argument picks the language, true for
 * English and false for Spanish, while sizes are formatted by a separate Localizer, here the US
 * English one that sizes() shares between tests. Expected sizes mostly come from that same
 * Localizer, so these checks concern markers, sums and missing values rather than number
 * formatting.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "UI/StorageAreas/StorageAreaTexts.h"

namespace quarvel {
namespace {

namespace texts = storage_area_texts;

// Built on first use and kept for the whole run. Fixing language and region keeps the decimal
// point independent of the machine, and the Spanish checks use it too, so only the words around a
// size change there.
const Localizer& sizes() {
  static const Localizer english(AppLanguage::english, {"en-US"}, "US");
  return english;
}

// The path is built from the name before the name is moved into the result; moving it first would
// leave an unspecified string to append. The id equals the path, so two rows with the same name
// would also share an id.
StorageAreaRow row(std::string name, std::optional<std::int64_t> bytes,
                   std::optional<std::int64_t> contribution, StorageReadState state) {
  StorageAreaRow result;
  result.path = "/home/u/.local/share/Trash/files/" + name;
  result.id = result.path;
  result.name = std::move(name);
  result.owner = "User Trash";
  result.bytes = bytes;
  result.contributionBytes = contribution;
  result.state = state;
  return result;
}

// Gives the report exactly one location, so locations[0] is valid even when there are no rows. The
// cancelled, limited and counter fields keep their defaults until a test sets them.
StorageAreaReport trashReport(std::vector<StorageAreaRow> rows, StorageReadState locationState) {
  StorageAreaReport report;
  report.kind = StorageAreaKind::trash;
  report.rows = std::move(rows);
  report.locations = {{"/home/u/.local/share/Trash/files", "User Trash", locationState}};
  return report;
}

TEST(StorageAreaTexts, StateLabelsInBothLanguages) {
  struct Case {
    StorageReadState state;
    const char* english;
    const char* spanish;
  };
  const Case cases[] = {
      {StorageReadState::complete, "Read", "Leído"},
      {StorageReadState::partial, "Partial", "Parcial"},
      {StorageReadState::unavailable, "Unavailable or unsupported", "Sin acceso o no compatible"},
      {StorageReadState::missing, "Not present at this location", "No presente en esta ubicación"},
      {StorageReadState::cancelled, "Cancelled · partial", "Cancelado · parcial"},
      {StorageReadState::notRead, "Not read · limit or cancellation",
       "Sin revisar · límite o cancelación"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts::stateLabel(c.state, true), c.english);
    EXPECT_EQ(texts::stateLabel(c.state, false), c.spanish);
  }
}

TEST(StorageAreaTexts, OwnerNamesAreReplacedOnlyInSpanish) {
  struct Case {
    const char* stored;
    const char* spanish;
  };
  // The owner phrase is replaced wherever it stands in these texts, twice in the doubled Trash
  // case and before " / pip" with the rest kept. Matching is case-sensitive, so "user trash" stays
  // as stored, as do a browser profile name and an empty owner.
  const Case cases[] = {
      {"User Trash", "Papelera del usuario"},
      {"User caches", "Cachés del usuario"},
      {"User temporary files", "Temporales del usuario"},
      {"User Trash · User Trash", "Papelera del usuario · Papelera del usuario"},
      {"User caches / pip", "Cachés del usuario / pip"},
      {"Brave Default", "Brave Default"},
      {"user trash", "user trash"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts::ownerText(c.stored, false), c.spanish) << c.stored;
    EXPECT_EQ(texts::ownerText(c.stored, true), c.stored);
  }
}

TEST(StorageAreaTexts, RowSizeMarksApproximateStatesAndUnmeasuredRows) {
  struct Case {
    std::optional<std::int64_t> bytes;
    StorageReadState state;
    std::string english;
    std::string spanish;
  };
  const std::string size = sizes().fileBytes(1'500'000);
  // A missing size wins over the state: a partial row without bytes reads "Not measured", with no
  // ≈. Zero is a measured size, so an empty complete row shows the text for 0 bytes and not the
  // unmeasured wording.
  const Case cases[] = {
      {1'500'000, StorageReadState::complete, size, size},
      {1'500'000, StorageReadState::partial, "≈ " + size, "≈ " + size},
      {1'500'000, StorageReadState::cancelled, "≈ " + size, "≈ " + size},
      {0, StorageReadState::complete, sizes().fileBytes(0), sizes().fileBytes(0)},
      {std::nullopt, StorageReadState::unavailable, "Not measured", "No medido"},
      {std::nullopt, StorageReadState::partial, "Not measured", "No medido"},
  };
  for (const auto& c : cases) {
    const auto r = row("a", c.bytes, c.bytes, c.state);
    EXPECT_EQ(texts::rowSizeText(r, true, sizes()), c.english);
    EXPECT_EQ(texts::rowSizeText(r, false, sizes()), c.spanish);
  }
  // The table compares against a string made by the same Localizer, so this pins what that string
  // really is: 1,500,000 bytes in decimal units.
  EXPECT_EQ(size, "1.5 MB");
}

TEST(StorageAreaTexts, SharedSizeNoteOnlyWhenContributionIsSmaller) {
  struct Case {
    std::optional<std::int64_t> bytes;
    std::optional<std::int64_t> contribution;
    bool note;
  };
  // The note needs both numbers and a contribution strictly below the size. With 100 bytes, a
  // contribution of 40 or 0 shows it and 100 does not; a missing value on either side counts as
  // nothing to report.
  const Case cases[] = {
      {100, 40, true},           {100, 100, false}, {100, std::nullopt, false},
      {std::nullopt, 40, false}, {100, 0, true},    {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        texts::showsSharedSizeNote(row("a", c.bytes, c.contribution, StorageReadState::complete)),
        c.note);
  }
}

TEST(StorageAreaTexts, AccessibleNameTranslatesOwnerButNeverTheName) {
  // The item's own name contains an owner phrase on purpose. In Spanish the owner part becomes
  // "Papelera del usuario" while the same words inside the name stay untouched, because a file
  // name must be read out as it is on disk.
  const auto r = row("User Trash notes", 10, 10, StorageReadState::partial);
  EXPECT_EQ(texts::rowAccessibleName(r, true), "User Trash notes, User Trash, Partial");
  EXPECT_EQ(texts::rowAccessibleName(r, false), "User Trash notes, Papelera del usuario, Parcial");
}

TEST(StorageAreaTexts, PartialFlagAndStatusFollowTheReport) {
  struct Case {
    const char* what;
    bool cancelled;
    bool limited;
    std::int64_t omissions;
    StorageReadState location;
    bool partial;
    const char* status;
  };
  // A missing location leaves the report whole, and so does a cancelled location when the report's
  // own cancelled flag is off. Unavailable, partial and unread locations each make it partial with
  // both flags off and no omissions. The cancelled flag also chooses the status wording ahead of
  // the general "Partial coverage".
  const Case cases[] = {
      {"complete", false, false, 0, StorageReadState::complete, false,
       "Reading finished within scope"},
      {"missing folder", false, false, 0, StorageReadState::missing, false,
       "Reading finished within scope"},
      {"cancelled location only", false, false, 0, StorageReadState::cancelled, false,
       "Reading finished within scope"},
      {"cancelled", true, false, 0, StorageReadState::cancelled, true, "Cancelled · partial"},
      {"limited", false, true, 0, StorageReadState::complete, true, "Partial coverage"},
      {"omissions", false, false, 1, StorageReadState::complete, true, "Partial coverage"},
      {"unavailable", false, false, 0, StorageReadState::unavailable, true, "Partial coverage"},
      {"partial", false, false, 0, StorageReadState::partial, true, "Partial coverage"},
      {"not read", false, false, 0, StorageReadState::notRead, true, "Partial coverage"},
  };
  for (const auto& c : cases) {
    // The single row is complete in each case, so a ≈ before the total can only come from the
    // report as a whole. With one omission, for example, the total is "≈ " followed by the text
    // for 2000 bytes.
    auto report = trashReport({row("a", 2000, 2000, StorageReadState::complete)}, c.location);
    report.cancelled = c.cancelled;
    report.limited = c.limited;
    report.omissions = c.omissions;
    EXPECT_EQ(texts::isPartial(report), c.partial) << c.what;
    EXPECT_EQ(texts::statusText(report, true), c.status) << c.what;
    const std::string total = texts::observedSizeText(report, true, sizes());
    EXPECT_EQ(total, (c.partial ? "≈ " : "") + sizes().fileBytes(2000)) << c.what;
  }
  // The same three statuses in Spanish, from reports without rows: the wording depends on flags
  // and locations, not on having found anything.
  auto cancelled = trashReport({}, StorageReadState::cancelled);
  cancelled.cancelled = true;
  EXPECT_EQ(texts::statusText(cancelled, false), "Cancelado · parcial");
  EXPECT_EQ(texts::statusText(trashReport({}, StorageReadState::partial), false),
            "Cobertura parcial");
  EXPECT_EQ(texts::statusText(trashReport({}, StorageReadState::complete), false),
            "Lectura terminada dentro del alcance");
}

TEST(StorageAreaTexts, TotalCountsSharedBytesOnceAndSaysWhenNothingWasMeasured) {
  // Two rows share 600 bytes: the total is the sum of contributions.
  const auto report = trashReport({row("a", 1000, 1000, StorageReadState::complete),
                                   row("b", 800, 200, StorageReadState::complete)},
                                  StorageReadState::complete);
  // The contributions give 1000 + 200 = 1200, where adding the plain sizes would give 1800 and
  // count the shared 600 bytes twice.
  EXPECT_EQ(texts::observedSizeText(report, true, sizes()), sizes().fileBytes(1200));
  EXPECT_EQ(texts::observedItemsText(report, true), "2 observed items");
  EXPECT_EQ(texts::observedItemsText(report, false), "2 elementos observados");

  // One row exists but has no size, so there is no sum to show. The text says so without a number
  // or a ≈, although an unavailable location makes the report partial.
  const auto nothing =
      trashReport({row("x", std::nullopt, std::nullopt, StorageReadState::unavailable)},
                  StorageReadState::unavailable);
  EXPECT_EQ(texts::observedSizeText(nothing, true, sizes()), "No measurable data");
  EXPECT_EQ(texts::observedSizeText(nothing, false, sizes()), "Sin datos medibles");
}

TEST(StorageAreaTexts, CoverageLinesAndCountersWithoutGrouping) {
  auto report = trashReport({}, StorageReadState::missing);
  // Values above 999 are chosen so that a thousands separator would show up: 80000 must not become
  // "80,000" or "80.000".
  report.entries = 80000;
  report.omissions = 1234;
  report.exclusions = 0;
  EXPECT_EQ(texts::locationLine(report.locations[0], true),
            "User Trash · Not present at this location");
  EXPECT_EQ(texts::locationLine(report.locations[0], false),
            "Papelera del usuario · No presente en esta ubicación");
  EXPECT_EQ(texts::countersText(report, true),
            "Entries reviewed: 80000 · Omissions: 1234 · Exclusions: 0");
  EXPECT_EQ(texts::countersText(report, false),
            "Entradas revisadas: 80000 · Omisiones: 1234 · Exclusiones: 0");
}

TEST(StorageAreaTexts, ReadingTimeUsesMediumDateAndShortTimeOfTheLanguage) {
  // 2026-03-05 14:07:09 UTC.
  const std::chrono::system_clock::time_point moment{std::chrono::seconds(1772719629)};
  const std::string english = texts::readingTimeText(moment, true, "UTC");
  const std::string spanish = texts::readingTimeText(moment, false, "UTC");
  EXPECT_NE(texts::readingDate(moment, false, "Asia/Tokyo").find("23:07"), std::string::npos);
  // rfind with position 0 can match only at the start, so this is a prefix check. The time is
  // searched for by its digits alone, 2:07 on the 12-hour clock and 14:07 on the 24-hour one,
  // which leaves the separators around it free. The absent ":09" shows that seconds are left out.
  EXPECT_EQ(english.rfind("Manual reading · Mar 5, 2026", 0), 0u) << english;
  EXPECT_NE(english.find("2:07"), std::string::npos) << english;
  EXPECT_EQ(english.find(":09"), std::string::npos) << english;
  EXPECT_EQ(spanish.rfind("Consulta manual · 5 mar 2026", 0), 0u) << spanish;
  EXPECT_NE(spanish.find("14:07"), std::string::npos) << spanish;
  EXPECT_EQ(spanish.find(":09"), std::string::npos) << spanish;
}

}  // namespace
}  // namespace quarvel
