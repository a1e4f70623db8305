/*
 * Makes the labels, fonts, column and scroll area that module pages are built from. The title and
 * caption labels start from wrappedLabel() and scale its font, so they follow the application's
 * base size.
 */
#include "UI/Pages/ModuleWidgets.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "UI/Pages/WrappedLabel.h"

namespace quarvel::moduleWidgets {

QLabel* plainLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* wrappedLabel() {
  return new WrappedLabel;
}

QLabel* titleLabel() {
  QLabel* label = wrappedLabel();
  QFont font = label->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.5);
  label->setFont(font);
  return label;
}

QLabel* captionLabel() {
  QLabel* label = wrappedLabel();
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  return label;
}

// Both references are overwritten with new labels, which belong to the page through its layout;
// the caller keeps them to set their texts, as they start without one.
QVBoxLayout* pageColumn(QWidget* page, QLabel*& title, QLabel*& intro) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);
  title = titleLabel();
  column->addWidget(title);
  intro = wrappedLabel();
  column->addWidget(intro);
  return column;
}

QScrollArea* scrollArea(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setWidget(content);
  // Lets the content follow the size of the visible area instead of keeping its own.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  return scroll;
}

QFont headlineFont(QFont base) {
  base.setBold(true);
  return base;
}

}  // namespace quarvel::moduleWidgets
