/*
 * Checks the two panels of a clean-up screen: the findings, which offer caches to move or explain
 * why none can be, and the outcome, which counts what moved and lists where to recover it. Both
 * are built directly from fixture records, with no model and no disk. The findings panel reports
 * clicks through signals and is told the selection through setSelection, so the tests play the
 * part of its host. Expected texts are spelled out in English or Spanish, while sizes go through
 * the same Localizer the panel gets.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <set>
#include <string>
#include <vector>

#include "CleanupFixtures.h"
#include "Support/ShownTexts.h"
#include "UI/CacheCleanup/CleanupFindingsView.h"
#include "UI/CacheCleanup/CleanupOutcomeView.h"
#include "UI/Pages/DisclosureGroup.h"

namespace quarvel {
namespace {

using testing::cacheBatch;
using testing::cacheBlock;
using testing::cachePlan;
using testing::cacheResult;
using testing::englishSizes;
using testing::mavenMarkers;

using testing::visibleTexts;

// A missing label reads as an empty string, so a comparison with the expected text fails without a
// crash.
QString textOf(const QWidget& parent, const QString& name) {
  auto* label = parent.findChild<QLabel*>(name);
  return label == nullptr ? QString() : label->text();
}

TEST(CleanupFindingsView, OffersEveryPlanAndTheMarkerLineAndFollowsTheSelection) {
  const Localizer sizes = englishSizes();
  const CacheCleanupBatchPlan review =
      cacheBatch({cachePlan("/h/.cache/pip/wheels", CacheProvider::pip, {{"a", 600'000}}),
                  cachePlan("/h/.cache/pip/http", CacheProvider::pip, {{"b", 300'000}})},
                 {cacheBlock("/h/.cache/pip/selfcheck", CacheCleanupError::inUse)});
  const auto markers = mavenMarkers(3, 100'000);
  CleanupFindingsView view(true, CleaningCategory::java, sizes, &review, markers, 0, false);

  // The heading adds the plans and the markers: 600,000 + 300,000 + 3 × 100,000 = 1,200,000 bytes.
  // The blocked cache adds nothing.
  EXPECT_EQ(textOf(view, "heading"),
            QString::fromStdString("You can clean " + sizes.fileBytes(1'200'000)));
  std::vector<QString> lines;
  for (auto* box : view.findChildren<QCheckBox*>()) lines.push_back(box->text());
  // Plans keep the order of the batch, here wheels before http, and all the markers share one last
  // line that carries their number.
  EXPECT_EQ(lines, (std::vector<QString>{"Downloaded Python packages", "Temporary Python downloads",
                                         "Incomplete Java downloads (3)"}));
  // One blocked cache does not make the analysis incomplete; with no unverified items and the
  // incomplete flag off, there is no caption.
  EXPECT_TRUE(view.findChildren<QLabel*>("incompleteCaption").isEmpty());

  QSignalSpy toggled(&view, &CleanupFindingsView::toggled);
  QSignalSpy move(&view, &CleanupFindingsView::moveRequested);
  // The second argument tells whether a move is running. It is false here, so the button is
  // disabled only because the selection is empty.
  view.setSelection({}, false);
  EXPECT_FALSE(view.moveButton()->isEnabled()) << "nothing chosen";
  // The marker line has the fixed id "maven-markers", while plans use their path. An id that
  // matches no line is ignored.
  view.setSelection({"maven-markers", "/nowhere"}, false);
  EXPECT_TRUE(view.checkbox("maven-markers")->isChecked());
  EXPECT_FALSE(view.checkbox("/h/.cache/pip/http")->isChecked());
  EXPECT_TRUE(view.moveButton()->isEnabled()) << "the marker line alone is a choice";

  view.checkbox("/h/.cache/pip/http")->click();
  // The count is 1 after two setSelection calls and one click: changes made by the host are not
  // sent back as toggles, which would otherwise loop between host and panel.
  ASSERT_EQ(toggled.count(), 1);
  EXPECT_EQ(toggled.at(0).at(0).toString(), "/h/.cache/pip/http");
  // The http box was unticked by the last selection, so the click reports it as ticked.
  EXPECT_TRUE(toggled.at(0).at(1).toBool());
  view.moveButton()->click();
  EXPECT_EQ(move.count(), 1);

  // Both ids are chosen, so it is the running move alone that disables the boxes and the button.
  view.setSelection({"/h/.cache/pip/http", "maven-markers"}, true);
  for (auto* box : view.findChildren<QCheckBox*>()) EXPECT_FALSE(box->isEnabled());
  EXPECT_FALSE(view.moveButton()->isEnabled()) << "disabled while moving";
}

TEST(CleanupFindingsView, MarkersWithoutPlansAndTheIncompleteCaptionInSpanish) {
  const Localizer sizes = englishSizes();
  const CacheCleanupBatchPlan review =
      cacheBatch({}, {cacheBlock("/h/.gradle/caches/x", CacheCleanupError::inUse)});
  const auto markers = mavenMarkers(2, 250);
  CleanupFindingsView view(false, CleaningCategory::java, sizes, &review, markers, 4, true);

  // Only the markers can be moved: 2 × 250 = 500 bytes. The blocked Gradle cache and the 4
  // unverified items stay out of the sum.
  EXPECT_EQ(textOf(view, "heading"),
            QString::fromStdString("Puedes limpiar " + sizes.fileBytes(500)));
  ASSERT_EQ(view.findChildren<QCheckBox*>().size(), 1);
  EXPECT_EQ(view.checkbox("maven-markers")->text(),
            QString::fromUtf8("Descargas Java incompletas (2)"));
  EXPECT_EQ(view.moveButton()->text(), QString::fromUtf8("Enviar a Papelera…"));
  // The incomplete flag adds a caption here instead of replacing the offer, because there is still
  // something to move. With nothing to move, the next test shows a message in its place.
  EXPECT_EQ(textOf(view, "incompleteCaption"),
            QString::fromUtf8("Solo se ofrecen los elementos comprobados. Parte del análisis "
                              "quedó pendiente."));
}

TEST(CleanupFindingsView, OneMessageWhenNothingCanMove) {
  const Localizer sizes = englishSizes();
  // The in-use block comes second on purpose: its reason must be shown although a cache with
  // nothing to clean stands before it.
  const CacheCleanupBatchPlan blocked =
      cacheBatch({}, {cacheBlock("/a", CacheCleanupError::nothingToClean),
                      cacheBlock("/b", CacheCleanupError::inUse)});
  const CacheCleanupBatchPlan empty =
      cacheBatch({}, {cacheBlock("/a", CacheCleanupError::nothingToClean)});
  struct Case {
    const CacheCleanupBatchPlan* review;
    CleaningCategory category;
    // These two fields stand in the opposite order to the constructor's last two arguments, so
    // mind the swap when adding cases.
    bool incomplete;
    int unverified;
    const char* expected;
  };
  // The first two cases differ only in category, which picks the programs to quit. The third shows
  // that an incomplete check hides the in-use reason. The last two have no cache in use and differ
  // in whether an item could not be verified.
  const std::vector<Case> cases = {
      {&blocked, CleaningCategory::browsers, false, 0,
       "Quit Chrome and Brave, then analyze again."},
      {&blocked, CleaningCategory::temporary, false, 0,
       "Quit Python and tools using it, then analyze again."},
      {&blocked, CleaningCategory::browsers, true, 0,
       "The check could not be completed. Nothing has been deleted."},
      {&empty, CleaningCategory::java, false, 1,
       "Some items could not be checked. They were kept; see Details."},
      {&empty, CleaningCategory::temporary, false, 0, "No supported caches to clean right now."},
  };
  for (const Case& c : cases) {
    CleanupFindingsView view(true, c.category, sizes, c.review, {}, c.unverified, c.incomplete);
    // Comparing with a list of one also proves that no second message is visible.
    EXPECT_EQ(visibleTexts(view), QStringList{QString::fromUtf8(c.expected)});
    // The button is absent, not merely disabled, when there is nothing to offer.
    EXPECT_EQ(view.moveButton(), nullptr);
    EXPECT_TRUE(view.findChildren<QCheckBox*>().isEmpty());
  }
}

// Below the in-use reason, the processes the check found, as plain text
// (a process's name is outside text), in both languages.
TEST(CleanupFindingsView, AnInUseReasonNamesTheProcessesFound) {
  const Localizer sizes = englishSizes();
  CacheCleanupBlock busy = cacheBlock("/h/.cache/pip/http", CacheCleanupError::inUse);
  // The second name carries markup: if the label took it as rich text, the tags would vanish from
  // the screen and the name would turn bold.
  busy.holders = {{"python3.11", 4242}, {"<b>pylsp</b>", 977}};
  const CacheCleanupBatchPlan blocked = cacheBatch({}, {busy});
  const struct {
    bool english;
    const char* reason;
    const char* holders;
  } cases[] = {
      {true, "Quit Python and tools using it, then analyze again.",
       "In use by: python3.11 (PID 4242), <b>pylsp</b> (PID 977)."},
      {false, "Cierra Python y las herramientas que lo usan, y vuelve a analizar.",
       "En uso por: python3.11 (PID 4242), <b>pylsp</b> (PID 977)."},
  };
  for (const auto& c : cases) {
    CleanupFindingsView view(c.english, CleaningCategory::python, sizes, &blocked, {}, 0, false);
    // The whole list is compared, so the reason must come first, the holders right below it, and
    // nothing else may be visible.
    EXPECT_EQ(visibleTexts(view),
              (QStringList{QString::fromUtf8(c.reason), QString::fromUtf8(c.holders)}));
    auto* holders = view.findChild<QLabel*>("holders");
    ASSERT_NE(holders, nullptr);
    EXPECT_EQ(holders->textFormat(), Qt::PlainText);
  }
  // Maven markers the check found in use: the processes below the message.
  const CacheCleanupBatchPlan empty = cacheBatch({});
  // There is no block to carry the holders here, so they come in through the last argument. The
  // message itself comes from the 2 unverified items.
  CleanupFindingsView markers(false, CleaningCategory::java, sizes, &empty, {}, 2, false, nullptr,
                              {{"java", 31}});
  EXPECT_EQ(visibleTexts(markers),
            (QStringList{QString::fromUtf8("Algunos elementos no pudieron comprobarse. Se "
                                           "conservaron; revisa Detalles."),
                         QString::fromUtf8("En uso por: java (PID 31).")}));
  // A refusal that names no one shows the reason alone.
  const CacheCleanupBatchPlan unnamed =
      cacheBatch({}, {cacheBlock("/h/.cache/pip/http", CacheCleanupError::inUse)});
  CleanupFindingsView view(true, CleaningCategory::python, sizes, &unnamed, {}, 0, false);
  EXPECT_EQ(view.findChild<QLabel*>("holders"), nullptr);
}

// Five caches of two items make the total of 10. a, b and c moved, d failed, and the last three
// caches were not attempted, which leaves 3 in Trash, 1 not moved and 3 × 2 = 6 pending.
TEST(CleanupOutcomeView, CountsTheStoppedMoveAndListsEveryPathToRecover) {
  std::vector<CacheCleanupBatchResult> results;
  results.push_back(cacheResult("/p/one", {{"a"}, {"b"}}));
  results.push_back(cacheResult(
      "/p/two", {{"c"}, {"d", false, CacheCleanupError::inUse, "/p/two/.Quarvel-Trash-X"}}));
  for (const char* root : {"/p/three", "/p/four", "/p/five"}) {
    // The items default to moved, but attempted is false, so cacheResult reports them as not moved
    // and without a failure: they count as pending and not as failed.
    results.push_back(cacheResult(root, {{"e"}, {"f"}}, false));
  }

  for (const bool english : {true, false}) {
    CleanupOutcomeView view(english, CleaningCategory::browsers, results);
    auto* inTrash = view.findChild<QWidget*>("inTrash");
    ASSERT_NE(inTrash, nullptr);
    // The label's name "text" is a general one, so it is looked up inside the headline rather than
    // in the whole panel.
    EXPECT_EQ(inTrash->findChild<QLabel*>("text")->text(),
              english ? "In Trash: 3/10" : "En Papelera: 3/10");
    EXPECT_EQ(textOf(view, "notMoved"), english
                                            ? QString::fromUtf8("Not moved: 1 · Pending: 6")
                                            : QString::fromUtf8("Sin mover: 1 · Pendientes: 6"));
    // The text comes from the in-use failure of d, worded for the browsers category.
    EXPECT_EQ(textOf(view, "failure"),
              english ? QString::fromUtf8("Quit Chrome and Brave, then analyze again.")
                      : QString::fromUtf8("Cierra Chrome y Brave y vuelve a analizar."));
    EXPECT_FALSE(textOf(view, "warning").isEmpty());

    EXPECT_FALSE(view.recoveryGroup()->isOpen());
    QStringList paths;
    for (auto* line : view.findChildren<QLabel*>("recoveryPath")) {
      paths << line->text();
      // The user has to be able to copy a path in order to recover the item by hand.
      EXPECT_TRUE(line->textInteractionFlags() & Qt::TextSelectableByMouse);
      EXPECT_EQ(line->textFormat(), Qt::PlainText);
    }
    // d did not reach the Trash but carries a recovery path, so that path is listed in place of
    // "/p/two/d". Moved items are listed under their original paths.
    EXPECT_EQ(paths, (QStringList{"/p/one/a", "/p/one/b", "/p/two/c", "/p/two/.Quarvel-Trash-X"}));
    EXPECT_FALSE(paths.contains("/p/five/f")) << "an item never moved has nothing to recover";
  }
}

// The recovery caption says how Restore works here; a refused clean-up (0 of
// 2 moved) offers no path to recover.
TEST(CleanupOutcomeView, TheRecoveryGroupSaysWhereRestorePutsItemsBack) {
  // Neither item moved and neither has a recovery path; only the first carries the failure.
  const std::vector<CacheCleanupBatchResult> refused{
      cacheResult("/p/one", {{"a", false, CacheCleanupError::inUse}, {"b", false}})};
  for (const bool english : {true, false}) {
    CleanupOutcomeView view(english, CleaningCategory::python, refused);
    EXPECT_TRUE(view.findChildren<QLabel*>("recoveryPath").isEmpty());
    QStringList texts;
    // findChildren returns labels whether or not they are visible, so the caption is found without
    // opening the group.
    for (auto* label : view.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(
        english ? "Drag items from Trash to these original paths without overwriting. Do not "
                  "empty Trash if you want to recover them. Restore in the file manager, or "
                  "trash-restore, puts each item back at the original path shown."
                : "Arrastra desde Papelera a estas rutas originales, sin sobrescribir. No vacíes "
                  "Papelera si quieres recuperarlos. «Restaurar» en el gestor de archivos, o "
                  "trash-restore, devuelve cada elemento a la ruta original indicada.")))
        << texts.join(" | ").toStdString();
  }
}

// With 2 of 2 moved, the labels for the rest, the failure and the warning are not created at all,
// so a null lookup is the expected result.
TEST(CleanupOutcomeView, AMoveOfEverythingShowsOnlyTheCountAndTheRecoveryGroup) {
  CleanupOutcomeView view(true, CleaningCategory::temporary,
                          {cacheResult("/p/one", {{"a"}, {"b"}})});
  EXPECT_EQ(view.findChild<QWidget*>("inTrash")->findChild<QLabel*>("text")->text(),
            "In Trash: 2/2");
  EXPECT_EQ(view.findChild<QLabel*>("notMoved"), nullptr);
  EXPECT_EQ(view.findChild<QLabel*>("failure"), nullptr);
  EXPECT_EQ(view.findChild<QLabel*>("warning"), nullptr);
  EXPECT_EQ(view.recoveryGroup()->header()->text(), "Recover files");
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// The "In Trash" line keeps its text; only a move of every item keeps the
// Trash symbol and the usual colour. The Java screen's Maven batch reports
// through the same panel.
TEST(CleanupOutcomeView, TheHeadlineWarnsUnlessEveryItemMoved) {
  // The last two strings are compared with dynamic properties of the headline, which name its
  // state and its icon; the icon itself is not inspected.
  struct Case {
    const char* name;
    CleaningCategory category;
    bool firstMoved;
    bool secondMoved;
    const char* text;
    const char* outcome;
    const char* symbol;
  };
  // The two partial cases differ in which item moved, the first for pip and the second for Maven,
  // so the warning cannot depend on the position of the failed item.
  const std::vector<Case> cases{
      {"pip, all", CleaningCategory::python, true, true, "En Papelera: 2/2", "all", "trash"},
      {"pip, some", CleaningCategory::python, true, false, "En Papelera: 1/2", "some",
       "exclamationmark.triangle"},
      {"pip, none", CleaningCategory::python, false, false, "En Papelera: 0/2", "none",
       "exclamationmark.triangle"},
      {"maven, all", CleaningCategory::java, true, true, "En Papelera: 2/2", "all", "trash"},
      {"maven, some", CleaningCategory::java, false, true, "En Papelera: 1/2", "some",
       "exclamationmark.triangle"},
      {"maven, none", CleaningCategory::java, false, false, "En Papelera: 0/2", "none",
       "exclamationmark.triangle"},
  };
  // Colours are compared exactly, so this must stay equal to the panel's warning orange; a
  // slightly different shade there would fail the partial and empty cases.
  const QColor orange(255, 149, 0);
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const auto fate = [](const char* name, bool moved) {
      return testing::ItemFate{
          name, moved,
          moved ? std::nullopt : std::optional<CacheCleanupError>(CacheCleanupError::inUse),
          std::nullopt};
    };
    CleanupOutcomeView view(
        false, testCase.category,
        {cacheResult("/p/one", {fate("a", testCase.firstMoved), fate("b", testCase.secondMoved)})});
    auto* headline = view.findChild<QWidget*>("inTrash");
    ASSERT_NE(headline, nullptr);
    auto* text = headline->findChild<QLabel*>("text");
    EXPECT_EQ(text->text(), QString::fromUtf8(testCase.text));
    EXPECT_EQ(headline->property("outcome").toString(), QString::fromLatin1(testCase.outcome));
    EXPECT_EQ(headline->property("symbol").toString(), QString::fromLatin1(testCase.symbol));
    // Compares two truth values, so the orange must be present for "some" and "none" and absent
    // for "all".
    EXPECT_EQ(text->palette().color(QPalette::WindowText) == orange,
              std::string(testCase.outcome) != "all");
  }
}

}  // namespace
}  // namespace quarvel
