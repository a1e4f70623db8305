/*
 * Builds a page with a title, a place for content and a bottom row of buttons, and switches it
 * between a hosted and a standalone form. The constructor makes the fixed parts, then derived
 * pages insert theirs around them. findHost() does the switching: it runs at construction, on
 * every show and on every change of parent, and acts only when the answer differs from the last
 * one.
 */
#include "UI/Pages/HostAwarePage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/Shell/ModulePresentation.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

bool isEnglish(const Localizer& localizer) {
  return localizer.languageCode() != "es";
}

HostAwarePage::HostAwarePage(const Localizer& localizer, const char* titleKey, const char* closeKey,
                             QSize standaloneSize, QWidget* parent)
    : QWidget(parent), localizer_(localizer), standaloneSize_(standaloneSize) {
  setLocale(QLocale(QString::fromStdString(localizer_.localeIdentifier())));
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);

  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(24, 24, 24, 24);
  column_->setSpacing(16);
  title_ = makeLabel(text(titleKey), TextStyle::title2, this);
  title_->setObjectName(QStringLiteral("title"));
  column_->addWidget(title_);

  buttons_ = new QHBoxLayout;
  buttons_->addStretch(1);
  close_ = new QPushButton(text(closeKey), this);
  close_->setObjectName(QStringLiteral("close"));
  // Attached to the button, so Escape acts only while the button is shown.
  close_->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(close_, &QPushButton::clicked, this, [this] { window()->close(); });
  buttons_->addWidget(close_);
  column_->addLayout(buttons_);
  findHost();
}

QString HostAwarePage::text(const char* key) const {
  return QString::fromStdString(localizer_.text(key));
}

void HostAwarePage::addContent(QWidget* content, int stretch) {
  // The button row is the column's last item, so inserting just before it keeps added content in
  // call order.
  column_->insertWidget(column_->count() - 1, content, stretch);
}

void HostAwarePage::addLeadingButton(QWidget* button) {
  // Index 0 lies before the stretch, so a later button lands ahead of an earlier one.
  buttons_->insertWidget(0, button);
}

void HostAwarePage::findHost() {
  const bool hosted = ModulePresentation::find(*this).has_value();
  // laidOut_ lets the first call through even when no host is found, since hosted_ already starts
  // as false.
  if (laidOut_ && hosted == hosted_) return;
  hosted_ = hosted;
  laidOut_ = true;
  close_->setVisible(!hosted_);
  if (hosted_) {
    // setFixedSize() sets both the minimum and the maximum, so both must be lifted before a host
    // can resize the page.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  } else {
    setFixedSize(standaloneSize_);
  }
  // During construction this reaches the empty base version, not a derived page's override.
  hostedChanged();
}

void HostAwarePage::showEvent(QShowEvent* event) {
  findHost();
  QWidget::showEvent(event);
}

bool HostAwarePage::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) findHost();
  return QWidget::event(event);
}

}  // namespace quarvel
