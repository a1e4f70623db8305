#pragma once

#include <QString>

#include <string_view>

#include "UI/Shell/TextStyle.h"
#include "UI/StorageAreas/StorageAreaWidgets.h"

class QPushButton;
class QLabel;
class QScrollArea;
class QWidget;

// The small building blocks of the clean-up screens.
namespace quarvel::cleanup_widgets {

// Plain and selectable labels, as on the storage-area screens.
using storage_area_widgets::label;
using storage_area_widgets::selectableLabel;
// A symbol and a text; `text` names the text part for later colouring.
QWidget* symbolLabel(std::string_view symbol, const QString& text, TextStyle style,
                     QWidget* parent = nullptr);
// The text part of a symbol label.
QLabel* textOf(QWidget* symbolLabel);

void paintOrange(QLabel& label);
void paintAccent(QLabel& label);
// A button whose action cannot be taken back from the app.
void makeDestructive(QPushButton& button);

// A frameless vertical scroll area that shows its parent's background.
QScrollArea* scrollArea(QWidget* content, QWidget* parent = nullptr);

}  // namespace quarvel::cleanup_widgets
