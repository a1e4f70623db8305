/*
 * Builds the small labels, rows and boxes of the page, and empties a layout before it is filled
 * again. The label helpers return the label they made or were given, so calls can be nested, as in
 * painted(selectable(wrapped(text)), color). Widgets made here with new have no parent: the caller
 * takes them over by adding them to a layout that sits on a widget. No state is kept between
 * calls.
 */
#include "UI/Codex/CodexPageWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "QuarvelSystem/PathText.h"
#include "UI/Codex/TintedBox.h"
#include "UI/Pages/ModuleWidgets.h"
#include "UI/Shell/SymbolIcons.h"

namespace quarvel::codex_page_widgets {

QString qt(const std::string& text) {
  return QString::fromStdString(text);
}

// For "/work/app/" the trimmed path is "/work/app", its last slash is at index 5 and "app" is
// returned. A path without a slash comes back whole.
QString lastComponent(const std::string& path) {
  const std::string trimmed = withoutTrailingSlashes(path);
  const auto slash = trimmed.rfind('/');
  return qt(slash == std::string::npos ? trimmed : trimmed.substr(slash + 1));
}

QColor secondary(const QWidget& widget) {
  return widget.palette().color(QPalette::WindowText);
}

QLabel* wrapped(const QString& text, const char* name) {
  QLabel* label = moduleWidgets::wrappedLabel();
  label->setText(text);
  if (name != nullptr) label->setObjectName(name);
  return label;
}

QLabel* caption(const QString& text, const char* name) {
  QLabel* label = moduleWidgets::captionLabel();
  label->setText(text);
  if (name != nullptr) label->setObjectName(name);
  return label;
}

QLabel* selectable(QLabel* label) {
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QLabel* headline(const QString& text, const char* name) {
  QLabel* label = wrapped(text, name);
  label->setFont(moduleWidgets::headlineFont(label->font()));
  return label;
}

// Works on a copy of the label's own palette, so its other colour roles stay as they were.
QLabel* painted(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

QLabel* icon(std::string_view symbol, int size) {
  auto* label = new QLabel;
  label->setPixmap(SymbolIcons::icon(symbol).pixmap(size, size));
  // Two pixels wider than the symbol, so 18 for the default 16; being fixed, the width does not
  // change with the text beside it.
  label->setFixedWidth(size + 2);
  return label;
}

QWidget* symbolLabel(std::string_view symbol, QLabel* text) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  line->addWidget(icon(symbol), 0, Qt::AlignTop);
  line->addWidget(text, 1);
  return row;
}

QWidget* status(const QString& text, std::string_view symbol, const QColor& color,
                const char* name) {
  auto* box = new TintedBox(color, 0.08, 0.35);
  box->setObjectName(name);
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(10, 10, 10, 10);
  line->setSpacing(6);
  // Held at the top so that the symbol stays beside the first line when the text wraps.
  line->addWidget(icon(symbol), 0, Qt::AlignTop);
  QLabel* label = wrapped(text, "statusText");
  line->addWidget(label, 1);
  box->setAccessibleName(text);
  return box;
}

QWidget* progress(const QString& text, const char* name) {
  auto* row = new QWidget;
  row->setObjectName(name);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QProgressBar;
  // An empty range of 0 to 0 makes the bar show activity without a percentage.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setMaximumWidth(120);
  bar->setAccessibleName(text);
  line->addWidget(bar, 0, Qt::AlignTop);
  line->addWidget(wrapped(text, "progressText"), 1);
  return row;
}

QPushButton* button(const QString& text, const char* name) {
  auto* pushed = new QPushButton(text);
  pushed->setObjectName(name);
  return pushed;
}

QWidget* column(int spacing, std::initializer_list<QWidget*> children) {
  auto* box = new QWidget;
  auto* lines = new QVBoxLayout(box);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(spacing);
  for (QWidget* child : children) lines->addWidget(child);
  return box;
}

void clear(QLayout* layout) {
  // Each take shifts the remaining items down, so index 0 is right until the layout is empty and
  // returns null.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Out of the page at once; deleted later, since it may be the sender
      // of the signal that asked for the redraw.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    // takeAt hands the item over to the caller. Deleting it does not delete the widget it held,
    // which is why that is disposed of separately.
    delete item;
  }
}

}  // namespace quarvel::codex_page_widgets
