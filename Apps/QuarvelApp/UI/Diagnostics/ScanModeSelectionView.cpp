/*
 * Draws the choice of scan mode and, outside manual mode, a card for each assisted location.
 * Clicks leave as signals and the model answers through display, so the shown mode is the model's
 * and not the button's. A display call first compares the new state with the last one drawn: if
 * only the busy flag may differ, the existing buttons are adjusted, otherwise the whole block is
 * rebuilt. That shortcut relies on the button list holding the mode buttons first, in their fixed
 * order.
 */
#include "UI/Diagnostics/ScanModeSelectionView.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "UI/Diagnostics/DiagnosticsBlock.h"
#include "UI/Diagnostics/ResultTexts.h"
#include "UI/Diagnostics/ScanModeTexts.h"
#include "UI/Pages/ModuleWidgets.h"
#include "UI/Shell/SymbolIcons.h"

namespace quarvel {

using namespace diagnosticsBlock;

namespace {

// Serves as the card's object name and as the selector in its style sheet, so both must come from
// here to keep matching.
QString cardName(AssistedFolderLocation location) {
  return QStringLiteral("assisted-") + qt(std::string(toString(location)));
}

}  // namespace

ScanModeSelectionView::ScanModeSelectionView(QWidget* parent) : QWidget(parent) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(16, 16, 16, 16);
}

void ScanModeSelectionView::display(const Localizer& localizer,
                                    const ScanModeSelectionState& state) {
  // Runs two markers through the page's own language rule, so this flag changes exactly when the
  // inline text pairs do.
  const bool english = spanishOrEnglish(localizer, "es", "en") == "en";
  if (shown_ && shownEnglish_ == english) {
    // Copies the new state with the old busy flag, so the comparison covers everything except that
    // flag. If the shown state is idle and the new one is the same but busy, the copy equals the
    // shown state and only the buttons are disabled. A different mode or location fails the test
    // and leads to a rebuild.
    ScanModeSelectionState idle = state;
    idle.busy = shown_->busy;
    if (idle == *shown_) {
      if (state.busy != shown_->busy) {
        for (QPushButton* button : buttons_) button->setEnabled(!state.busy);
      }
      // A mode button the model did not follow shows the model's mode again.
      const auto mode = std::ranges::find(allFolderScanModes, state.mode);
      // The position of the mode in the list is also its position among the buttons, because the
      // mode buttons are appended before any card's button.
      const auto index = static_cast<qsizetype>(mode - allFolderScanModes.begin());
      if (index < buttons_.size()) buttons_[index]->setChecked(true);
      // Stored here too, so that the next call compares against the busy flag now on screen.
      shown_ = state;
      return;
    }
  }
  shown_ = state;
  shownEnglish_ = english;
  // Emptied before the old content is replaced, so the list does not go on holding buttons of the
  // previous build.
  buttons_.clear();
  QVBoxLayout* column = replaceContent(layout_, content_, 12);
  const auto pair = [&](const char* spanish, const char* english) {
    return spanishOrEnglish(localizer, spanish, english);
  };

  // A segmented picker: two exclusive buttons after the picker's title.
  auto* picker = new QWidget;
  auto* pickerRow = new QHBoxLayout(picker);
  pickerRow->setContentsMargins(0, 0, 0, 0);
  pickerRow->setSpacing(0);
  QLabel* pickerTitle = moduleWidgets::plainLabel(qt(pair("Modo de escaneo", "Scan mode")));
  pickerRow->addWidget(pickerTitle);
  pickerRow->addSpacing(12);
  auto* group = new QButtonGroup(picker);
  for (FolderScanMode mode : allFolderScanModes) {
    auto* option = new QPushButton(qt(scanModeTitle(localizer, mode)));
    option->setObjectName(QStringLiteral("scanMode-") + qt(std::string(toString(mode))));
    option->setCheckable(true);
    option->setChecked(mode == state.mode);
    option->setEnabled(!state.busy);
    buttons_.append(option);
    group->addButton(option);
    // Listens to clicked, which a call to setChecked does not emit. Setting the model's mode on a
    // button therefore does not send the choice back to the model.
    connect(option, &QPushButton::clicked, this, [this, mode] { emit scanModeChosen(mode); });
    pickerRow->addWidget(option);
  }
  pickerRow->addStretch(1);
  // A label's buddy receives the focus for it; here that is the first mode button, and an empty
  // group would give null, meaning no buddy.
  pickerTitle->setBuddy(group->buttons().value(0));
  column->addWidget(picker);

  if (state.mode == FolderScanMode::manual) {
    QLabel* hint = moduleWidgets::wrappedLabel();
    hint->setObjectName(QStringLiteral("manualHint"));
    hint->setText(qt(pair("Elige una carpeta permitida. Elegirla no inicia el análisis.",
                          "Choose an allowed folder. Selecting it does not start a scan.")));
    column->addWidget(hint);
  } else {
    QLabel* intro = moduleWidgets::wrappedLabel();
    intro->setText(qt(
        pair("¿Dónde quieres revisar? Selecciona una ubicación y después pulsa Analizar carpeta. "
             "El sistema puede solicitar acceso; puedes rechazarlo.",
             "Where would you like to look? Select a location, then click Scan folder. The system "
             "may request access; you can decline.")));
    column->addWidget(intro);
    for (AssistedFolderLocation location : allAssistedFolderLocations) {
      auto* card = new QFrame;
      card->setObjectName(cardName(location));
      // The selector names this one frame, so the background and rounded corners do not spread to
      // the widgets inside the card.
      card->setStyleSheet(
          QStringLiteral("QFrame#%1 { background-color: palette(window); border-radius: 8px; }")
              .arg(cardName(location)));
      auto* cardColumn = new QVBoxLayout(card);
      cardColumn->setContentsMargins(10, 10, 10, 10);
      cardColumn->setSpacing(6);
      auto* choose =
          new QPushButton(SymbolIcons::icon(assistedCardSymbol(location, state.assistedLocation)),
                          qt(assistedLocationTitle(localizer, location)));
      choose->setObjectName(QStringLiteral("chooseLocation"));
      choose->setProperty("symbol",
                          qt(std::string(assistedCardSymbol(location, state.assistedLocation))));
      choose->setEnabled(!state.busy);
      // Card buttons join the same list as the mode buttons, so a change of the busy flag reaches
      // them without a rebuild.
      buttons_.append(choose);
      connect(choose, &QPushButton::clicked, this,
              [this, location] { emit assistedLocationChosen(location); });
      cardColumn->addWidget(choose, 0, Qt::AlignLeft);
      cardColumn->addWidget(secondaryCaption(assistedLocationNote(localizer, location)));
      column->addWidget(card);
    }
    column->addWidget(secondaryCaption(
        pair("Solo diagnóstico. Cachés especializadas y programas se incorporarán después; estas "
             "opciones no desbloquean archivos críticos ni eliminan nada.",
             "Diagnostics only. Specialized caches and applications will come later; these options "
             "do not unlock critical files or delete anything.")));
  }

  // Stands outside the mode branch, so the failure is shown in manual mode as well, which is the
  // mode its text sends the user to.
  if (state.assistedSelectionFailed) {
    QLabel* failed = warningLabel(pair(
        "Ubicación no disponible o sin acceso. No se inició ningún análisis. Puedes usar Manual "
        "y elegir una carpeta accesible.",
        "Location unavailable or inaccessible. No scan started. Use Manual to choose an "
        "accessible folder."));
    failed->setObjectName(QStringLiteral("assistedFailure"));
    column->addWidget(failed);
  }
  showContent(content_);
}

}  // namespace quarvel
