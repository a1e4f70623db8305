/*
 * Checks the block where the user picks the scan mode and, in the guided mode, a location. The
 * text tests call the title, note and symbol functions directly in English and Spanish. The view
 * tests hand a state to display(), then read the widgets back through shown(), or click them and
 * watch the signals. The view only asks: a click emits a signal, and the next display() decides
 * what is chosen. Several tests depend on which widgets survive a display(), so pending deletions
 * are delivered before they look.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include <string>
#include <vector>

#include "Support/TestLocalizers.h"
#include "UI/Diagnostics/ScanModeSelectionView.h"
#include "UI/Diagnostics/ScanModeTexts.h"

namespace quarvel {
namespace {

using test_localizers::english;
using test_localizers::spanish;

TEST(ScanModeTextsTest, TitlesFollowTheLanguageAndManualStaysManual) {
  struct Case {
    const Localizer* localizer;
    FolderScanMode mode;
    const char* title;
  };
  // "Manual" is the same word in both languages, while the guided mode has a title of its own in
  // each.
  const std::vector<Case> modes{
      {&english, FolderScanMode::manual, "Manual"},
      {&spanish, FolderScanMode::manual, "Manual"},
      {&english, FolderScanMode::assisted, "Guided"},
      {&spanish, FolderScanMode::assisted, "Asistido"},
  };
  for (const auto& testCase : modes) {
    EXPECT_EQ(scanModeTitle(*testCase.localizer, testCase.mode), testCase.title);
  }

  struct LocationCase {
    AssistedFolderLocation location;
    const char* english;
    const char* spanish;
    const char* noteStart;
  };
  const std::vector<LocationCase> locations{
      {AssistedFolderLocation::home, "Home folder", "Carpeta personal",
       "Explore visible personal folders."},
      {AssistedFolderLocation::downloads, "Downloads", "Descargas",
       "Review downloads you may want"},
      {AssistedFolderLocation::temporary, "Your temporary files", "Tus archivos temporales",
       "Only the temporary directory"},
  };
  for (const auto& testCase : locations) {
    EXPECT_EQ(assistedLocationTitle(english, testCase.location), testCase.english);
    EXPECT_EQ(assistedLocationTitle(spanish, testCase.location), testCase.spanish);
    // Only the start of the note is fixed, so the rest of its wording may change without touching
    // this test.
    EXPECT_TRUE(assistedLocationNote(english, testCase.location).starts_with(testCase.noteStart));
    // A Spanish note that was left as the English text would fail here.
    EXPECT_NE(assistedLocationNote(spanish, testCase.location),
              assistedLocationNote(english, testCase.location));
  }
}

TEST(ScanModeTextsTest, OnlyTheChosenCardCarriesTheCheckmark) {
  // Nothing chosen yet, so even the card asked about keeps the plain folder.
  EXPECT_EQ(assistedCardSymbol(AssistedFolderLocation::home, std::nullopt), "folder");
  EXPECT_EQ(assistedCardSymbol(AssistedFolderLocation::home, AssistedFolderLocation::home),
            "checkmark.circle.fill");
  EXPECT_EQ(assistedCardSymbol(AssistedFolderLocation::downloads, AssistedFolderLocation::home),
            "folder");
}

// A copy of what the view's widgets say at one moment. It holds strings and flags, not pointers,
// so it stays usable after the next display().
struct Shown {
  std::vector<std::string> cards;    // titles, in order
  std::vector<std::string> symbols;  // of each card
  bool manualHint = false;
  bool failure = false;
};

// Some tests call this and ignore the result, just to have the widgets of an earlier display()
// deleted before they search the view.
Shown shown(const ScanModeSelectionView& view) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Shown result;
  for (auto* button : view.findChildren<QPushButton*>(QStringLiteral("chooseLocation"))) {
    result.cards.push_back(button->text().toStdString());
    result.symbols.push_back(button->property("symbol").toString().toStdString());
  }
  // The hint counts as shown when its widget exists, since each mode builds only its own content.
  // The failure line below is read the same way.
  result.manualHint = view.findChild<QLabel*>(QStringLiteral("manualHint")) != nullptr;
  result.failure = view.findChild<QLabel*>(QStringLiteral("assistedFailure")) != nullptr;
  return result;
}

TEST(ScanModeSelectionViewTest, EachModeShowsItsContentAndTheFailureLine) {
  ScanModeSelectionView view;
  // The default state means manual mode, as the checks below require.
  view.display(english, {});
  Shown manual = shown(view);
  EXPECT_TRUE(manual.manualHint);
  EXPECT_TRUE(manual.cards.empty());
  EXPECT_TRUE(view.findChild<QPushButton*>(QStringLiteral("scanMode-manual"))->isChecked());

  // The fields are the mode, the chosen location, the failure and the busy flag, in that order.
  view.display(english,
               {FolderScanMode::assisted, AssistedFolderLocation::downloads, false, false});
  Shown guided = shown(view);
  EXPECT_FALSE(guided.manualHint);
  EXPECT_EQ(guided.cards,
            (std::vector<std::string>{"Home folder", "Downloads", "Your temporary files"}));
  EXPECT_EQ(guided.symbols,
            (std::vector<std::string>{"folder", "checkmark.circle.fill", "folder"}));
  EXPECT_FALSE(guided.failure);
  EXPECT_TRUE(view.findChild<QPushButton*>(QStringLiteral("scanMode-assisted"))->isChecked());

  // A failed choice leaves no location chosen, so no card may carry the checkmark while the
  // failure line is up.
  view.display(spanish, {FolderScanMode::assisted, std::nullopt, true, false});
  Shown failed = shown(view);
  EXPECT_EQ(failed.symbols, (std::vector<std::string>{"folder", "folder", "folder"}));
  ASSERT_TRUE(failed.failure);
  EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("assistedFailure"))
                  ->text()
                  .startsWith(QStringLiteral("Ubicación no disponible o sin acceso.")));
}

TEST(ScanModeSelectionViewTest, ControlsAskTheModelAndAreOffWhileBusy) {
  ScanModeSelectionView view;
  QSignalSpy modes(&view, &ScanModeSelectionView::scanModeChosen);
  QSignalSpy locations(&view, &ScanModeSelectionView::assistedLocationChosen);
  view.display(english, {FolderScanMode::assisted, std::nullopt, false, false});
  shown(view);
  view.findChild<QPushButton*>(QStringLiteral("scanMode-manual"))->click();
  ASSERT_EQ(modes.count(), 1);
  // The spy stores arguments as QVariant: the first index picks the emission, the second the
  // argument within it.
  EXPECT_EQ(modes.at(0).at(0).value<FolderScanMode>(), FolderScanMode::manual);
  // Index 2 is the third card, after home and downloads, hence the temporary location expected
  // below.
  view.findChildren<QPushButton*>(QStringLiteral("chooseLocation")).at(2)->click();
  ASSERT_EQ(locations.count(), 1);
  EXPECT_EQ(locations.at(0).at(0).value<AssistedFolderLocation>(),
            AssistedFolderLocation::temporary);

  view.display(english, {FolderScanMode::assisted, AssistedFolderLocation::home, false, true});
  shown(view);
  // Goes over all the push buttons, so the two mode buttons must be off as well as the cards.
  for (auto* button : view.findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
  }
}

// A reading starting or ending only turns the block's buttons off or on, in
// the widgets already there; any other change draws the block anew.
TEST(ScanModeSelectionViewTest, TheBusyStateAloneTurnsTheSameButtonsOffAndOn) {
  ScanModeSelectionView view;
  const ScanModeSelectionState idle{FolderScanMode::assisted, AssistedFolderLocation::home, false,
                                    false};
  view.display(english, idle);
  shown(view);
  const QList<QPushButton*> buttons = view.findChildren<QPushButton*>();
  // Two mode buttons and three location cards. A fixed count also keeps the loops below from
  // running over an empty list.
  ASSERT_EQ(buttons.size(), 5);
  // A QPointer turns null when its object is deleted, which shows whether display() kept a button
  // or built another in its place.
  std::vector<QPointer<QPushButton>> kept(buttons.begin(), buttons.end());
  for (const bool busy : {true, false}) {
    ScanModeSelectionState state = idle;
    state.busy = busy;
    view.display(english, state);
    // Delivers deletions first; otherwise a replaced button still waiting for its own would pass
    // as kept.
    shown(view);
    for (const QPointer<QPushButton>& button : kept) {
      ASSERT_FALSE(button.isNull());
      EXPECT_EQ(button->isEnabled(), !busy) << button->text().toStdString();
    }
  }
  // A mode clicked that the model did not take shows the model's mode again.
  view.findChild<QPushButton*>(QStringLiteral("scanMode-manual"))->click();
  // This state equals the last one displayed. A view that returned early on equal states would
  // leave the manual button checked after the click.
  view.display(english, idle);
  EXPECT_TRUE(view.findChild<QPushButton*>(QStringLiteral("scanMode-assisted"))->isChecked());
  EXPECT_FALSE(kept.front().isNull());
  ScanModeSelectionState other = idle;
  // A change of location is more than a busy change, so the old buttons must be gone and the
  // checkmark moves to the second card.
  other.assistedLocation = AssistedFolderLocation::downloads;
  view.display(english, other);
  shown(view);
  EXPECT_TRUE(kept.front().isNull());
  EXPECT_EQ(shown(view).symbols,
            (std::vector<std::string>{"folder", "checkmark.circle.fill", "folder"}));
}

}  // namespace
}  // namespace quarvel
