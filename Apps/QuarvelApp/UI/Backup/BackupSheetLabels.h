#pragma once

#include <QColor>
#include <QString>

#include <optional>
#include <string>

#include "UI/Shell/TextStyle.h"

class QCheckBox;
class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace quarvel {

// The small pieces the backup and deletion sheets are built of.
namespace backupSheet {

inline const QColor orange(255, 149, 0);

inline QString qt(const std::string& text) {
  return QString::fromStdString(text);
}

// The Spanish or the English text of a pair.
inline QString pick(bool english, const char* spanish, const char* englishText) {
  return QString::fromUtf8(english ? englishText : spanish);
}
// A column on `owner` without margins, its rows `spacing` apart.
QVBoxLayout* blockColumn(QWidget* owner, int spacing);

QLabel* label(const QString& text, int style, const char* name = nullptr);
inline QLabel* styled(const QString& text, TextStyle style, const char* name = nullptr) {
  return label(text, static_cast<int>(style), name);
}
QLabel* caption(const QString& text, const char* name = nullptr);
// Orange, as every warning and failure of these sheets.
QLabel* warning(QLabel* label);
QLabel* selectable(QLabel* label);
// The label, given the object name `name`.
QLabel* named(QLabel* label, const char* name);
// A path the user may select and copy, in the caption font.
QLabel* path(const QString& text, const char* name = nullptr);
QFrame* divider();
// A toggle whose long label wraps instead of being cut at the sheet's edge;
// clicking the label toggles it too. The box is named `name`.
QWidget* wrappingToggle(QCheckBox* box, const QString& text, const char* name);
// The platform's modal folder dialog in the sheet's language, starting in the
// home folder, which may create folders.
std::optional<QString> chooseFolder(QWidget* parent, bool english);

}  // namespace backupSheet
}  // namespace quarvel
