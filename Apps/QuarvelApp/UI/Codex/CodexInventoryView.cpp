/*
 * Shows the Codex inventory page: the user picks a root folder, starts a scan, and reads the sizes
 * by category. The state is the root, the report or error, the busy flag and the set of expanded
 * groups; render() redraws every text and the result list from it. scan() runs the service on a
 * pool thread and posts the outcome back to finish() on the main thread, where members and widgets
 * are touched. setBusy() tells the host when work starts and ends, and a stop flag shared with the
 * worker carries a cancellation.
 */
#include "UI/Codex/CodexInventoryView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include "QuarvelCodex/CodexInventory.h"
#include "QuarvelSystem/PathText.h"
#include "UI/Codex/CodexInventoryTexts.h"
#include "UI/Codex/CodexPageWidgets.h"
#include "UI/Pages/ModuleWidgets.h"
#include "UI/Shell/AppFileDialog.h"

namespace quarvel {
namespace {

namespace texts = codex_inventory_texts;
using codex_page_widgets::qt;
using moduleWidgets::pick;

QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QLabel* selectableLabel(const QString& text) {
  QLabel* label = moduleWidgets::captionLabel();
  label->setText(text);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QLabel* headline(const QString& text) {
  QLabel* label = moduleWidgets::wrappedLabel();
  label->setText(text);
  label->setFont(moduleWidgets::headlineFont(label->font()));
  return label;
}

QLabel* caption(const QString& text, const char* name = nullptr) {
  QLabel* label = moduleWidgets::captionLabel();
  label->setText(text);
  if (name != nullptr) label->setObjectName(name);
  return label;
}

}  // namespace

// The home folder is copied into the scan closure, because the closure is called later and on a
// worker thread.
CodexInventoryView::Services CodexInventoryView::systemServices(std::string home) {
  Services services;
  services.scan = [home = std::move(home)](const std::string& root,
                                           const CodexInventoryLimits& limits,
                                           const CodexInventoryCancellation& cancellation) {
    return CodexInventory::scan(root, limits, cancellation, home);
  };
  services.choose = [](QWidget* parent, const QString& start,
                       bool english) -> std::optional<std::string> {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    // Links are not resolved, so a chosen link reaches the scan under its own path and not as its
    // target.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // Codex keeps its home in a hidden folder.
    dialog.setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
    prepareFileDialog(dialog, english, start);
    dialog.setWindowModality(Qt::WindowModal);
    // exec() blocks here with its own event loop. Dismissing the dialog gives no value, which
    // choose() takes as "keep everything as it is".
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QString chosen = dialog.selectedFiles().value(0);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
  };
  return services;
}

// Builds the widgets once, without texts; render() fills them and runs last because it writes to
// every one of them. A given report is shown at once, and no scan starts from here.
CodexInventoryView::CodexInventoryView(Localizer localizer, std::optional<std::string> initialRoot,
                                       std::optional<CodexInventoryReport> initialReport,
                                       bool projectCleanup, Services services, QWidget* parent)
    : QWidget(parent),
      localizer_(std::move(localizer)),
      projectCleanup_(projectCleanup),
      services_(std::move(services)),
      root_(std::move(initialRoot)),
      report_(std::move(initialReport)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);

  auto* header = new QVBoxLayout;
  header->setSpacing(8);
  title_ = moduleWidgets::titleLabel();
  title_->setObjectName("title");
  description_ = moduleWidgets::wrappedLabel();
  rootLabel_ = moduleWidgets::captionLabel();
  rootLabel_->setObjectName("root");
  for (QLabel* label : {title_, description_, rootLabel_}) header->addWidget(label);
  column->addLayout(header);

  projects_ = new QPushButton;
  projects_->setObjectName("projects");
  projects_->setVisible(projectCleanup_);
  // The host is looked up at each click and not stored at construction, when the page may not yet
  // sit inside one. Without a host that can navigate, the click does nothing.
  connect(projects_, &QPushButton::clicked, this, [this] {
    const auto presentation = ModulePresentation::find(*this);
    if (presentation && presentation->navigate) presentation->navigate(ModulePage::codexProjects);
  });
  column->addWidget(projects_, 0, Qt::AlignLeft);

