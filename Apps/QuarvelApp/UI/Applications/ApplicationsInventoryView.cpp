/*
 * Shows the applications page: a fixed frame of header, notices, progress rows and filter bar
 * above a body that is rebuilt when the model or the removal state reports a change. User input
 * goes the other way, from the widgets into those two objects, whose changed() signals lead back
 * to refresh(). Because the body's widgets are short-lived, what must survive a rebuild, such as
 * the open groups and the detail pane's memory, is kept in the view and passed in. Showing and
 * hiding the page also report to the shell whether a removal runs, and hiding cancels a reading.
 */
#include "UI/Applications/ApplicationsInventoryView.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <unistd.h>

#include <utility>

#include "UI/Applications/ApplicationsFamilyList.h"
#include "UI/Applications/ApplicationsInventoryTexts.h"
#include "UI/Applications/ApplicationsPageContext.h"
#include "UI/Applications/ApplicationsPageWidgets.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/RecoveryFolderText.h"
#include "UI/Pages/RevealButton.h"
#include "UI/Pages/RoundedPanel.h"
#include "UI/Shell/CategoryPageParts.h"
#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/ModulePresentation.h"
#include "UI/Shell/OutcomeHeadline.h"
#include "UI/Shell/SymbolIcons.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using application_texts::pick;
using category_page::paintText;
using category_page::secondaryLabel;

using namespace applications_page_widgets;

ApplicationsInventoryView::ApplicationsInventoryView(
    bool english, ApplicationsInventoryModel& model, ApplicationRemovalState& removal,
    ApplicationRemovalPolicy policy, ApplicationRemovalDemoSwitches demo, PlatformFormats formats,
    QWidget* parent, FileManagerCalls fileManager)
    : QWidget(parent),
      english_(english),
      model_(&model),
      removal_(&removal),
      policy_(std::move(policy)),
      demoSwitches_(std::move(demo)),
      formats_(std::move(formats)),
      fileManager_(std::move(fileManager)) {
  // Order matters here: the context is made before the body widgets that borrow it by reference,
  // and the fixed widgets before the first refresh(), which uses them without testing for null.
  context_ = std::make_unique<ApplicationsPageContext>(ApplicationsPageContext{
      .page = *this,
      .english = english_,
      .model = model_,
      .removal = removal_,
      .policy = policy_,
      .formats = formats_,
      .showInFileManager = [this](QPushButton* button,
                                  const std::string& path) { showInFileManager(button, path); },
  });
  setObjectName(QStringLiteral("applicationsInventoryView"));
  category_page::paint(*this);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Link, CategoryTheme::accent().resolve(*this));
  setPalette(palette);

  auto* page = column(this, 16, 24);
  page->addWidget(makeHeader());

  notice_ = selectable(makeLabel(QString(), TextStyle::callout, nullptr));
  notice_->setObjectName(QStringLiteral("removalNotice"));
  // The notice has no symbol of its own; a move that left the application
  // behind gets the warning's.
  noticeRow_ = makeOutcomeHeadline({}, notice_, 1, 1, this);
  page->addWidget(noticeRow_);
  recoveryButton_ = new QPushButton(
      pick(english_, "Show recovery folder", "Mostrar carpeta de recuperación"), this);
  recoveryButton_->setObjectName(QStringLiteral("recoveryButton"));
  connect(recoveryButton_, &QPushButton::clicked, this, [this] {
    if (removal_ && removal_->recoveryURL()) {
      QDesktopServices::openUrl(
          QUrl::fromLocalFile(QString::fromStdString(*removal_->recoveryURL())));
    }
  });
  page->addWidget(recoveryButton_, 0, Qt::AlignLeft);
  removalProgress_ = progressRow(
      pick(english_, "Processing application…", "Procesando aplicación…"), "removalProgress", this);
  page->addWidget(removalProgress_);
  readingProgress_ = progressRow(
      pick(english_, "Reading inventory and metadata…", "Leyendo inventario y metadatos…"),
      "readingProgress", this);
  page->addWidget(readingProgress_);
  page->addWidget(makeFilterBar());

  body_ = new QWidget(this);
  bodyColumn_ = column(body_, 16);
  page->addWidget(body_, 1);

  connect(&model, &ApplicationsInventoryModel::changed, this, &ApplicationsInventoryView::refresh);
  connect(&removal, &ApplicationRemovalState::changed, this, [this] {
    // changed() need not mean that a removal began or ended; comparing with the last reported
    // value passes only a real switch on to the shell.
    if (removal_ && removal_->removing() != reportedRemoving_) reportBusy(removal_->removing());
    refresh();
  });
  // Nothing above sets the visibility or enabled state of the controls, so this first call brings
  // the page in line with the model.
  refresh();
}

