/*
 * Builds callbacks that open a warning box about a path when they are run. The two public
 * functions only pick the object name and the wording; notice() binds these to the path and to a
 * guarded pointer to the parent. The language is therefore fixed when the callback is made, and no
 * box exists until it is called.
 */
#include "UI/Pages/NoFileManagerNotice.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace quarvel {
namespace {

struct NoticeTexts {
  QString name;
  QString title;
  QString lead;
};

// The returned callback keeps its own texts and path, so it can outlive the caller's arguments and
// be run more than once, with a new box each time.
RevealFailed notice(QWidget* parent, NoticeTexts texts, std::string path) {
  return [parent = QPointer<QWidget>(parent), texts = std::move(texts), path = std::move(path)] {
    // QPointer turns null when the widget is destroyed, so a late call returns here instead of
    // handing QMessageBox a dangling parent.
    if (!parent) return;
    auto* box = new QMessageBox(parent);
    box->setObjectName(texts.name);
    // open() returns at once and nothing here keeps the pointer, so the box has to delete itself
    // when it is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::WindowModal);
    // A path may hold characters such as < or &, which automatic format detection could take for
    // markup.
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setWindowTitle(texts.title);
    // The path goes in the main text: only that label takes these flags.
    box->setText(texts.lead + QStringLiteral("\n\n") + QString::fromStdString(path));
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
  };
}

}  // namespace

RevealFailed noFileManagerNotice(QWidget* parent, bool english, std::string path) {
  return notice(parent,
                {QStringLiteral("noFileManager"),
                 english ? QStringLiteral("No file manager is available")
                         : QStringLiteral("No hay un gestor de archivos disponible"),
                 english ? QStringLiteral("No file manager is available. Quarvel could not open "
                                          "one to show this location; you can open it yourself:")
                         : QStringLiteral("No hay un gestor de archivos disponible. Quarvel no "
                                          "pudo abrir uno para mostrar esta ubicaci\u00F3n; "
                                          "puedes abrirla por tu cuenta:")},
                std::move(path));
}

RevealFailed locationUnavailableNotice(QWidget* parent, bool english, std::string path) {
  return notice(parent,
                {QStringLiteral("locationUnavailable"),
                 english ? QStringLiteral("Could not show the location")
                         : QStringLiteral("No se pudo mostrar la ubicaci\u00F3n"),
                 english ? QStringLiteral("The location changed or is no longer accessible. "
                                          "Nothing was opened:")
                         : QStringLiteral("La ubicaci\u00F3n cambi\u00F3 o ya no es accesible. "
                                          "No se abri\u00F3 nada:")},
                std::move(path));
}

}  // namespace quarvel
