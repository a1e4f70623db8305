#include "UI/Diagnostics/DiagnosticsBlock.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "UI/Modules/ModuleWidgets.h"

namespace quarvel::diagnosticsBlock {

QVBoxLayout* replaceContent(QVBoxLayout* host, QWidget*& content, int spacing) {
  if (content != nullptr) {
    content->hide();
    content->setParent(nullptr);
    content->deleteLater();
  }
  content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  host->addWidget(content);
  return column;
}

QLabel* secondaryCaption(const std::string& text) {
  QLabel* label = moduleWidgets::captionLabel();
  label->setText(qt(text));
  QPalette secondary = label->palette();
  secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
  label->setPalette(secondary);
  return label;
}

QLabel* warningLabel(const std::string& text) {
  QLabel* label = moduleWidgets::wrappedLabel();
  label->setText(qt(text));
  QPalette orange = label->palette();
  orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
  label->setPalette(orange);
  return label;
}

}  // namespace quarvel::diagnosticsBlock
