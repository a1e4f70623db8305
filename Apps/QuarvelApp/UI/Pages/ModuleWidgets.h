#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace quarvel::moduleWidgets {

// The Spanish or the English text of an inline pair.
inline QString pick(bool english, const char* es, const char* en) {
  return QString::fromUtf8(english ? en : es);
}

// Labels of the module pages. Every one shows plain text only, so a path or
// a name can never be read as markup.
QLabel* plainLabel(const QString& text = {});
QLabel* wrappedLabel();
QLabel* titleLabel();  // bold, second-level title size
QLabel* captionLabel();

QFont headlineFont(QFont base);

// The top of every module page: a column with the page's insets and
// spacing, holding its title and its introduction.
QVBoxLayout* pageColumn(QWidget* page, QLabel*& title, QLabel*& intro);

// A frameless vertical scroll area around the content.
QScrollArea* scrollArea(QWidget* content);

}  // namespace quarvel::moduleWidgets