  auto* controls = new QHBoxLayout;
  choose_ = new QPushButton;
  choose_->setObjectName("choose");
  connect(choose_, &QPushButton::clicked, this, &CodexInventoryView::choose);
  inspect_ = new QPushButton;
  inspect_->setObjectName("inspect");
  connect(inspect_, &QPushButton::clicked, this, &CodexInventoryView::scan);
  cancel_ = new QPushButton;
  cancel_->setObjectName("cancel");
  connect(cancel_, &QPushButton::clicked, this, &CodexInventoryView::cancel);
  for (QPushButton* button : {choose_, inspect_, cancel_}) controls->addWidget(button);
  controls->addStretch(1);
  column->addLayout(controls);

  progress_ = new QWidget;
  progress_->setObjectName("progress");
  auto* progressRow = new QHBoxLayout(progress_);
  progressRow->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QProgressBar;
  bar->setRange(0, 0);  // indeterminate
  bar->setTextVisible(false);
  bar->setMaximumWidth(160);
  progressRow->addWidget(bar);
  progressLabel_ = moduleWidgets::plainLabel();
  progressRow->addWidget(progressLabel_);
  progressRow->addStretch(1);
  column->addWidget(progress_);

  errorLabel_ = moduleWidgets::wrappedLabel();
  errorLabel_->setObjectName("error");
  QPalette warning = errorLabel_->palette();
  warning.setColor(QPalette::WindowText, QColor(0xE6, 0x7E, 0x22));  // orange
  errorLabel_->setPalette(warning);
  column->addWidget(errorLabel_);

  auto* content = new QWidget;
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(4, 4, 4, 4);
  list->setSpacing(14);
  // Result widgets sit in a container of their own, so that renderResults() can empty its layout
  // without touching the hint and the notes below.
  results_ = new QWidget;
  results_->setObjectName("results");
  resultsColumn_ = new QVBoxLayout(results_);
  resultsColumn_->setContentsMargins(0, 0, 0, 0);
  resultsColumn_->setSpacing(14);
  list->addWidget(results_);
  hint_ = moduleWidgets::wrappedLabel();
  hint_->setObjectName("hint");
  list->addWidget(hint_);
  auto* scope = new QVBoxLayout;
  scope->setSpacing(8);
  scope->addWidget(divider());
  scopeNote_ = caption({}, "scope");
  privacyNote_ = caption({}, "privacy");
  scope->addWidget(scopeNote_);
  scope->addWidget(privacyNote_);
  list->addLayout(scope);
  list->addStretch(1);
  QScrollArea* scroll = moduleWidgets::scrollArea(content);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  column->addWidget(scroll, 1);

  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  close_ = new QPushButton;
  close_->setObjectName("close");
  // Closes the window that holds the page. When the page is itself that window, the request passes
  // through closeEvent(), which can refuse it.
  connect(close_, &QPushButton::clicked, this, [this] { window()->close(); });
  footer->addWidget(close_);
  column->addLayout(footer);

  render();
}

// The worker may still be running when the page goes. It holds its own reference to the stop flag,
// and the callback it posts finds a null QPointer and does nothing.
CodexInventoryView::~CodexInventoryView() {
  // Nobody can see the result any more.
  if (cancellation_) cancellation_->cancel();
  // finish() will not run for this page any more, so the host that was told of the work is
  // released here; otherwise it would stay busy.
  if (busy_ && reportedTo_ && reportedTo_->busy) reportedTo_->busy(false);
}

bool CodexInventoryView::english() const {
  return texts::isEnglish(localizer_);
}

// The report and the error are kept as values, not as text, so a redraw is enough to show them in
// the new language. A running scan is not affected.
void CodexInventoryView::setLocalizer(const Localizer& localizer) {
  localizer_ = localizer;
  render();
}

// Decided at each show, since the page can be placed in a host after it was built.
void CodexInventoryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Inside a host the page fills what it is given; on its own it is a window
  // of fixed size with a Close button.
  const bool hosted = ModulePresentation::find(*this).has_value();
  close_->setVisible(!hosted);
  if (!hosted && isWindow()) setFixedSize(standaloneSize);
}

