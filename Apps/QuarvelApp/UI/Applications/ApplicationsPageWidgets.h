#pragma once

#include <QColor>

#include "UI/Pages/RoundedPanel.h"
#include "UI/Shell/CategoryTheme.h"

class QLabel;
class QString;
class QVBoxLayout;
class QWidget;

// The small pieces the applications page's sections are built of.
namespace quarvel::applications_page_widgets {

inline const QColor orange(255, 149, 0);

QLabel* selectable(QLabel* label);
// A column on `owner` with the same margin on every side.
QVBoxLayout* column(QWidget* owner, int spacing, int margin = 0);
// A busy bar with its text, named `name`.
QWidget* progressRow(const QString& text, const char* name, QWidget* parent);
// A rounded block on the category's panel colour, or on `fill`.
RoundedPanel* panel(QWidget* parent, const AdaptiveColor& fill = CategoryTheme::panel());

}  // namespace quarvel::applications_page_widgets
