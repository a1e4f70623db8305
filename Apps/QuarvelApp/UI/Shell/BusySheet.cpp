#include "UI/Shell/BusySheet.h"

#include <QCloseEvent>

namespace quarvel {

void BusySheet::reject() {
  if (busy()) return;
  QDialog::reject();
}

void BusySheet::closeEvent(QCloseEvent* event) {
  if (busy()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace quarvel
