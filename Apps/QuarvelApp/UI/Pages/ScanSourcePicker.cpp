/*
 * Offers two sources whose positions carry the meaning: index 0 is this computer and index 1 is
 * Demo.
 */
#include "UI/Pages/ScanSourcePicker.h"

namespace quarvel {

ScanSourcePicker::ScanSourcePicker(bool english, QWidget* parent) : QComboBox(parent) {
  setObjectName(QStringLiteral("source"));
  addItem(english ? QStringLiteral("This computer") : QStringLiteral("Este equipo"));
  addItem(QStringLiteral("Demo"));
  setAccessibleName(english ? QStringLiteral("Source") : QStringLiteral("Origen"));
  setToolTip(accessibleName());
  setMaximumWidth(150);
  // activated fires only on a user's choice, so setDemo() can move the selection without emitting
  // demoChosen.
  connect(this, &QComboBox::activated, this, [this](int index) { emit demoChosen(index == 1); });
}

void ScanSourcePicker::setDemo(bool demo) {
  setCurrentIndex(demo ? 1 : 0);
}

}  // namespace quarvel
