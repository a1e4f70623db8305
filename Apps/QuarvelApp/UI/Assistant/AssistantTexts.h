#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace quarvel::assistant_texts {

// The assistant's screens keep their texts inline, as English and Spanish
// pairs written in UTF-8.
inline QString pick(bool english, const char* inEnglish, const char* inSpanish) {
  return QString::fromUtf8(english ? inEnglish : inSpanish);
}

// The warnings' colour.
inline void orange(QLabel& label) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, QColor(255, 149, 0));
  label.setPalette(palette);
}

}  // namespace quarvel::assistant_texts