ApplicationsInventoryView::~ApplicationsInventoryView() = default;

QWidget* ApplicationsInventoryView::makeHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  auto* titles = new QWidget(header);
  auto* titleColumn = column(titles, 4);
  QLabel* title =
      makeLabel(pick(english_, "Applications", "Aplicaciones"), TextStyle::largeTitle, titles);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  title->setAccessibleDescription(QStringLiteral("heading"));
  titleColumn->addWidget(title);
  titleColumn->addWidget(
      secondaryLabel(pick(english_, "Applications, Homebrew tools and web apps.",
                          "Aplicaciones, herramientas Homebrew y aplicaciones web."),
                     TextStyle::body, titles));
  row->addWidget(titles, 1);

  demoButton_ = new QPushButton(QStringLiteral("Demo"), header);
  demoButton_->setObjectName(QStringLiteral("demo"));
  connect(demoButton_, &QPushButton::clicked, this, &ApplicationsInventoryView::demo);
  cancelButton_ = new QPushButton(pick(english_, "Cancel", "Cancelar"), header);
  cancelButton_->setObjectName(QStringLiteral("cancel"));
  connect(cancelButton_, &QPushButton::clicked, this, [this] {
    if (model_) model_->cancel();
  });
  analyzeButton_ = new QPushButton(pick(english_, "Analyze", "Analizar"), header);
  analyzeButton_->setObjectName(QStringLiteral("analyze"));
  analyzeButton_->setDefault(true);
  connect(analyzeButton_, &QPushButton::clicked, this, [this] {
    if (!model_ || !removal_) return;
    // The plan and the notice belong to the result that scan() is about to drop, so they are
    // cleared first.
    removal_->clearPlan();
    removal_->clearNotice();
    model_->scan();
  });
  row->addWidget(demoButton_, 0, Qt::AlignTop);
  row->addWidget(cancelButton_, 0, Qt::AlignTop);
  row->addWidget(analyzeButton_, 0, Qt::AlignTop);
  return header;
}

QWidget* ApplicationsInventoryView::makeFilterBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(makeLabel(pick(english_, "Type", "Tipo"), TextStyle::body, bar));
  filter_ = new QComboBox(bar);
  filter_->setObjectName(QStringLiteral("filter"));
  filter_->setAccessibleName(pick(english_, "Type", "Tipo"));
  filter_->setFixedWidth(150);
  // The visible text is translated while the item data holds the word the model filters by, so
  // these words must stay equal to those passesFilter() accepts.
  filter_->addItem(pick(english_, "All", "Todo"), QStringLiteral("all"));
  filter_->addItem(pick(english_, "Applications", "Aplicaciones"), QStringLiteral("mac"));
  filter_->addItem(QStringLiteral("Homebrew"), QStringLiteral("brew"));
  filter_->addItem(pick(english_, "Web apps", "Apps web"), QStringLiteral("web"));
  // Connected after the items are added, because the first one becomes current on insertion and
  // would emit. Index -1, meaning that no entry is chosen, is kept from the model.
  connect(filter_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (model_ && index >= 0) model_->setFilter(filter_->itemData(index).toString().toStdString());
  });
  row->addWidget(filter_);
  search_ = new QLineEdit(bar);
  search_->setObjectName(QStringLiteral("search"));
  search_->setPlaceholderText(pick(english_, "Find application", "Buscar aplicación"));
  search_->setClearButtonEnabled(true);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (model_) model_->setSearch(text.toStdString());
  });
  row->addWidget(search_, 1);
  return bar;
}

