/*
 * Refuses to close a dialog while its subclass reports busy(), and supplies the parts its content
 * is built from. The close button goes through reject() and the window's own close through
 * closeEvent(), so both meet the same check. setUp() has to run before the first freshContent(),
 * which adds its widget to the layout made there.
 */
#include "UI/Shell/BusySheet.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "UI/Shell/TextStyle.h"

namespace quarvel {

void BusySheet::reject() {
  if (busy()) return;
  QDialog::reject();
}

void BusySheet::closeEvent(QCloseEvent* event) {
  if (busy()) {
    // An ignored close event leaves the window open.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void BusySheet::setUp(const char* objectName, const QString& title, int width, int height) {
  setObjectName(QString::fromUtf8(objectName));
  setWindowTitle(title);
  setFixedSize(width, height);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(24, 24, 24, 24);
}

QVBoxLayout* BusySheet::freshContent(int spacing) {
  if (content_ != nullptr) {
    // deleteLater() waits for the event loop, so a button in the old content can finish the click
    // that led here. Hiding it keeps old and new content from showing together in the meantime.
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  layout_->addWidget(content_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

QLabel* BusySheet::title(const QString& text) {
  QLabel* created = makeLabel(text, TextStyle::title2, nullptr);
  created->setObjectName(QStringLiteral("sheetTitle"));
  QFont bold = created->font();
  bold.setBold(true);
  created->setFont(bold);
  return created;
}

QScrollArea* BusySheet::scrollArea(QWidget* inner, const char* name) {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QString::fromUtf8(name));
  scroll->setWidget(inner);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return scroll;
}

QPushButton* BusySheet::closeButton(const QString& text) {
  auto* close = new QPushButton(text);
  close->setObjectName(QStringLiteral("closeSheet"));
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
  // this one.
  close->setAutoDefault(false);
  // busy() is read only here, so the button follows a later change once the content is built
  // again.
  close->setEnabled(!busy());
  connect(close, &QPushButton::clicked, this, &BusySheet::reject);
  return close;
}

QPushButton* BusySheet::destructive(QPushButton* button) {
  button->setProperty("destructive", true);
  QPalette palette = button->palette();
  // Only while it can act: a disabled button keeps the style's greyed text,
  // so it never looks ready before its confirmation.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::ButtonText, QColor(215, 0, 21));
  }
  button->setPalette(palette);
  return button;
}

}  // namespace quarvel
