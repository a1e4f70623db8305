/*
 * Puts a header button above a content widget and shows or hides that content on each click. After
 * construction, setOpen() is the one place that changes the flag, the arrow and the content's
 * visibility, so the three stay in step.
 */
#include "UI/Pages/DisclosureGroup.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace quarvel {

DisclosureGroup::DisclosureGroup(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  header_ = new QToolButton(this);
  header_->setObjectName(QStringLiteral("disclosure"));
  header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header_->setAutoRaise(true);
  header_->setText(title);
  header_->setArrowType(Qt::RightArrow);
  header_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  column->addWidget(header_, 0, Qt::AlignLeft);
  // The content becomes the group's child and is deleted with it; it must not be null.
  content_->setParent(this);
  column->addWidget(content_);
  // Matches the initial open_ of false and the right arrow.
  content_->setVisible(false);
  // Not a checkable button: a checked one would draw itself pressed.
  connect(header_, &QToolButton::clicked, this, [this] { setOpen(!open_); });
}

bool DisclosureGroup::isOpen() const {
  return open_;
}

void DisclosureGroup::setOpen(bool open) {
  open_ = open;
  header_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  content_->setVisible(open);
}

void DisclosureGroup::setTitle(const QString& title) {
  header_->setText(title);
}

}  // namespace quarvel
