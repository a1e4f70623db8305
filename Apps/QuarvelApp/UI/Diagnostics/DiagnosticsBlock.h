#pragma once

#include <QString>

#include <string>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace quarvel::diagnosticsBlock {

// Swaps in a fresh content widget of a redrawn block. The old one may hold
// the control whose signal led to the redraw, so it goes only on the next
// turn of the event loop.
QVBoxLayout* replaceContent(QVBoxLayout* host, QWidget*& content, int spacing);
// Shows the filled content at once. Left to its layout it would appear only
// on the next turn of the event loop, and the block would paint empty in
// between: a flash on every progress of a walk.
void showContent(QWidget* content);

inline QString qt(const std::string& text) {
  return QString::fromStdString(text);
}

// Plain-text labels in the secondary colour, in the caption or the body
// font, and in orange for warnings.
QLabel* secondaryCaption(const std::string& text);
QLabel* secondaryText(const std::string& text);
QLabel* headlineLabel(const std::string& text);
QLabel* warningLabel(const std::string& text);

}  // namespace quarvel::diagnosticsBlock
