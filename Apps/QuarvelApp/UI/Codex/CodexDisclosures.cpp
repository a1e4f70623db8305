/*
 * Puts a toggle button above a caller's content widget and records in opened_ which keys are open,
 * so a group rebuilt with the same key comes back as it was left. The click handler holds this
 * object's address, so it must outlive the groups it made.
 */
#include "UI/Codex/CodexDisclosures.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace quarvel {

QWidget* CodexDisclosures::group(const QString& key, const QString& title, QWidget* content) {
  auto* group = new QWidget;
  // The name takes the part before the first colon: "files:/a" gives "disclosure:files", while
  // opened_ uses the whole key.
  group->setObjectName("disclosure:" + key.section(':', 0, 0));
  auto* lines = new QVBoxLayout(group);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(6);
  auto* toggle = new QToolButton;
  toggle->setObjectName("disclosure");
  toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle->setAutoRaise(true);
  toggle->setText(title);
  const bool open = opened_.contains(key);
  toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  lines->addWidget(toggle, 0, Qt::AlignLeft);
  content->setVisible(open);
  lines->addWidget(content);
  QObject::connect(toggle, &QToolButton::clicked, toggle, [this, key, toggle, content] {
    const bool opening = !opened_.contains(key);
    if (opening) {
      opened_.insert(key);
    } else {
      opened_.erase(key);
    }
    toggle->setArrowType(opening ? Qt::DownArrow : Qt::RightArrow);
    content->setVisible(opening);
  });
  return group;
}

}  // namespace quarvel