void CodexInventoryView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A spontaneous hide comes from the window system, for instance when the window is minimized.
  // The page has not been left then, so the host stays informed as before.
  if (event->spontaneous()) return;
  // The page may be left now; the scan goes on and its report still lands.
  if (const auto presentation = ModulePresentation::find(*this);
      presentation && presentation->busy) {
    // busy_ and reportedTo_ stay as they are, so the end of the scan sends busy(false) once more;
    // the host's callback has to accept a repeated false.
    presentation->busy(false);
  }
}

// A close is refused while a scan runs. The user cancels first, and the page can close once
// finish() has cleared the busy state.
void CodexInventoryView::closeEvent(QCloseEvent* event) {
  if (busy_) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void CodexInventoryView::choose() {
  if (busy_ || !services_.choose) return;
  // The picker starts beside the current root, in the folder that holds it.
  QString start;
  if (root_) {
    const std::string path = withoutTrailingSlashes(*root_);
    const auto slash = path.rfind('/');
    // "/data/codex/" starts the picker in "/data", and "/codex" starts it in "/", where cutting at
    // the slash would leave an empty path. A root without any slash leaves the start empty.
    if (slash != std::string::npos) start = qt(slash == 0 ? "/" : path.substr(0, slash));
  }
  const auto chosen = services_.choose(this, start, english());
  // A dismissed picker keeps the root, the report and the error.
  if (!chosen) return;
  // The old report and error describe the previous root, so they go with it. Choosing the same
  // folder again clears them too, and a new scan must be asked for.
  root_ = *chosen;
  report_.reset();
  error_.reset();
  render();
}

// Starts one scan at a time; without a root, while busy or without a scan service it does nothing.
// The old result is dropped first, so that finish() leaves either a report or an error, not both.
void CodexInventoryView::scan() {
  if (!root_ || busy_ || !services_.scan) return;
  report_.reset();
  error_.reset();
  // Shared by both sides: cancel() raises it through cancellation_ on the main thread, and the
  // worker polls its own copy. The worker's reference keeps the flag alive after the page has
  // dropped its own.
  auto flag = std::make_shared<CodexInventoryCancellation>();
  cancellation_ = flag;
  setBusy(true);
  QPointer<CodexInventoryView> page(this);
  // The closure takes copies of the service and the root, so the worker reads no member of the
  // page, which may change or be destroyed meanwhile.
  QThreadPool::globalInstance()->start([page, flag, scan = services_.scan, root = *root_] {
    const auto outcome = scan(root, limits, *flag);
    // Posted to the application object and not to the page, because the page may be gone by now.
    // The QPointer is tested inside the posted call, on the main thread where the page is also
    // destroyed, so it cannot vanish between the test and finish().
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [page, outcome] {
          if (page) page->finish(outcome);
        },
        Qt::QueuedConnection);
  });
}

// Raises the flag and nothing more. The page stays busy until the worker returns, and the outcome
// lands through finish() like that of a scan that ran to its end.
void CodexInventoryView::cancel() {
  if (cancellation_) cancellation_->cancel();
}

// Runs on the main thread. The outcome is stored before setBusy(false), because that call redraws
// the page, and scanFinished() comes last so that its listeners find the result shown and the page
// idle.
void CodexInventoryView::finish(
    const std::expected<CodexInventoryReport, CodexInventoryError>& outcome) {
  if (outcome) {
    report_ = *outcome;
  } else {
    error_ = outcome.error();
  }
  cancellation_.reset();
  setBusy(false);
  emit scanFinished();
}

// A call that changes nothing returns early, so the host hears each start once. This also redraws,
// which is why callers set their other state first.
void CodexInventoryView::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  // The host found at the start is kept until the end, so the one that was told true is also told
  // false, even if the page has moved to another host in between.
  if (busy_) reportedTo_ = ModulePresentation::find(*this);
  if (reportedTo_ && reportedTo_->busy) reportedTo_->busy(busy_);
  if (!busy_) reportedTo_.reset();
  render();
}

