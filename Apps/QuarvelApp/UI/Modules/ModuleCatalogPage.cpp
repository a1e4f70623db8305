/*
 * Shows a row for each module in the catalog and installs, uninstalls or opens it. Both refresh
 * and change go through start, which runs the work off the page in a task, reads back what is
 * installed and hands the answer to update. One task runs at a time, guarded by busy_: a change
 * asked for meanwhile is dropped, while a refresh is remembered and run afterwards.
 */
#include "UI/Modules/ModuleCatalogPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

#include "UI/Pages/ModuleWidgets.h"
#include "UI/Shell/DetachedTask.h"
#include "UI/Shell/ModulePresentation.h"

namespace quarvel {

ModuleCatalogPage::ModuleCatalogPage(ModuleRegistry registry, bool english, QWidget* parent)
    : QWidget(parent), registry_(std::move(registry)), english_(english) {
  auto* content = new QWidget;
  QVBoxLayout* column = moduleWidgets::pageColumn(content, title_, intro_);

  for (const OptionalModule& module : OptionalModule::catalog()) {
    auto* line = new QHBoxLayout;
    auto* name = moduleWidgets::plainLabel(QString::fromStdString(module.title));
    name->setFont(moduleWidgets::headlineFont(name->font()));
    line->addWidget(name);
    line->addStretch(1);
    Row row{new QPushButton, new QPushButton, new QPushButton};
    const QString id = QString::fromStdString(module.id);
    row.open->setObjectName("open." + id);
    row.uninstall->setObjectName("uninstall." + id);
    row.install->setObjectName("install." + id);
    for (QPushButton* button : {row.open, row.uninstall, row.install}) line->addWidget(button);
    // Each slot holds its own copy of the module, so it does not depend on the loop variable.
    connect(row.open, &QPushButton::clicked, this, [this, module] { open(module); });
    connect(row.uninstall, &QPushButton::clicked, this, [this, module] { change(module, false); });
    connect(row.install, &QPushButton::clicked, this, [this, module] { change(module, true); });
    column->addLayout(line);
    // Pushed in catalog order, one row per module; update pairs rows_[i] with catalog()[i].
    rows_.push_back(row);
  }

  messageLabel_ = moduleWidgets::wrappedLabel();
  messageLabel_->setObjectName("message");
  messageLabel_->setStyleSheet("color: #FF9500;");
  column->addWidget(messageLabel_);
  column->addStretch(1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(moduleWidgets::scrollArea(content));

  retranslate();
  // Until showEvent brings the first answer installed_ is empty, so the rows offer "Install
  // module".
  update();
}

void ModuleCatalogPage::setEnglish(bool english) {
  english_ = english;
  retranslate();
}

void ModuleCatalogPage::refresh() {
  if (busy_) {
    // The running task may already have read the module in question, so its answer could be out of
    // date; one more run follows it.
    refreshAfter_ = true;
    return;
  }
  // An empty function means no change, only the reading; a message already shown stays.
  start({}, false);
}

void ModuleCatalogPage::change(const OptionalModule& module, bool install) {
  if (busy_) return;
  start(
      [module, install](const ModuleRegistry& registry) {
        // Both calls are reduced to success or failure, as the page has one message for either.
        return install ? registry.install(module).has_value()
                       : registry.uninstall(module).has_value();
      },
      true);
}

// Runs `work`, if there is one, on a copy of the registry and then reads every module again, so
// the rows show what is really there even after a failed change.
void ModuleCatalogPage::start(std::function<bool(const ModuleRegistry& registry)> work,
                              bool reportsChange) {
  struct Answer {
    bool changed = true;
    std::set<std::string> installed;
  };
  // Set before the task starts, so that the buttons are disabled and no second change can slip in.
  busy_ = true;
  update();
  const bool started = startDetached(
      this,
      [registry = registry_, work = std::move(work)] {
        Answer answer;
        if (work) answer.changed = work(registry);
        for (const OptionalModule& module : OptionalModule::catalog()) {
          auto bytes = registry.read(module);
          // Only an exact match of the bytes counts as installed. A module that is unreadable or
          // differs shows as not installed, and its row offers to install it.
          if (bytes && *bytes == module.data()) answer.installed.insert(module.id);
        }
        return answer;
      },
      [this, reportsChange](Answer answer) {
        // Cleared before the refresh below, which would otherwise only set refreshAfter_ again.
        busy_ = false;
        installed_ = std::move(answer.installed);
        // One message for every failure; it keeps the language it was shown in.
        if (reportsChange) {
          message_ =
              answer.changed
                  ? QString()
                  : moduleWidgets::pick(
                        english_, "No se pudo cambiar el módulo. No se modificaron tus datos.",
                        "Could not change the module. Your data was not modified.");
        }
        update();
        // The flag is cleared as it is read, so three refreshes asked for during one task lead to
        // a single further run.
        if (std::exchange(refreshAfter_, false)) refresh();
      });
  if (!started) {
    // No answer will come, so the buttons are enabled again here; installed_ and the message stay
    // as they were.
    busy_ = false;
    update();
  }
}

void ModuleCatalogPage::open(const OptionalModule& module) {
  const auto page = modulePageFromString(module.id);
  const auto presentation = ModulePresentation::find(*this);
  // Does nothing when the id names no page or the host offers no navigation.
  if (page && presentation && presentation->navigate) presentation->navigate(*page);
}

void ModuleCatalogPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Read anew at each show, since the modules may have changed while the page was hidden.
  refresh();
}

void ModuleCatalogPage::retranslate() {
  title_->setText(moduleWidgets::pick(english_, "Módulos opcionales", "Optional modules"));
  intro_->setText(moduleWidgets::pick(
      english_,
      "Instala los módulos incluidos que necesites. No descargan ejecutables ni permiten código "
      "externo; desinstalar el módulo no elimina datos de Docker, cachés o aplicaciones.",
      "Install the included modules you need. They never download executables or allow external "
      "code; uninstalling a module does not delete Docker, cache or application data."));
  for (const Row& row : rows_) {
    row.open->setText(moduleWidgets::pick(english_, "Abrir", "Open"));
    row.uninstall->setText(moduleWidgets::pick(english_, "Desinstalar módulo", "Uninstall module"));
    row.install->setText(moduleWidgets::pick(english_, "Instalar módulo", "Install module"));
  }
}

// Hides QWidget::update, so a call inside this class sets the buttons and the message rather than
// asking for a repaint.
void ModuleCatalogPage::update() {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const bool isInstalled = installed_.contains(OptionalModule::catalog()[i].id);
    rows_[i].open->setVisible(isInstalled);
    rows_[i].uninstall->setVisible(isInstalled);
    rows_[i].install->setVisible(!isInstalled);
    for (QPushButton* button : {rows_[i].open, rows_[i].uninstall, rows_[i].install}) {
      button->setEnabled(!busy_);
    }
  }
  messageLabel_->setText(message_);
  messageLabel_->setVisible(!message_.isEmpty());
}

}  // namespace quarvel