// Copies the state of both objects into the widgets. Two conditions gate the controls: busy swaps
// Analyze for Cancel and disables the demo, while locked disables Analyze, the demo, the filter
// and the search.
void ApplicationsInventoryView::refresh() {
  if (!model_ || !removal_) return;
  const bool busy = model_->busy();
  const bool locked = removal_->locked();
  demoButton_->setVisible(ApplicationRemovalPolicy::demoRoot(demoSwitches_).has_value());
  demoButton_->setEnabled(!busy && !locked);
  cancelButton_->setVisible(busy);
  analyzeButton_->setVisible(!busy);
  analyzeButton_->setEnabled(!locked);

  noticeRow_->setVisible(removal_->removalNotice().has_value());
  notice_->setText(removal_->removalNotice().value_or(QString()));
  // The outcome is given as done out of total for a single move: 0 of 1 after a failed one, 1 of 1
  // otherwise.
  showOutcome(*noticeRow_, {}, removal_->moveFailed() ? 0 : 1, 1);
  recoveryButton_->setVisible(removal_->recoveryURL().has_value());
  removalProgress_->setVisible(removal_->removing());
  readingProgress_->setVisible(busy);

  {
    // The values below come from the model; without the blockers, writing them would send them
    // back to it as if the user had entered them.
    const QSignalBlocker blockFilter(filter_);
    const QSignalBlocker blockSearch(search_);
    // findData() gives -1 for a filter without an entry here, such as "cask", and the box then
    // shows no choice.
    const int index = filter_->findData(QString::fromStdString(model_->filter()));
    filter_->setCurrentIndex(index);
    // Writing the same text again would move the cursor to the end and disturb typing in the
    // middle of a word, as each edit leads back here.
    if (search_->text().toStdString() != model_->search()) {
      search_->setText(QString::fromStdString(model_->search()));
    }
  }
  filter_->setEnabled(!locked);
  search_->setEnabled(!locked);
  rebuildBody();
}

void ApplicationsInventoryView::rebuildBody() {
  // Read while the old list still exists; 0 when the body had none, as on the first build.
  const int scrolled = listArea_ ? listArea_->verticalScrollBar()->value() : 0;
  listArea_ = nullptr;
  // takeAt() hands over the layout item but not its widget, so the two are disposed of separately;
  // a stretch has no widget.
  while (QLayoutItem* item = bodyColumn_->takeAt(0)) {
    // Later: the press that led here may come from inside the old body.
    if (item->widget()) {
      // Hidden at once, since deletion waits for the event loop and the old body would otherwise
      // still be drawn with the new one.
      item->widget()->hide();
      item->widget()->deleteLater();
    }
    delete item;
  }
  // There are three cases: a result, nothing read yet, and a reading under way. In the last,
  // scan() has already dropped the result, so the body holds only a stretch and the progress row
  // above tells what is happening.
  if (model_->result()) {
    bodyColumn_->addWidget(makeResults(body_), 1);
    if (listArea_) listArea_->verticalScrollBar()->setValue(scrolled);
  } else if (!model_->busy()) {
    auto* welcome = panel(body_);
    welcome->setObjectName(QStringLiteral("welcome"));
    auto* layout = column(welcome, 8, 20);
    layout->addWidget(makeLabel(
        pick(english_, "Everything installed, in one place.", "Todo lo instalado, en un lugar."),
        TextStyle::title2, welcome));
    layout->addWidget(makeLabel(pick(english_,
                                     "Press Analyze applications. No folder selection and nothing "
                                     "is deleted.",
                                     "Pulsa Analizar aplicaciones. No necesitas elegir carpetas y "
                                     "no se elimina nada."),
                                TextStyle::body, welcome));
    bodyColumn_->addWidget(welcome);
    bodyColumn_->addStretch(1);
  } else {
    bodyColumn_->addStretch(1);
  }
}

