#pragma once

#include <QColor>
#include <QString>

#include <initializer_list>
#include <string>
#include <string_view>

class QLabel;
class QLayout;
class QPushButton;
class QWidget;

// The small pieces the project clean-up page's sections are built of.
namespace quarvel::codex_page_widgets {

inline const QColor blue(0x1E, 0x6F, 0xD9);
inline const QColor orange(0xE6, 0x7E, 0x22);
inline const QColor green(0x2E, 0x9E, 0x44);

QString qt(const std::string& text);
// The last component of a path, trailing slashes aside.
QString lastComponent(const std::string& path);
// The colour that the page's neutral tints start from.
QColor secondary(const QWidget& widget);

QLabel* wrapped(const QString& text, const char* name = nullptr);
QLabel* caption(const QString& text, const char* name = nullptr);
QLabel* selectable(QLabel* label);
QLabel* headline(const QString& text, const char* name = nullptr);
QLabel* painted(QLabel* label, const QColor& color);
QLabel* icon(std::string_view symbol, int size = 16);
// A symbol beside a text, as one row.
QWidget* symbolLabel(std::string_view symbol, QLabel* text);
// The page's status box: a symbol and a text on a tint of the colour.
QWidget* status(const QString& text, std::string_view symbol, const QColor& color,
                const char* name = "status");
// A busy bar named by `text`, with the text beside it.
QWidget* progress(const QString& text, const char* name);
QPushButton* button(const QString& text, const char* name);
// A widget with a margin-free column of `children`.
QWidget* column(int spacing, std::initializer_list<QWidget*> children = {});
// Takes every section out of `layout`, to be filled again.
void clear(QLayout* layout);

}  // namespace quarvel::codex_page_widgets
