/*
 * Creates its widgets once, mostly without text, and fills them in on each refresh, so refresh has
 * to run before the labels and the filter show anything. Typing and filter choices go to the
 * controller, which holds the query and filter. A refresh reads them back, along with the mode and
 * language, and has to do so without disturbing the user or writing a changed value in return.
 */
#include "UI/Codex/CodexProjectListControls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "Platform/CodexProjectDecisionsObject.h"
#include "QuarvelCodex/CodexProjectDisposition.h"
#include "UI/Codex/CodexPageContext.h"
#include "UI/Codex/CodexPageWidgets.h"
#include "UI/Codex/CodexProjectCleanupTexts.h"
#include "UI/Pages/ModuleWidgets.h"

namespace quarvel {

using namespace codex_page_widgets;
using codex_project_texts::pick;

CodexProjectListControls::CodexProjectListControls(const CodexPageContext& page) : page_(page) {
  setObjectName("listControls");
  auto* controls = new QVBoxLayout(this);
  controls->setContentsMargins(0, 0, 0, 0);
  controls->setSpacing(12);
  listCaption_ = caption({}, "listCaption");
  controls->addWidget(listCaption_);
  search_ = new QLineEdit;
  search_->setObjectName("search");
  search_->setClearButtonEnabled(true);
  connect(search_, &QLineEdit::textChanged, this,
          [this](const QString& text) { page_.controller.setQuery(text); });
  controls->addWidget(search_);
  auto* filterRow = new QHBoxLayout;
  showLabel_ = moduleWidgets::plainLabel();
  filter_ = new QComboBox;
  filter_->setObjectName("filter");
  // The activated signal comes from a user's choice and not from code. That lets refresh clear and
  // refill the box without sending a passing selection to the controller as a new filter.
  connect(filter_, &QComboBox::activated, this, [this](int index) {
    page_.controller.setDispositionFilter(filter_->itemData(index).toString());
  });
  showLabel_->setBuddy(filter_);
  filterRow->addWidget(showLabel_);
  filterRow->addWidget(filter_);
  filterRow->addStretch(1);
  controls->addLayout(filterRow);
  unavailable_ = painted(wrapped({}, "decisionsUnavailable"), orange);
  controls->addWidget(unavailable_);
}

void CodexProjectListControls::refresh() {
  const bool en = page_.english();
  const CodexProjectCleanupController& controller = page_.controller;
  const bool category = controller.categoryMode();
  listCaption_->setText(pick(en,
                             "Orden por modificación reciente observada, no frecuencia de uso. "
                             "Las fechas no prueban abandono ni autorizan borrar.",
                             "Sorted by observed recent modification, not usage frequency. Dates "
                             "do not prove abandonment or authorize deletion."));
  listCaption_->setVisible(!category);
  search_->setPlaceholderText(
      category ? pick(en, "Buscar proyecto o recordatorio", "Search project or reminder")
               : pick(en, "Buscar por nombre o ruta", "Search by name or path"));
  search_->setAccessibleName(search_->placeholderText());
  // Setting the text moves the cursor to the end, which would disrupt typing in the middle of a
  // word, so equal text is left alone. When the text differs, textChanged fires and hands the
  // controller the query it already holds.
  if (search_->text() != controller.query()) search_->setText(controller.query());
  showLabel_->setText(pick(en, "Mostrar", "Show"));
  showLabel_->setVisible(category);
  filter_->setVisible(category);
  // Rebuilt each time because the titles depend on the language. Clearing also drops the
  // selection, which is restored from the controller after the items are back.
  filter_->clear();
  filter_->addItem(pick(en, "Todos", "All"), QStringLiteral("all"));
  filter_->addItem(pick(en, "Sin conservados", "Exclude kept"), QStringLiteral("available"));
  for (CodexProjectDisposition disposition : allCodexProjectDispositions) {
    filter_->addItem(qt(std::string(title(disposition, en))),
                     qt(std::string(toString(disposition))));
  }
  // Items are matched by their stored data, not by title, so a change of language keeps the
  // choice. A filter that isn't in the list gives -1, which becomes 0 and shows "All".
  filter_->setCurrentIndex(std::max(0, filter_->findData(controller.dispositionFilter())));
  unavailable_->setText(pick(en,
                             "No se pudieron verificar tus marcas. La limpieza permanece "
                             "bloqueada.",
                             "Your decisions could not be verified. Cleanup remains blocked."));
  unavailable_->setVisible(category && page_.decisions.unavailable());
}

}  // namespace quarvel
