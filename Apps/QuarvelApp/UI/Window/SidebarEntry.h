#pragma once

#include <QAbstractButton>

#include <string_view>

class QLabel;

namespace quarvel {

// One navigation entry of the sidebar: a symbol and a text filling the
// column's width, padded 8, drawn on the accent colour at 12 % in a rounded
// rectangle while it is highlighted.
class SidebarEntry : public QAbstractButton {
  Q_OBJECT

 public:
  // An empty symbol draws no icon.
  SidebarEntry(std::string_view symbol, QWidget* parent);

  void setLabel(const QString& text);
  bool highlighted() const { return highlighted_; }
  // `selectedText` is what a screen reader reads while it is highlighted.
  void setHighlighted(bool highlighted, const QString& selectedText);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* label_;
  bool highlighted_ = false;
};

}  // namespace quarvel