QWidget* ApplicationsInventoryView::makeResults(QWidget* parent) {
  // Requires a result, which rebuildBody() has tested. The reference points into the model, so
  // nothing in this method may start a reading or drop an item.
  const ApplicationInventoryResult& result = *model_->result();
  auto* results = new QWidget(parent);
  results->setObjectName(QStringLiteral("results"));
  auto* layout = column(results, 12);

  // Counts the whole result and not what the filter leaves: with 40 applications and 3 visible it
  // still says 40.
  QLabel* summary = secondaryLabel(
      QString::number(result.applications.size()) + QLatin1Char(' ') +
          pick(english_, "applications found · select one to see available actions",
               "aplicaciones encontradas · selecciona una para ver qué puedes hacer"),
      TextStyle::caption, results);
  summary->setObjectName(QStringLiteral("summary"));
  layout->addWidget(summary);

  // What an interrupted removal left outside the Trash, with its item.
  for (const std::string& folder : model_->stranded().recoveryFolders) {
    QLabel* stranded =
        selectable(makeLabel(recoveryFolderText(folder, english_), TextStyle::callout, results));
    stranded->setObjectName(QStringLiteral("strandedEntry"));
    paintText(*stranded, orange);
    layout->addWidget(stranded);
  }

  // One notice at most, and cancellation comes first: a cancelled reading with 5 omissions says
  // only that it was cancelled, and the counts further down give the 5.
  std::optional<std::pair<std::string_view, QString>> readingNotice;
  if (result.cancelled) {
    readingNotice = {"stop.circle", pick(english_, "Analysis cancelled · partial results",
                                         "Análisis cancelado · resultados parciales")};
  } else if (result.limited || result.omissions >= 1) {
    readingNotice = {"info.circle",
                     pick(english_, "Reading limits: some sizes may be partial or not measured.",
                          "Hay límites de lectura: algunos tamaños pueden ser parciales o estar "
                          "sin medir.")};
  }
  if (readingNotice) {
    QWidget* label =
        makeSymbolLabel(readingNotice->first, readingNotice->second, TextStyle::caption, results);
    label->setObjectName(QStringLiteral("readingNotice"));
    // The label is found by its object name, so makeSymbolLabel() must go on naming its text
    // "text".
    paintText(*label->findChild<QLabel*>(QStringLiteral("text")), orange);
    layout->addWidget(label);
  }

  auto* sideBySide = new QWidget(results);
  auto* row = new QHBoxLayout(sideBySide);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(18);
  listArea_ = new ApplicationsFamilyList(*context_, expandedGroups_, sideBySide);
  row->addWidget(listArea_, 1);
  // selected() ignores the filter, so the pane stays open while its installation is hidden from
  // the list. With no selection the list gets the full width.
  if (const auto selected = model_->selected()) {
    auto* detailArea = new QScrollArea(sideBySide);
    detailArea->setObjectName(QStringLiteral("detailArea"));
    detailArea->setFrameShape(QFrame::NoFrame);
    detailArea->setWidgetResizable(true);
    detailArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detailArea->viewport()->setAutoFillBackground(false);
    detailArea->setFixedWidth(285);
    detailArea->setWidget(
        new ApplicationDetailPane(*context_, *selected, detailMemory_, detailArea));
    row->addWidget(detailArea, 0);
  }
  layout->addWidget(sideBySide, 1);

  // Also appears when the inventory itself is empty, as no installation is visible then either.
  if (model_->visible().empty()) {
    QLabel* empty = makeLabel(
        pick(english_, "No items match this filter.", "No hay elementos con este filtro."),
        TextStyle::body, results);
    empty->setObjectName(QStringLiteral("emptyFilter"));
    layout->addWidget(empty);
  }

  auto* checked = new QWidget;
  auto* checkedColumn = column(checked, 6);
  checkedColumn->addWidget(secondaryLabel(
      pick(english_,
           "Bounded inventory of common locations. No data does not mean never used. Logical "
           "package sizes exclude external personal data, may be partial and are not recoverable "
           "space. Browser extensions and custom Homebrew prefixes are not included. No Homebrew "
           "commands, uninstallers or AI run.",
           "Inventario acotado de ubicaciones habituales. Sin dato no significa nunca usado. "
           "Tamaños lógicos de los paquetes; no incluyen datos personales externos, pueden ser "
           "parciales y no equivalen a espacio recuperable. No incluye extensiones de navegador o "
           "prefijos Homebrew personalizados. No ejecuta Homebrew, desinstaladores o IA."),
      TextStyle::caption, checked));
  QLabel* counts =
      secondaryLabel(pick(english_, "Locations read", "Ubicaciones leídas") + QStringLiteral(": ") +
                         QString::number(result.rootsRead) + QStringLiteral(" · ") +
                         pick(english_, "Not present", "No presentes") + QStringLiteral(": ") +
                         QString::number(result.missingRoots) + QStringLiteral(" · ") +
                         pick(english_, "Omissions", "Omisiones") + QStringLiteral(": ") +
                         QString::number(result.omissions),
                     TextStyle::caption, checked);
  counts->setObjectName(QStringLiteral("counts"));
  checkedColumn->addWidget(counts);
  auto* group = new DisclosureGroup(
      pick(english_, "What is checked and details", "Qué se revisa y detalles"), checked, results);
  group->setObjectName(QStringLiteral("checkedDetails"));
  // Each rebuild makes a new group that knows nothing of the old one; the view's flag carries over
  // the state the user left it in.
  group->setOpen(checkedOpen_);
  connect(group->header(), &QToolButton::clicked, this,
          [this, group] { checkedOpen_ = group->isOpen(); });
  layout->addWidget(group);
  return results;
}