// Writes every text and every visible or enabled state from the members, so it can run after any
// change and in any order with other redraws. Only the result list is rebuilt; the other widgets
// stay the same.
void CodexInventoryView::render() {
  const bool en = english();
  setLocale(QLocale(QString::fromStdString(localizer_.localeIdentifier())));
  title_->setText(pick(en, "Codex · inventario", "Codex · inventory"));
  title_->setAccessibleName(title_->text());
  description_->setText(
      pick(en,
           "Descubre dónde se concentra el espacio de Codex. Solo metadatos: no lee "
           "conversaciones, credenciales ni contenido de archivos. No borra ni usa IA.",
           "See where Codex storage is concentrated. Metadata only: no conversation, credential "
           "or file-content reading. No deletion or AI."));
  // A missing root shows an explanation in place of the path, and the label's selectability
  // follows, since the same label serves both cases.
  if (root_) {
    rootLabel_->setText(qt(*root_));
    rootLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  } else {
    rootLabel_->setText(
        pick(en, "CODEX_HOME no es una ruta absoluta válida. Elige la carpeta de Codex.",
             "CODEX_HOME is not a valid absolute path. Choose your Codex folder."));
    rootLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
  }

  projects_->setText(
      pick(en, "Revisar generados de un proyecto…", "Review project generated folders…"));
  projects_->setEnabled(!busy_);
  choose_->setText(pick(en, "Elegir carpeta de Codex…", "Choose Codex folder…"));
  choose_->setEnabled(!busy_);
  inspect_->setText(pick(en, "Analizar inventario", "Inspect inventory"));
  // A scan needs a root, so the button follows the same conditions that scan() tests.
  inspect_->setEnabled(!busy_ && root_.has_value());
  cancel_->setText(pick(en, "Cancelar", "Cancel"));
  cancel_->setVisible(busy_);
  progressLabel_->setText(pick(en, "Leyendo metadatos…", "Reading metadata…"));
  progress_->setVisible(busy_);

  errorLabel_->setVisible(error_.has_value());
  if (error_) {
    errorLabel_->setText(texts::failure(*error_, localizer_));
    errorLabel_->setAccessibleName(errorLabel_->text());
  }

  // Shown whenever there is neither a report nor a running scan, which includes the time after a
  // failure: the hint then stands below the error.
  hint_->setText(pick(en,
                      "Elige la raíz de Codex si usas una ubicación personalizada y pulsa "
                      "Analizar. Abrir el módulo o elegir carpeta no inicia el inventario.",
                      "Choose your Codex root if you use a custom location, then press Inspect. "
                      "Opening the module or choosing a folder does not start inventory."));
  hint_->setVisible(!report_ && !busy_);
  // The figures are typed into both texts and not taken from the limits passed to the scan, so a
  // change of those limits must be repeated here in both languages.
  scopeNote_->setText(pick(
      en,
      "Alcance: solo la raíz elegida, hasta 25,000 entradas, 24 niveles, 200 elementos de raíz y "
      "100 carpetas de generados; presupuesto de 5 segundos entre operaciones. No sigue enlaces ni "
      "cruza unidades. Permisos, cambios y límites pueden dejar el inventario parcial. No "
      "inspecciona destinos externos configurados en archivos.",
      "Scope: selected root only, up to 25,000 entries, 24 levels, 200 root items and 100 "
      "generated-folder rows; a 5-second budget between operations. No link following or "
      "crossing devices. Permissions, changes and limits can leave partial coverage. External "
      "locations configured in files are not inspected."));
  privacyNote_->setText(pick(
      en,
      "Resultados solo en memoria, sin historial, informes, red o persistencia de esta selección. "
      "Nombres y rutas pueden ser sensibles. Clasificación orientativa; todo permanece sin "
      "modificar.",
      "Results stay in memory, without history, reports, networking or persistence of this "
      "selection. Names and paths may be sensitive. Classification is indicative; everything "
      "stays unchanged."));
  close_->setText(pick(en, "Cerrar", "Close"));
  // Set after the text, which replaces a button's shortcut with its
  // mnemonic. Attached to the button, so Escape acts only while it is shown.
  close_->setShortcut(QKeySequence(Qt::Key_Escape));
  // Matches closeEvent(), which also covers closing by the window's own controls.
  close_->setEnabled(!busy_);
  renderResults();
}

