#pragma once

#include <QString>

// The texts of the installations block of the Python and Java pages.
namespace quarvel::developer_texts {

// The English or the Spanish text of a pair.
inline QString pick(bool english, const char* en, const char* es) {
  return QString::fromUtf8(english ? en : es);
}

// The three texts that differ between the two pages.
struct InventoryTexts {
  QString kept;     // what clean-up never touches
  QString inspect;  // the button that reads the installations
  QString partial;  // below a list that may be incomplete
};

InventoryTexts python(bool english);
InventoryTexts java(bool english);

// Beside the indicator while the installations are read.
QString checking(bool english);

}  // namespace quarvel::developer_texts
