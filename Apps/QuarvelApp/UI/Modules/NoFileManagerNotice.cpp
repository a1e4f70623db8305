/*
 * Makes a callback that opens a warning box over a widget, showing a path the user can select and
 * copy. Each call creates its own box.
 */
#include "UI/Modules/NoFileManagerNotice.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace quarvel {

RevealFailed noFileManagerNotice(QWidget* parent, bool english, std::string path) {
  // The callback may outlive the widget. QPointer turns null when the widget is destroyed, and a
  // call after that does nothing.
  return [parent = QPointer<QWidget>(parent), english, path = std::move(path)] {
    if (!parent) return;
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("noFileManager"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::WindowModal);
    // Keeps characters such as an ampersand or angle bracket in the path from being read as
    // markup.
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setWindowTitle(english ? QStringLiteral("No file manager is available")
                                : QStringLiteral("No hay un gestor de archivos disponible"));
    // The path goes in the main text: only that label takes these flags.
    box->setText((english ? QStringLiteral("No file manager is available. Quarvel could not open "
                                           "one to show this location; you can open it yourself:")
                          : QStringLiteral("No hay un gestor de archivos disponible. Quarvel no "
                                           "pudo abrir uno para mostrar esta ubicaci\u00F3n; "
                                           "puedes abrirla por tu cuenta:")) +
                 QStringLiteral("\n\n") + QString::fromStdString(path));
    box->setStandardButtons(QMessageBox::Ok);
    // Returns at once instead of waiting for the answer, so the box lives on the heap and deletes
    // itself when closed.
    box->open();
  };
}

}  // namespace quarvel