// Rebuilds the list from the report on each redraw. Open groups survive this because their keys
// are in expanded_, not in the deleted widgets.
void CodexInventoryView::renderResults() {
  // takeAt() hands over the layout item, and deleting that does not delete the widget it holds, so
  // both are deleted.
  while (QLayoutItem* item = resultsColumn_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  results_->setVisible(report_.has_value());
  if (!report_) return;
  const CodexInventoryReport& report = *report_;
  resultsColumn_->addWidget(summary(report));
  // Groups follow the order of the category list, and items keep the report's order within their
  // group. A category without items gets no group.
  for (CodexInventoryCategory category : allCodexInventoryCategories) {
    std::vector<CodexInventoryItem> items;
    for (const auto& item : report.items) {
      if (item.category == category) items.push_back(item);
    }
    if (!items.empty()) resultsColumn_->addWidget(categoryGroup(category, items));
  }
  if (!report.projectArtifacts.empty()) {
    resultsColumn_->addWidget(generatedGroup(report.projectArtifacts));
  }
}

// Shows the report's totals: the logical size first, then the allocated blocks as a separate
// figure, since the two can differ for the same files. The notes below tell how far these numbers
// can be relied on.
QWidget* CodexInventoryView::summary(const CodexInventoryReport& report) {
  const bool en = english();
  auto* box = new QWidget;
  box->setObjectName("summary");
  auto* lines = new QVBoxLayout(box);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(8);
  QLabel* status = headline(texts::status(report, localizer_));
  status->setObjectName("status");
  lines->addWidget(status);
  QLabel* logical = moduleWidgets::wrappedLabel();
  logical->setObjectName("logical");
  logical->setText(pick(en, "Tamaño lógico observado", "Observed logical size") + ": " +
                   qt(localizer_.fileBytes(report.total.logicalBytes)));
  lines->addWidget(logical);
  lines->addWidget(caption(pick(en, "Bloques de archivos observados", "Observed file blocks") +
                               ": " + qt(localizer_.fileBytes(report.total.allocatedBytes)),
                           "blocks"));
  QLabel* counts = moduleWidgets::wrappedLabel();
  counts->setObjectName("counts");
  counts->setText(QString::number(report.total.files) + " " +
                  pick(en, "archivos contados", "files counted") + " · " +
                  QString::number(report.visited) + " " +
                  pick(en, "entradas revisadas", "entries checked"));
  lines->addWidget(counts);
  lines->addWidget(caption(
      pick(en,
           "No es espacio recuperable. Btrfs y XFS pueden compartir bloques. Los enlaces duros "
           "repetidos se cuentan una sola vez; omisiones y cambios impiden afirmar un "
           "total completo.",
           "This is not reclaimable space. Btrfs and XFS can share blocks. Repeated hard links are "
           "counted once; omissions and changes prevent a complete-total claim.")));
  lines->addWidget(caption(texts::issueSummary(report, localizer_), "issues"));
  return box;
}

// Pairs a two-line header, made of the title and the group's total, with one row for each item,
// and hands both to disclosure().
QWidget* CodexInventoryView::categoryGroup(CodexInventoryCategory category,
                                           const std::vector<CodexInventoryItem>& items) {
  auto* label = new QWidget;
  auto* labelLines = new QVBoxLayout(label);
  labelLines->setContentsMargins(0, 0, 0, 0);
  labelLines->setSpacing(4);
  QLabel* name = headline(qt(title(category, english())));
  name->setObjectName("groupTitle");
  labelLines->addWidget(name);
  labelLines->addWidget(caption(texts::groupLabel(items, localizer_), "groupLabel"));

  auto* rows = new QWidget;
  auto* rowColumn = new QVBoxLayout(rows);
  rowColumn->setContentsMargins(0, 0, 0, 0);
  rowColumn->setSpacing(0);
  for (const CodexInventoryItem& item : items) {
    auto* row = new QWidget;
    row->setObjectName("row");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 3, 0, 3);
    line->addWidget(selectableLabel(qt(item.path)), 1, Qt::AlignTop);
    QLabel* footprint = caption(texts::footprintLabel(item, localizer_), "footprint");
    // The path takes the stretch and may wrap, while the size stays on one line beside it.
    footprint->setWordWrap(false);
    line->addWidget(footprint, 0, Qt::AlignTop);
    rowColumn->addWidget(row);
  }
  // Keyed by toString(category) and not by the translated title, so an open group stays open when
  // the language changes.
  QWidget* group = disclosure(qt(std::string(toString(category))), name->text(), label, rows);
  group->setObjectName(qt("group." + std::string(toString(category))));
  return group;
}

