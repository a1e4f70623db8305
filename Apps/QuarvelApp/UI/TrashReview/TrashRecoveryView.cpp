#include "UI/TrashReview/TrashRecoveryView.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "UI/Pages/DisclosureGroup.h"
#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

namespace {

QString pick(bool english, const char* spanish, const char* englishText) {
  return QString::fromUtf8(english ? englishText : spanish);
}

}  // namespace

TrashRecoveryView::TrashRecoveryView(bool english, QWidget* parent, OpenTrash openTrash)
    : QWidget(parent), openTrash_(openTrash ? std::move(openTrash) : &openUserTrash) {
  setObjectName(QStringLiteral("trashRecovery"));
  setAutoFillBackground(true);
  QPalette colours = palette();
  const Appearance appearance = CategoryTheme::appearance(colours);
  colours.setColor(QPalette::Window, CategoryTheme::background().resolve(appearance));
  colours.setColor(QPalette::Highlight, CategoryTheme::accent().resolve(appearance));
  setPalette(colours);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  QWidget* title =
      makeSymbolLabel("trash", pick(english, "Papelera", "Trash"), TextStyle::largeTitle, nullptr);
  title->setObjectName(QStringLiteral("trashTitle"));
  if (auto* text = title->findChild<QLabel*>(QStringLiteral("text"))) {
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
  }
  column->addWidget(title);

  QLabel* kept = makeLabel(pick(english,
                                "Los archivos que limpias se conservan aquí hasta que vacías "
                                "Papelera.",
                                "Files you clean are kept here until you empty Trash."),
                           TextStyle::body, nullptr);
  kept->setObjectName(QStringLiteral("keptNote"));
  makeSecondary(*kept);
  column->addWidget(kept);

  QLabel* howTo =
      makeLabel(pick(english,
                     "Para recuperar un elemento, abre Papelera en el gestor de archivos, "
                     "selecciónalo y elige Restaurar cuando esté disponible.",
                     "To recover an item, open Trash in the file manager, select it and "
                     "choose Restore when available."),
                TextStyle::body, nullptr);
  howTo->setObjectName(QStringLiteral("recoverNote"));
  column->addWidget(howTo);

  auto* button = new QPushButton(
      pick(english, "Abrir Papelera en el gestor de archivos", "Open Trash in file manager"));
  button->setObjectName(QStringLiteral("openTrash"));
  connect(button, &QPushButton::clicked, this, &TrashRecoveryView::open);
  column->addWidget(button, 0, Qt::AlignLeft);

  error_ = makeLabel(
      pick(english, "Abre la Papelera del gestor de archivos. Quarvel no cambió ningún permiso.",
           "Open the file manager's Trash. Quarvel did not change any permissions."),
      TextStyle::body, nullptr);
  error_->setObjectName(QStringLiteral("openTrashError"));
  QPalette orange = error_->palette();
  orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
  error_->setPalette(orange);
  error_->setVisible(false);
  column->addWidget(error_);

  QLabel* why = makeLabel(
      pick(english,
           "El vaciado definitivo requiere un respaldo verificado en una unidad externa o "
           "partición separada compatible y tu confirmación. El borrado de Docker también está "
           "en pausa porque sus imágenes no se pueden mover a Papelera. No hay vaciado "
           "automático.",
           "Permanent emptying requires a verified backup on a compatible external drive or "
           "separate partition and your confirmation. Docker removal is also paused because "
           "Docker images cannot be moved to Trash. No automatic emptying is enabled."),
      TextStyle::caption, nullptr);
  why->setObjectName(QStringLiteral("emptyingPaused"));
  makeSecondary(*why);
  auto* group = new DisclosureGroup(
      pick(english, "¿Por qué no se puede vaciar desde aquí?", "Why is emptying paused?"), why);
  group->setObjectName(QStringLiteral("whyPaused"));
  column->addWidget(group);
  column->addStretch(1);
}

bool TrashRecoveryView::openUserTrash() {
  return QDesktopServices::openUrl(QUrl(QStringLiteral("trash:///")));
}

void TrashRecoveryView::open() {
  finderError_ = !openTrash_();
  error_->setVisible(finderError_);
}

}  // namespace quarvel
