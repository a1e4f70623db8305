// Every text the catalog and the views can show names what this desktop has:
// never a thing only the Mac has, and never a key glyph.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "QuarvelApplications/ApplicationKind.h"
#include "QuarvelApplications/ApplicationRemovalError.h"
#include "QuarvelBackup/BackupVolumeIssue.h"
#include "QuarvelDiagnostics/AssistedFolderLocation.h"
#include "QuarvelLocalization/Catalog.h"
#include "QuarvelLocalization/Localizer.h"
#include "QuarvelTrash/RecoveryReceipt.h"
#include "QuarvelTrash/TrashReviewFailure.h"
#include "UI/Applications/ApplicationsInventoryTexts.h"
#include "UI/Backup/BackupView.h"
#include "UI/Diagnostics/ScanModeTexts.h"
#include "UI/Pages/ScanSourcePicker.h"
#include "UI/Shell/CleaningCategory.h"
#include "UI/Shell/CleanupDestinationView.h"
#include "UI/Shell/KeyGlyphs.h"
#include "UI/TrashReview/TrashRecoveryView.h"

namespace quarvel {
namespace {

// The Mac's own things in either language, and the key glyphs of its
// keyboard. Words match whole and in any case ("Docker" is no "Dock"). The
// "temporary location" is where the Mac's Put Back may lead; Restore here
// puts an item back at its original path.
const QStringList macOnlyWords = {"Finder",
                                  "Dock",
                                  "Put Back",
                                  "Volver a colocar",
                                  "Sacar de la papelera",
                                  "macOS",
                                  "Mac",
                                  "Macs",
                                  "System Settings",
                                  "Ajustes del Sistema",
                                  "Activity Monitor",
                                  "Monitor de Actividad",
                                  "Keychain",
                                  "Llavero",
                                  "VoiceOver",
                                  "APFS",
                                  "HFS",
                                  "Spotlight",
                                  "LaunchServices",
                                  "Docker Desktop",
                                  "temporary location",
                                  "ubicación temporal"};
// These are single symbols and not words, so they sit in a list of their own: the word pattern
// asks for a word boundary at both ends, which a symbol inside brackets or before a space does not
// give.
const QStringList keyGlyphs = {QStringLiteral("\u2318"), QStringLiteral("\u21E7"),
                               QStringLiteral("\u2325"), QStringLiteral("\u2303")};

// The Mac-only words and glyphs the text holds.
QStringList macOnlyFound(const QString& text) {
  // The result keeps the order of the two lists, words first and glyphs after, and a term that
  // occurs twice in the text is added once. The first test compares this list exactly, so its
  // expected values depend on that order.
  QStringList found;
  for (const QString& word : macOnlyWords) {
    // Escaping makes the word match literally, and the boundary at each end is why "Mac" is not
    // found in "Macs" or "macOS", which therefore have entries of their own. The Unicode option
    // lets accented letters count as word characters; without it a boundary could fall in the
    // middle of a Spanish word.
    const QRegularExpression whole(
        QStringLiteral("\\b") + QRegularExpression::escape(word) + QStringLiteral("\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    if (whole.match(text).hasMatch()) found << word;
  }
  for (const QString& glyph : keyGlyphs) {
    // A plain search is needed here. In "(⌘R)" the glyph stands between a bracket and a letter, so
    // a pattern with boundaries on both sides would miss it.
    if (text.contains(glyph)) found << glyph;
  }
  return found;
}

// Only `text` is checked. `where` is carried along so that a failure can say which source and
// which language the text came from.
struct Shown {
  QString where;
  QString text;
};

// Collects what a widget tree can say, both on screen and to a screen reader. The strings are
// copied into `shown`, so the tree may be destroyed as soon as this returns.
void addWidgetTexts(const QString& where, const QWidget& root, std::vector<Shown>& shown) {
  // findChildren goes down through every level but leaves out the widget it starts from, so the
  // root is put in by hand.
  QList<const QWidget*> widgets{&root};
  for (const QWidget* child : root.findChildren<QWidget*>()) widgets << child;
  for (const QWidget* widget : widgets) {
    // Texts that are not set go in as empty strings. They pass the check, since nothing is found
    // in them, but they do count in the size of the list.
    shown.push_back({where, widget->toolTip()});
    shown.push_back({where, widget->accessibleName()});
    shown.push_back({where, widget->accessibleDescription()});
    // The cast gives null for any other class, so each widget adds only the texts its own class
    // has, on top of the three common ones.
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      shown.push_back({where, label->text()});
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      shown.push_back({where, button->text()});
    }
    if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
      // The choices of a combo box live in its model and not in child widgets, so the walk above
      // would not meet them. Each is read by index, including those not currently selected.
      for (int index = 0; index < box->count(); ++index) {
        shown.push_back({where, box->itemText(index)});
      }
    }
  }
}

// Everything the catalog holds, as shown, and the texts of the views' helpers
// and of the engines that reach the screen, in both languages.
std::vector<Shown> everyShownText() {
  std::vector<Shown> shown;
  for (const CatalogEntry& entry : Catalog::entries()) {
    // The string is built from a pointer and a length, so it does not depend on a terminating zero
    // after the key.
    const QString key = QString::fromUtf8(entry.key.data(), qsizetype(entry.key.size()));
    // The text passes through nativeKeyText before it is stored, so the check judges the result of
    // that call and not the raw catalog string.
    shown.push_back({key + " (es)", nativeKeyText(QString::fromUtf8(entry.es.data(),
                                                                    qsizetype(entry.es.size())))});
    shown.push_back({key + " (en)", nativeKeyText(QString::fromUtf8(entry.en.data(),
                                                                    qsizetype(entry.en.size())))});
  }
  // The order is tied to the lookup further down: index 0 must stay Spanish and index 1 English,
  // or the texts would be collected under the wrong language mark.
  const Localizer localizers[] = {Localizer(AppLanguage::spanish, {}, "ES"),
                                  Localizer(AppLanguage::english, {}, "US")};
  for (const bool english : {false, true}) {
    const QString language = english ? QStringLiteral(" (en)") : QStringLiteral(" (es)");
    for (const BackupVolumeIssue& issue :
         {BackupVolumeIssue::unsupportedFormat("exfat"), BackupVolumeIssue::ownershipDisabled(),
          BackupVolumeIssue::readOnly()}) {
      shown.push_back(
          {"BackupVolumeIssue" + language, QString::fromStdString(issue.message(english))});
    }
    // Each index is cast straight to a reason, which relies on the reasons being numbered from 0
    // without gaps up to `reasonCount`. A reason added within that count is then checked with no
    // change here.
    for (std::size_t reason = 0; reason < TrashReviewFailure::reasonCount; ++reason) {
      const TrashReviewFailure failure{TrashReviewFailure::Reason(reason), "Fotos", "a/b"};
      shown.push_back({"TrashReviewFailure" + language,
                       QString::fromStdString(failure.message(english, true))});
    }
    // These errors are listed by hand, as are the volume issues above and the removal failures
    // below. A new case joins the check only when it is added to its list, whereas the loops over
    // the `all...` collections grow by themselves.
    for (const BackupView::RunError& error :
         {BackupView::RunError(BackupDestinationUnavailable{}),
          BackupView::RunError(BackupOperationError(BackupCause(BackupError::volume))),
          BackupView::RunError(BackupOperationError(BackupCause(BackupError::space))),
          BackupView::RunError(BackupOperationError(BackupCause(BackupError::io)))}) {
      shown.push_back(
          {"BackupView::failureText" + language, BackupView::failureText(error, english)});
    }
    for (const ApplicationKind kind : allApplicationKinds) {
      shown.push_back({"kindLabel" + language, application_texts::kindLabel(kind, english)});
    }
    for (const ApplicationRemovalFailure& failure :
         {ApplicationRemovalFailure(ApplicationRemovalError::protected_),
          ApplicationRemovalFailure(ApplicationRemovalError::running),
          ApplicationRemovalFailure(ApplicationRemovalError::changed),
          ApplicationRemovalFailure(ApplicationRemovalError::permissions),
          ApplicationRemovalFailure(ApplicationRemovalError::unreadable),
          ApplicationRemovalFailure(ApplicationRemovalError::incompleteInventory),
          ApplicationRemovalFailure(TrashSafetyError::budget)}) {
      shown.push_back(
          {"preparationNotice" + language, application_texts::preparationNotice(failure, english)});
    }
    const Localizer& localizer = localizers[english ? 1 : 0];
    for (const AssistedFolderLocation location : allAssistedFolderLocations) {
      shown.push_back({"assistedLocation" + language,
                       QString::fromStdString(assistedLocationTitle(localizer, location))});
      shown.push_back({"assistedLocation" + language,
                       QString::fromStdString(assistedLocationNote(localizer, location))});
    }
    for (const CleaningCategory category : allCleaningCategories) {
      shown.push_back({"CleaningCategory" + language, title(category, english)});
      shown.push_back({"CleaningCategory" + language, detail(category, english)});
    }
    // The temporary view lives until the end of this statement, which is long enough because only
    // copies of its texts are kept. Building it needs a running QApplication, as any Qt widget
    // does.
    addWidgetTexts("TrashRecoveryView" + language, TrashRecoveryView(english), shown);
    addWidgetTexts("ScanSourcePicker" + language, ScanSourcePicker(english), shown);
    addWidgetTexts("CleanupDestinationView" + language, CleanupDestinationView(english), shown);
  }
  // This text stands outside the loop because it takes no language argument; inside, it would be
  // added twice.
  shown.push_back(
      {"RecoveryReceipt", QString::fromUtf8(RecoveryReceipt::instructions.data(),
                                            qsizetype(RecoveryReceipt::instructions.size()))});
  return shown;
}

// Tests the search itself. Without this, a search that found nothing at all would let the catalog
// test below pass for the wrong reason.
TEST(ShownTextWords, TheCheckFindsTheMacWordsAndLeavesTheirNeighboursAlone) {
  const struct {
    const char* text;
    QStringList found;
  } cases[] = {
      {"Open Trash in Finder", {"Finder"}},
      {"Abre Papelera desde el Dock.", {"Dock"}},
      {"Check that Docker Desktop is running.", {"Docker Desktop"}},
      {"Check that Docker is running.", {}},
      {"Saved automatically on this Mac only.", {"Mac"}},
      {"other Macs pending", {"Macs"}},
      {"the machine and its macOS picker", {"macOS"}},
      {"guardada en el llavero", {"Llavero"}},
      {"Start a manual reading (\u2318R)", {"\u2318"}},
      {"Start a manual reading (Ctrl+R)", {}},
      {"Restore may point to a temporary location.", {"temporary location"}},
      {"«Restaurar» puede apuntar a una ubicación temporal.", {"ubicación temporal"}},
      {"Restore in the file manager, or trash-restore, puts each item back at the original path "
       "shown.",
       {}},
  };
  for (const auto& item : cases) {
    // The comparison is exact, so a case fails on an extra find as well as on a missing one:
    // "Docker Desktop" must not also report "Dock".
    EXPECT_EQ(macOnlyFound(QString::fromUtf8(item.text)), item.found) << item.text;
  }
}

TEST(ShownTextWords, NoShownTextNamesAThingOnlyTheMacHas) {
  const std::vector<Shown> shown = everyShownText();
  // Each catalog entry adds two texts, one per language. With 100 entries the list must hold more
  // than 200, which shows that the helpers and views added theirs too and that the loop below does
  // not run over an empty list.
  ASSERT_GT(shown.size(), 2 * Catalog::entries().size());
  for (const Shown& item : shown) {
    const QStringList found = macOnlyFound(item.text);
    // An expectation and not an assertion, so one run names every offending text, with all the
    // terms found in it.
    EXPECT_TRUE(found.isEmpty()) << item.where.toStdString() << " names "
                                 << found.join(", ").toStdString() << ": "
                                 << item.text.toStdString();
  }
}

}  // namespace
}  // namespace quarvel
