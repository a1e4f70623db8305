#pragma once

#include <QFont>
#include <QString>

#include <string_view>

class QLabel;
class QWidget;

namespace quarvel {

// The text sizes of the window's pages, relative to the widget's own font so
// that the desktop's font setting scales them all.
enum class TextStyle { largeTitle, title2, headline, body, callout, caption, caption2 };

QFont styledFont(const QFont& base, TextStyle style);

// A label for the window's own texts: plain text only, wrapping.
QLabel* makeLabel(const QString& text, TextStyle style, QWidget* parent);
// Draws the label in the palette's secondary text colour.
void makeSecondary(QLabel& label);
// A row of a symbol and a text in one style, like a labelled icon. The text
// is the child label "text", the icon the child "symbol"; the row's property
// "symbol" names it.
QWidget* makeSymbolLabel(std::string_view symbol, const QString& text, TextStyle style,
                         QWidget* parent);
// An orange line that reads as a warning: the warning symbol, then the text
// (trimmed: it never starts with a gap where the symbol stands) in a label
// named `name`.
QWidget* makeWarningLine(const QString& text, TextStyle style, const QString& name,
                         QWidget* parent);

}  // namespace quarvel
