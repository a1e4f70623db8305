/*
 * Small builders that give the sections their common look and return what they made or changed, so
 * that calls can be nested.
 */
#include "UI/Applications/ApplicationsPageWidgets.h"

#include <QLabel>
#include <QVBoxLayout>

#include "UI/Shell/CategoryPageParts.h"

namespace quarvel::applications_page_widgets {

QLabel* selectable(QLabel* label) {
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// Constructing the layout with `owner` installs it there, so `owner` must not have a layout yet:
// Qt refuses a second one.
QVBoxLayout* column(QWidget* owner, int spacing, int margin) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(spacing);
  return layout;
}

QWidget* progressRow(const QString& text, const char* name, QWidget* parent) {
  QWidget* row = category_page::progressRow(text, 120, parent);
  row->setObjectName(QString::fromUtf8(name));
  return row;
}

RoundedPanel* panel(QWidget* parent, const AdaptiveColor& fill) {
  return new RoundedPanel(10, fill, parent);
}

}  // namespace quarvel::applications_page_widgets