// Lists folders that are already counted under their project, so they stand apart below a divider
// and no sum is shown for them.
QWidget* CodexInventoryView::generatedGroup(const std::vector<CodexInventoryItem>& items) {
  const bool en = english();
  auto* box = new QWidget;
  box->setObjectName("generated");
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(divider());

  auto* rows = new QWidget;
  auto* rowColumn = new QVBoxLayout(rows);
  rowColumn->setContentsMargins(0, 0, 0, 0);
  rowColumn->setSpacing(0);
  for (const CodexInventoryItem& item : items) {
    auto* row = new QWidget;
    row->setObjectName("row");
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(0, 3, 0, 3);
    lines->setSpacing(3);
    lines->addWidget(selectableLabel(qt(item.path)));
    lines->addWidget(caption(texts::footprintLabel(item, localizer_), "footprint"));
    rowColumn->addWidget(row);
  }
  const QString title =
      pick(en, "Posibles generados dentro de proyectos", "Possible generated project files");
  // This key shares expanded_ with the category keys, so it must differ from every category's
  // toString() text, or the two groups would open together.
  column->addWidget(disclosure("generated", title, headline(title), rows));
  column->addWidget(
      caption(pick(en,
                   "Son subconjuntos de Proyectos; no los sumes otra vez. El nombre .build, "
                   "node_modules o dist no demuestra que sea regenerable ni que no esté en uso. "
                   "Este módulo no consulta Git ni decide si un worktree se puede retirar.",
                   "These are subsets of Projects; do not add them again. Names such as .build, "
                   "node_modules or dist do not prove regenerability or disuse. This module does "
                   "not query Git or decide whether a worktree can be removed.")));
  return box;
}

// Wraps a header and its content in a group that opens and closes, with the state kept in
// expanded_ under the key. Neither choosing a root nor scanning clears that set, so a group left
// open is open again in the next report.
QWidget* CodexInventoryView::disclosure(const QString& key, const QString& name, QWidget* label,
                                        QWidget* content) {
  auto* group = new QWidget;
  auto* column = new QVBoxLayout(group);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* header = new QHBoxLayout;
  auto* toggle = new QToolButton;
  toggle->setObjectName("disclosure");
  toggle->setAutoRaise(true);
  toggle->setCheckable(true);
  const bool open = expanded_.contains(key);
  // Set before the handler is connected, so restoring the state does not run it.
  toggle->setChecked(open);
  toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  toggle->setAccessibleName(name);
  header->addWidget(toggle, 0, Qt::AlignTop);
  header->addWidget(label, 1);
  column->addLayout(header);
  // Indents the content by the width of the arrow button, so that the rows line up with the header
  // label.
  content->setContentsMargins(toggle->sizeHint().width(), 0, 0, 0);
  content->setVisible(open);
  column->addWidget(content);
  // The toggle and the content belong to the same group and are deleted with it, so the captured
  // pointers are valid whenever the toggle emits.
  connect(toggle, &QToolButton::toggled, this, [this, key, toggle, content](bool opened) {
    if (opened) {
      expanded_.insert(key);
    } else {
      expanded_.erase(key);
    }
    toggle->setArrowType(opened ? Qt::DownArrow : Qt::RightArrow);
    content->setVisible(opened);
  });
  return group;
}

}  // namespace quarvel
