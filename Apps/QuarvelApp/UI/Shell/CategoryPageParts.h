#pragma once

#include "UI/Shell/TextStyle.h"

class QColor;
class QLabel;
class QLayout;
class QString;
class QVBoxLayout;
class QWidget;

namespace quarvel {

// Pieces every cleaning category page is built of.
namespace category_page {

// The page's own background, with the category accent as highlight.
void paint(QWidget& page);
// A label in the secondary colour.
QLabel* secondaryLabel(const QString& text, TextStyle style, QWidget* parent);
void paintText(QLabel& label, const QColor& color);
// A column with no margins on `owner`.
QVBoxLayout* plainColumn(QWidget* owner, int spacing);
// Deletes every item of `layout` with its widget, before it is filled again.
void clear(QLayout* layout);
// A busy bar no wider than `barWidth`, named by `text` for assistive
// technology, with `text` beside it; `label`, when given, receives the text.
QWidget* progressRow(const QString& text, int barWidth, QWidget* parent, QLabel** label = nullptr);

}  // namespace category_page
}  // namespace quarvel
