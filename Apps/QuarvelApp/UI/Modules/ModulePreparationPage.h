#pragma once

#include <QWidget>

#include "UI/Shell/ModulePage.h"

class QLabel;

namespace quarvel {

// Stands in for a module page whose feature is not in this build yet: it
// names the page, says it is in preparation, and reads and changes nothing.
class ModulePreparationPage : public QWidget {
  Q_OBJECT

 public:
  ModulePreparationPage(ModulePage page, bool english, QWidget* parent = nullptr);

  void setEnglish(bool english);

 private:
  ModulePage page_;
  QLabel* title_;
  QLabel* status_;
  QLabel* untouched_;
};

}  // namespace quarvel
