#pragma once

#include <QString>

#include <set>

class QWidget;

namespace quarvel {

// The project clean-up page's collapsible groups: each is closed at first
// and stays open across redraws once opened, remembered by its key.
class CodexDisclosures {
 public:
  // A group titled `title` around `content`, open when `key` was opened.
  QWidget* group(const QString& key, const QString& title, QWidget* content);

 private:
  std::set<QString> opened_;
};

}  // namespace quarvel
