/*
 * Builds a column of three labels and fills their text in one routine, shared by the constructor
 * and later language switches.
 */
#include "UI/Modules/ModulePreparationPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "UI/Pages/ModuleWidgets.h"

namespace quarvel {

ModulePreparationPage::ModulePreparationPage(ModulePage page, bool english, QWidget* parent)
    : QWidget(parent), page_(page) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 28);
  column->setSpacing(18);
  title_ = moduleWidgets::titleLabel();
  status_ = moduleWidgets::wrappedLabel();
  status_->setObjectName("status");
  untouched_ = moduleWidgets::captionLabel();
  // Adding a label to the layout makes the page its parent, and so its owner.
  for (QLabel* label : {title_, status_, untouched_}) column->addWidget(label);
  column->addStretch(1);
  // Must follow the creation of the labels, since it writes through all three pointers.
  setEnglish(english);
}

void ModulePreparationPage::setEnglish(bool english) {
  title_->setText(title(page_, english));
  status_->setText(moduleWidgets::pick(english, "En preparación", "In preparation"));
  untouched_->setText(moduleWidgets::pick(english, "No se modificaron datos", "No data modified"));
}

}  // namespace quarvel
