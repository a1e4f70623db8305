/*
 * Builds the batch review sheet from made-up plans and blocks and checks its texts, its optional
 * parts and its two buttons. The sheet helper wires the confirm and cancel callbacks to counters
 * in a Calls that the test owns, so a press shows up as a number. Labels with an object name are
 * read one at a time; the others are looked for in the list of all label texts. The busy test
 * presses the same sheet twice, first blocked and then idle.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "CleanupFixtures.h"
#include "Support/HangDeadline.h"
#include "UI/CacheCleanup/CacheCleanupBatchReviewView.h"
#include "UI/Pages/DisclosureGroup.h"

namespace quarvel {
namespace {

using testing::cacheBatch;
using testing::cacheBlock;
using testing::cachePlan;
using testing::englishSizes;

// The view's callbacks hold a reference to this, so a test declares it before the view and it is
// destroyed after it.
struct Calls {
  int confirm = 0;
  int cancel = 0;
};

std::unique_ptr<CacheCleanupBatchReviewView> sheet(bool english, CacheCleanupBatchPlan batch,
                                                   bool busy, Calls& calls) {
  auto view = std::make_unique<CacheCleanupBatchReviewView>(
      english, std::move(batch), busy, [&calls] { ++calls.confirm; }, [&calls] { ++calls.cancel; },
      englishSizes());
  view->resize(800, 700);
  return view;
}

// Gives an empty string when no label has that name, so a missing label fails the text comparison
// instead of crashing the test.
QString text(const QWidget& parent, const QString& name) {
  auto* label = parent.findChild<QLabel*>(name);
  return label == nullptr ? QString() : label->text();
}

QStringList allTexts(const QWidget& parent) {
  QStringList found;
  for (auto* label : parent.findChildren<QLabel*>()) found << label->text();
  return found;
}

TEST(CacheCleanupBatchReviewView, ShowsReadyPlansBlocksAndTheCoverageOnlyFromOne) {
  // Only the second plan carries the varying reference count. With 0 neither the note nor the
  // group exists; 1 in a single plan is enough to bring up both, and the group starts closed.
  struct Case {
    int references;
    bool coverage;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{3, true}}) {
    Calls calls;
    auto view =
        sheet(true,
              cacheBatch({cachePlan("/h/.cache/pip/http", CacheProvider::pip,
                                    {{"a1", 1500}, {"b2", 20}}, "User caches", 0),
                          cachePlan("/h/.cache/pip/wheels", CacheProvider::pip, {{"w", 7}},
                                    "User caches", c.references)},
                         {cacheBlock("/h/.cache/pip/selfcheck", CacheCleanupError::changed)}),
              false, calls);
    EXPECT_EQ(text(*view, "title"), "Review selection");
    // The two plans count as ready and the one block as blocked, whatever the reference count.
    EXPECT_EQ(text(*view, "count"), QString::fromUtf8("2 caches ready · 1 blocked"));
    EXPECT_EQ(view->findChild<QLabel*>("coverageNote") != nullptr, c.coverage) << c.references;
    EXPECT_EQ(view->coverageGroup() != nullptr, c.coverage) << c.references;
    if (view->coverageGroup() != nullptr) {
      EXPECT_FALSE(view->coverageGroup()->isOpen());
    }

    const QStringList texts = allTexts(*view);
    // A plan's title joins its owner and the last part of its path: "User caches" and
    // "/h/.cache/pip/http" give this text.
    EXPECT_TRUE(texts.contains(QString::fromUtf8("User caches · http")));
    EXPECT_TRUE(texts.contains("/h/.cache/pip/http/a1"));
    // The expected size comes from the same kind of Localizer the sheet was given, so the test
    // does not fix how 1500 bytes are written.
    EXPECT_TRUE(texts.contains(QString::fromStdString(englishSizes().fileBytes(1500))));
    EXPECT_TRUE(texts.contains("/h/.cache/pip/selfcheck"));
    EXPECT_TRUE(texts.contains("Identity or contents could not be verified; analyze again."));
    EXPECT_TRUE(texts.contains(
        "Trash only: no emptying or backup, and space is not freed yet. Keep apps closed. "
        "Restore by dragging to the paths shown without overwriting; Restore in the file "
        "manager, or trash-restore, puts each item back at the original path shown."));
    ASSERT_NE(view->moveButton(), nullptr);
    EXPECT_EQ(view->moveButton()->text(), "Move 2 ready caches to Trash");
    EXPECT_EQ(view->findChild<QLabel*>("nothingMoved"), nullptr);
  }
}

TEST(CacheCleanupBatchReviewView, SpanishBatchWithoutPlans) {
  Calls calls;
  CacheCleanupBlock busy = cacheBlock("/h/x", CacheCleanupError::inUse, "Brave");
  // cacheBlock leaves the holders empty, so they are set here; the single entry becomes "brave
  // (PID 31)" in the holders line.
  busy.holders = {{"brave", 31}};
  auto view = sheet(
      false,
      cacheBatch({}, {cacheBlock("/h/.cache/pip", CacheCleanupError::nothingToClean, "User caches"),
                      busy}),
      false, calls);
  EXPECT_EQ(text(*view, "title"), QString::fromUtf8("No hay elementos aptos para limpiar"));
  EXPECT_EQ(text(*view, "count"), QString::fromUtf8("0 cachés listas · 2 bloqueadas"));
  // Without a ready plan the move button is not created at all, rather than shown disabled.
  EXPECT_EQ(view->moveButton(), nullptr);
  EXPECT_EQ(text(*view, "nothingMoved"), QString::fromUtf8("No se movió nada"));
  const QStringList texts = allTexts(*view);
  // The known owner "User caches" is translated in the title, while the app name "Brave" below
  // stays as it is.
  EXPECT_TRUE(texts.contains(QString::fromUtf8("Cachés del usuario · pip")));
  EXPECT_TRUE(texts.contains(QString::fromUtf8("Brave · x")));
  EXPECT_EQ(text(*view, "holders"), QString::fromUtf8("En uso por: brave (PID 31)."));
  EXPECT_TRUE(texts.contains(QString::fromUtf8(
      "Solo Papelera: sin vaciado ni respaldo y sin liberar espacio todavía. Mantén cerradas "
      "las apps. Para recuperar, arrastra a las rutas indicadas sin sobrescribir; «Restaurar» en "
      "el gestor de archivos, o trash-restore, devuelve cada elemento a la ruta original "
      "indicada.")));
  EXPECT_EQ(view->backButton()->text(), "Volver a los resultados");
  view->backButton()->click();
  EXPECT_EQ(calls.cancel, 1) << "back stays available without plans";
}

TEST(CacheCleanupBatchReviewView, BothButtonsAndEscapeAreDeadWhileBusy) {
  Calls calls;
  auto view =
      sheet(true, cacheBatch({cachePlan("/p/http", CacheProvider::pip, {{"a", 1}})}), true, calls);
  view->show();
  // A window shortcut fires only in the active window, so without this step Escape would do
  // nothing and the zero counts below would prove nothing about the busy state.
  QApplication::setActiveWindow(view.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));

  EXPECT_FALSE(view->backButton()->isEnabled());
  EXPECT_FALSE(view->moveButton()->isEnabled());
  view->backButton()->click();
  view->moveButton()->click();
  QTest::keyClick(view.get(), Qt::Key_Escape);
  // A shortcut presses its button with a short animation.
  QTest::qWait(300);
  EXPECT_EQ(calls.cancel, 0);
  EXPECT_EQ(calls.confirm, 0);

  // The same sheet goes idle without being rebuilt, so the buttons and the Escape shortcut must
  // come back to life on the existing widgets.
  view->setBusy(false);
  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return calls.cancel == 1; }, quarvel::testing::hangMilliseconds))
      << "Escape goes back once the host is idle";
  // Going back only raised a counter, so the sheet is still there and its move button can be
  // pressed too.
  view->moveButton()->click();
  EXPECT_EQ(calls.confirm, 1);
}

}  // namespace
}  // namespace quarvel
