#include "UI/TrashReview/TrashRecoveryView.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include "UI/Pages/DisclosureGroup.h"
#include "UI/Pages/NoFileManagerNotice.h"
#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

namespace {

QString pick(bool english, const char* spanish, const char* englishText) {
  return QString::fromUtf8(english ? englishText : spanish);
}

}  // namespace

TrashRecoveryView::TrashRecoveryView(bool english, QWidget* parent, OpenTrash openTrash)
    : QWidget(parent),
      english_(english),
      openTrash_(openTrash ? std::move(openTrash) : OpenTrash([] { return openUserTrash(); })) {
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

  button_ = new QPushButton(
      pick(english, "Abrir Papelera en el gestor de archivos", "Open Trash in file manager"));
  button_->setObjectName(QStringLiteral("openTrash"));
  connect(button_, &QPushButton::clicked, this, &TrashRecoveryView::open);
  column->addWidget(button_, 0, Qt::AlignLeft);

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

void TrashRecoveryView::open() {
  if (opening_) return;
  opening_ = true;
  button_->setEnabled(false);
  QPointer<TrashRecoveryView> self(this);
  // Looking the handlers up reads the desktop's files, and starting one may
  // wait on the session bus: never on the window's thread.
  QThreadPool::globalInstance()->start([self, openTrash = openTrash_] {
    const TrashOpenResult result = openTrash();
    QMetaObject::invokeMethod(
        qApp,
        [self, result] {
          if (self) self->finish(result);
        },
        Qt::QueuedConnection);
  });
}

void TrashRecoveryView::finish(const TrashOpenResult& result) {
  opening_ = false;
  button_->setEnabled(true);
  finderError_ = result.opening == TrashOpening::none;
  error_->setVisible(finderError_);
  // Nothing could show it: the folder, to open by hand.
  if (finderError_) noFileManagerNotice(this, english_, result.filesFolder)();
  emit openFinished();
}

}  // namespace quarvel
