/*
 * Swaps the content widget of a redrawn block and makes the labels that fill it. A redraw calls
 * replaceContent first, fills the column it returns, then calls showContent. The label makers take
 * a label from moduleWidgets and set its text and its colour or font.
 */
#include "UI/Diagnostics/DiagnosticsBlock.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "UI/Pages/ModuleWidgets.h"

namespace quarvel::diagnosticsBlock {

// `content` is the caller's own pointer and is moved on to the new widget; null, as before a first
// fill, skips the removal.
QVBoxLayout* replaceContent(QVBoxLayout* host, QWidget*& content, int spacing) {
  if (content != nullptr) {
    content->hide();
    // Losing its parent takes the old widget out of the host's layout at once, ahead of its
    // deletion.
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

void showContent(QWidget* content) {
  // A hidden block shows its content with itself.
  if (content != nullptr && content->parentWidget() != nullptr &&
      content->parentWidget()->isVisible()) {
    content->show();
  }
}

namespace {
QLabel* secondary(QLabel* label, const std::string& text) {
  label->setText(qt(text));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  label->setPalette(palette);
  return label;
}
}  // namespace

QLabel* secondaryCaption(const std::string& text) {
  return secondary(moduleWidgets::captionLabel(), text);
}

QLabel* secondaryText(const std::string& text) {
  return secondary(moduleWidgets::wrappedLabel(), text);
}

QLabel* headlineLabel(const std::string& text) {
  QLabel* label = moduleWidgets::wrappedLabel();
  label->setText(qt(text));
  label->setFont(moduleWidgets::headlineFont(label->font()));
  return label;
}

QLabel* warningLabel(const std::string& text) {
  QLabel* label = moduleWidgets::wrappedLabel();
  label->setText(qt(text));
  QPalette orange = label->palette();
  // A fixed colour, unlike the secondary one, which is taken from the label's palette.
  orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
  label->setPalette(orange);
  return label;
}

}  // namespace quarvel::diagnosticsBlock
