#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <vector>

#include "UI/TrashReview/TrashRecoveryView.h"

namespace quarvel {
namespace {

TEST(TrashRecoveryViewTest, ARefusedOpenShowsTheLineALaterSuccessHidesIt) {
  auto answers = std::make_shared<std::vector<bool>>(std::vector<bool>{false, true});
  int asked = 0;
  TrashRecoveryView view(true, nullptr, [answers, &asked] { return (*answers)[asked++]; });
  auto* error = view.findChild<QLabel*>(QStringLiteral("openTrashError"));
  auto* open = view.findChild<QPushButton*>(QStringLiteral("openTrash"));
  EXPECT_FALSE(error->isVisibleTo(&view));

  open->click();
  EXPECT_TRUE(view.finderError());
  EXPECT_TRUE(error->isVisibleTo(&view));
  EXPECT_EQ(error->text(),
            QStringLiteral("Open the file manager's Trash. Quarvel did not change any permissions."));
  EXPECT_EQ(error->palette().color(QPalette::WindowText), QColor(255, 149, 0));

  open->click();
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(view.finderError());
  EXPECT_FALSE(error->isVisibleTo(&view));
}

TEST(TrashRecoveryViewTest, SpanishTextsAndNoWayToEmptyOrDelete) {
  TrashRecoveryView view(false, nullptr, [] { return false; });
  QStringList buttons;
  for (auto* button : view.findChildren<QAbstractButton*>()) buttons << button->text();
  // The Trash is opened or the reason read; nothing else can be pressed.
  EXPECT_EQ(buttons, (QStringList{QStringLiteral("Abrir Papelera en el gestor de archivos"),
                                  QStringLiteral("¿Por qué no se puede vaciar desde aquí?")}));
  QStringList texts;
  for (auto* label : view.findChildren<QLabel*>()) texts << label->text();
  for (const char* expected :
       {"Papelera", "Los archivos que limpias se conservan aquí hasta que vacías Papelera.",
        "Para recuperar un elemento, abre Papelera en el gestor de archivos, selecciónalo y elige "
        "Restaurar cuando esté disponible.",
        "Abre la Papelera del gestor de archivos. Quarvel no cambió ningún permiso."}) {
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
  }
  EXPECT_TRUE(std::ranges::any_of(texts, [](const QString& text) {
    return text.startsWith(QStringLiteral("El vaciado definitivo requiere un respaldo verificado"));
  }));
}

}  // namespace
}  // namespace quarvel
