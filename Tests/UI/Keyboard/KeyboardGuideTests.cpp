/*
 * Checks how shortcut names convert to and from strings, and how the keyboard guide adapts to its
 * surroundings. In a plain window the guide has a set size, an Esc row and a close button; inside
 * a host with a presentation it fills the space, shows a back row in place of Esc and hides the
 * button. Rows are compared with literal English and Spanish wording, so a change to the catalog
 * text, the row order or the spelling of a key has to be made here too.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "QuarvelLocalization/Localizer.h"
#include "Support/HangDeadline.h"
#include "UI/Keyboard/AppKeyboardShortcut.h"
#include "UI/Keyboard/KeyboardGuideView.h"
#include "UI/Shell/ModuleNavigation.h"
#include "UI/Shell/ModulePresentation.h"

namespace quarvel {
namespace {

using Line = KeyboardGuideView::Line;

// Locale list and region are fixed, so the language asked for is the only thing that differs
// between tests.
Localizer localizer(AppLanguage language) {
  return Localizer(language, {"en_US"}, "US");
}

// The guide inside a host that hands it a presentation, as on the main
// window's information pages.
struct HostedGuide {
  // Declared before host, because the presentation installed there refers to it and the host must
  // be destroyed first.
  ModuleNavigation navigation;
  QWidget host;
  KeyboardGuideView* guide;

  explicit HostedGuide(AppLanguage language) {
    // Comes before the guide joins the host, so the guide can find it and know that it is hosted.
    ModulePresentation::install(host, ModulePresentation::informationPage(navigation));
    auto* column = new QVBoxLayout(&host);
    guide = new KeyboardGuideView(localizer(language));
    // The guide was created without a parent; adding it to the layout makes host its owner.
    column->addWidget(guide);
    host.resize(900, 700);
    host.show();
  }
};

TEST(AppKeyboardShortcutTest, AcceptsExactlyTheFiveRawValues) {
  for (AppKeyboardShortcut shortcut : allAppKeyboardShortcuts) {
    EXPECT_EQ(appKeyboardShortcutFromString(toString(shortcut)), shortcut);
    // The string form is also the end of the catalog key, so renaming one means renaming the
    // catalog entry with it.
    EXPECT_EQ(catalogKey(shortcut), "keyboard." + std::string(toString(shortcut)));
  }
  // Matching is exact: a different case, a hyphen, a trailing space or an empty string gives no
  // shortcut instead of the nearest one.
  for (const char* raw : {"Guide", "save-reading", "savereading", "SaveReading", "", "history "}) {
    EXPECT_FALSE(appKeyboardShortcutFromString(raw).has_value()) << raw;
  }
}

TEST(KeyboardGuideViewTest, StandaloneListsTheEscapeRowAndClosesWithEscape) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* guide = new KeyboardGuideView(localizer(AppLanguage::english));
  column->addWidget(guide);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  EXPECT_FALSE(guide->hosted());
  EXPECT_EQ(guide->size(), QSize(640, 560));
  EXPECT_EQ(guide->titleLabel()->text(), "Keyboard shortcuts");
  const QList<Line> expected = {
      {"",
       "Use Tab and Shift-Tab to move through buttons, checkboxes and pickers with keyboard "
       "navigation enabled in the system. Space activates the focused control. Use arrow keys in a "
       "picker."},
      {"Ctrl+1\u20134", "Change section without running a scan."},
      {"Ctrl+O", "Choose a folder, in Files only. Choosing it does not start a scan."},
      {"Ctrl+R", "Run the active section diagnostic when available."},
      {"Esc", "Cancel a files/processes task or close the active panel, when available."},
      {"Ctrl+/", "Open this guide from the main window."},
      {"Ctrl+Shift+H", "Open Local history without starting a diagnostic."},
      {"Ctrl+E", "Prepare the current reading report preview. Does not save a file."},
      {"Ctrl+Shift+S",
       "Save the current reading only when history is enabled and it has not already been "
       "saved."},
      {"Ctrl+Shift+K", "Clear comparison selection inside history. Does not delete readings."},
      {"Ctrl+S", "Choose a TXT destination, from the report preview only."},
      {"",
       "In history, select two readings using Tab and Space. After the second, content scrolls "
       "to the comparison. Clear selection lets you choose another pair. Deleting or disabling "
       "history always requires confirmation."},
      {"",
       "With the screen reader, use its navigation and activation commands. States and limits are "
       "also "
       "shown as text."},
  };
  EXPECT_EQ(guide->lines(), expected);

  // The spelled-out key names fit their column.
  for (QLabel* keys : guide->findChildren<QLabel*>()) {
    // Picks out the key column: descriptions wrap, key labels do not. A label narrower than its
    // measured text would be cut off.
    if (!keys->wordWrap() && keys->text().startsWith("Ctrl+")) {
      EXPECT_GE(keys->width(), keys->fontMetrics().horizontalAdvance(keys->text()))
          << keys->text().toStdString();
    }
  }

  QPushButton* close = guide->closeButton();
  ASSERT_TRUE(close->isVisible());
  EXPECT_EQ(close->text(), "Close guide");
  // The key press below goes to the window and not to the guide, and the shortcut works only while
  // that window is active.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_Escape);
  // Closing a standalone guide has to close the window around it, not just hide the guide.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !window.isVisible(); }, quarvel::testing::hangMilliseconds));
}

TEST(KeyboardGuideViewTest, HostedShowsTheBackKeyInsteadOfEscapeAndNoCloseButton) {
  // backLine holds keys and text joined by a middle dot, because the back row is shown as one
  // plain line with empty keys.
  struct Case {
    AppLanguage language;
    QString backLine;
  };
  const Case cases[] = {
      {AppLanguage::english,
       "Ctrl+[ \u00B7 Return to the previous view. Esc cancels alerts and pickers when "
       "available."},
      {AppLanguage::spanish,
       "Ctrl+[ \u00B7 Volver a la vista anterior. Esc cancela alertas y selectores cuando "
       "est\u00E9 "
       "disponible."},
  };
  for (const Case& test : cases) {
    HostedGuide hosted(test.language);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hosted.host));
    KeyboardGuideView& guide = *hosted.guide;
    EXPECT_TRUE(guide.hosted());
    EXPECT_FALSE(guide.closeButton()->isVisible());
    // It fills what the host gives it.
    EXPECT_GT(guide.width(), 640);
    EXPECT_GT(guide.height(), 560);
    const QList<Line> lines = guide.lines();
    // As many rows as in the standalone guide: the back row takes the place of the Esc row at
    // index 4, so the rows after it keep their positions. The test stops here on a mismatch,
    // before indexing.
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[4], (Line{"", test.backLine}));
    for (const Line& line : lines) EXPECT_NE(line.keys, "Esc");
  }
}

TEST(KeyboardGuideViewTest, SpanishRowsReadTheSpanishCatalogWithTheKeysAsValue) {
  HostedGuide hosted(AppLanguage::spanish);
  KeyboardGuideView& guide = *hosted.guide;
  EXPECT_EQ(guide.titleLabel()->text(), "Atajos de teclado");
  const QList<Line> lines = guide.lines();
  ASSERT_EQ(lines.size(), 13);
  EXPECT_EQ(lines[6],
            (Line{"Ctrl+Shift+H", "Abrir Historial local, sin iniciar un diagn\u00F3stico."}));

  QWidget* historyRow = nullptr;
  for (QWidget* row : guide.findChildren<QWidget*>()) {
    // The row widget carries the description as its accessible name. Labels are passed over, since
    // a label may answer to the same text.
    if (row->accessibleName() == lines[6].text && !qobject_cast<QLabel*>(row)) historyRow = row;
  }
  ASSERT_NE(historyRow, nullptr);
  // A screen reader gets the action as the name and the keys as the description, with the prefix
  // translated as well.
  EXPECT_EQ(historyRow->accessibleDescription(), "Atajo: Ctrl+Shift+H");
}

}  // namespace
}  // namespace quarvel