// The lambda holds its own copy of the path because it may run after the caller's string is gone.
// Permission is read once, so a button made during a removal stays blocked until a later refresh()
// rebuilds the body with new ones.
void ApplicationsInventoryView::showInFileManager(QPushButton* button, const std::string& path) {
  RevealButton::attach(button, [this, path] {
    return std::optional(revealRequest(
        this, english_, path,
        fileManagerService(RevealTarget::item, RevealStyle::selectItem, fileManager_)));
  })->setAllowed(!removal_->removing());
}

void ApplicationsInventoryView::demo() {
  // Worked out again here rather than inferred from the button being visible; without a sandbox
  // nothing is cleared or scanned.
  const auto root = ApplicationRemovalPolicy::demoRoot(demoSwitches_);
  if (!root || !model_ || !removal_) return;
  removal_->clearPlan();
  removal_->clearNotice();
  // Options passed to scan() replace the user's, which it would otherwise resolve on the worker.
  ApplicationInventoryOptions options(policy_.context.home);
  // The sandbox holds bundles, AppImages and desktop entries side by side.
  options.appRoots = {*root};
  options.desktopEntryRoots = {*root};
  // The remaining roots are emptied and Spotlight is off so that installations of the real
  // computer do not mix with the sandbox's.
  options.flatpakRoots.clear();
  options.cellarRoots.clear();
  options.caskRoots.clear();
  options.spotlight = false;
  model_->scan(std::move(options));
}

void ApplicationsInventoryView::reportBusy(bool busy) {
  reportedRemoving_ = busy;
  if (auto presentation = ModulePresentation::find(*this); presentation && presentation->busy) {
    presentation->busy(busy);
  }
}

void ApplicationsInventoryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // hideEvent() reported idle, so a removal still running has to be announced again when the page
  // returns.
  reportBusy(removal_ && removal_->removing());
}

void ApplicationsInventoryView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Hiding cancels a reading but leaves a removal to go on; showEvent() reports that one again.
  if (model_ && model_->busy()) model_->cancel();
  reportBusy(false);
}

}  // namespace quarvel
