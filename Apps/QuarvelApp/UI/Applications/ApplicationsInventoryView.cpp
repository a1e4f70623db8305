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

#include "QuarvelApplications/ApplicationGrouping.h"
#include "UI/Applications/ApplicationsInventoryTexts.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/RevealButton.h"
#include "UI/Pages/RecoveryFolderText.h"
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

namespace {

const QColor orange(255, 149, 0);

QLabel* selectable(QLabel* label) {
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QVBoxLayout* column(QWidget* owner, int spacing, int margin = 0) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(spacing);
  return layout;
}

QWidget* progressRow(const QString& text, const char* name, QWidget* parent) {
  QWidget* row = category_page::progressRow(text, 120, parent);
  row->setObjectName(QString::fromUtf8(name));
  return row;
}

RoundedPanel* panel(QWidget* parent, const AdaptiveColor& fill = CategoryTheme::panel()) {
  return new RoundedPanel(10, fill, parent);
}

// The symbol of an installation's kind.
std::string_view kindSymbol(ApplicationKind kind) {
  switch (kind) {
    case ApplicationKind::web: return "globe";
    case ApplicationKind::formula: return "terminal";
    case ApplicationKind::mac:
    case ApplicationKind::cask: return "app";
  }
  return "app";
}

}  // namespace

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
    if (removal_ && removal_->removing() != reportedRemoving_) reportBusy(removal_->removing());
    refresh();
  });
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
  filter_->addItem(pick(english_, "All", "Todo"), QStringLiteral("all"));
  filter_->addItem(pick(english_, "Applications", "Aplicaciones"), QStringLiteral("mac"));
  filter_->addItem(QStringLiteral("Homebrew"), QStringLiteral("brew"));
  filter_->addItem(pick(english_, "Web apps", "Apps web"), QStringLiteral("web"));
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
  showOutcome(*noticeRow_, {}, removal_->moveFailed() ? 0 : 1, 1);
  recoveryButton_->setVisible(removal_->recoveryURL().has_value());
  removalProgress_->setVisible(removal_->removing());
  readingProgress_->setVisible(busy);

  {
    const QSignalBlocker blockFilter(filter_);
    const QSignalBlocker blockSearch(search_);
    const int index = filter_->findData(QString::fromStdString(model_->filter()));
    filter_->setCurrentIndex(index);
    if (search_->text().toStdString() != model_->search()) {
      search_->setText(QString::fromStdString(model_->search()));
    }
  }
  filter_->setEnabled(!locked);
  search_->setEnabled(!locked);
  rebuildBody();
}

void ApplicationsInventoryView::rebuildBody() {
  const int scrolled = listArea_ ? listArea_->verticalScrollBar()->value() : 0;
  listArea_ = nullptr;
  while (QLayoutItem* item = bodyColumn_->takeAt(0)) {
    // Later: the press that led here may come from inside the old body.
    if (item->widget()) {
      item->widget()->hide();
      item->widget()->deleteLater();
    }
    delete item;
  }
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
  const ApplicationInventoryResult& result = *model_->result();
  auto* results = new QWidget(parent);
  results->setObjectName(QStringLiteral("results"));
  auto* layout = column(results, 12);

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
    paintText(*label->findChild<QLabel*>(QStringLiteral("text")), orange);
    layout->addWidget(label);
  }

  auto* sideBySide = new QWidget(results);
  auto* row = new QHBoxLayout(sideBySide);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(18);
  row->addWidget(makeList(sideBySide), 1);
  if (const auto selected = model_->selected()) {
    auto* detailArea = new QScrollArea(sideBySide);
    detailArea->setObjectName(QStringLiteral("detailArea"));
    detailArea->setFrameShape(QFrame::NoFrame);
    detailArea->setWidgetResizable(true);
    detailArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detailArea->viewport()->setAutoFillBackground(false);
    detailArea->setFixedWidth(285);
    detailArea->setWidget(detail(*selected, detailArea));
    row->addWidget(detailArea, 0);
  }
  layout->addWidget(sideBySide, 1);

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
  group->setOpen(checkedOpen_);
  connect(group->header(), &QToolButton::clicked, this,
          [this, group] { checkedOpen_ = group->isOpen(); });
  layout->addWidget(group);
  return results;
}

QWidget* ApplicationsInventoryView::makeList(QWidget* parent) {
  listArea_ = new QScrollArea(parent);
  listArea_->setObjectName(QStringLiteral("familyList"));
  listArea_->setFrameShape(QFrame::NoFrame);
  listArea_->setWidgetResizable(true);
  listArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listArea_->viewport()->setAutoFillBackground(false);
  listArea_->setMinimumWidth(270);
  auto* list = new QWidget(listArea_);
  auto* layout = column(list, 1);
  const bool locked = removal_->locked();
  const std::vector<InstalledApplication> visible = model_->visible();
  for (const ApplicationGroup& group : ApplicationGrouping::groups(visible)) {
    if (group.installations.empty()) continue;
    if (group.installations.size() == 1) {
      layout->addWidget(installationButton(group.installations.front(), list));
      continue;
    }
    auto* members = new QWidget;
    auto* membersColumn = column(members, 1);
    for (const InstalledApplication& member : group.installations) {
      membersColumn->addWidget(installationButton(member, members));
    }
    auto* family = panel(list);
    family->setObjectName(QStringLiteral("family"));
    auto* familyColumn = column(family, 0, 12);
    auto* disclosure =
        new DisclosureGroup(QString::fromStdString(group.name) + QLatin1Char('\n') +
                                QString::number(group.installations.size()) + QLatin1Char(' ') +
                                pick(english_, "installations · review differences",
                                     "instalaciones · revisar diferencias"),
                            members, family);
    disclosure->setObjectName(QString::fromStdString("family:" + group.id));
    disclosure->setOpen(expandedGroups_.contains(group.id));
    disclosure->setEnabled(!locked);
    connect(disclosure->header(), &QToolButton::clicked, this, [this, disclosure, id = group.id] {
      if (disclosure->isOpen()) {
        expandedGroups_.insert(id);
      } else {
        expandedGroups_.erase(id);
      }
    });
    familyColumn->addWidget(disclosure);
    layout->addWidget(family);
  }
  layout->addStretch(1);
  listArea_->setWidget(list);
  return listArea_;
}

QWidget* ApplicationsInventoryView::installationButton(const InstalledApplication& app,
                                                       QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromStdString("installation:" + app.id()));
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  auto* layout = column(button, 0);
  QWidget* content = row(app, button);
  content->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(content);
  button->setMinimumHeight(content->sizeHint().height());
  button->setEnabled(!removal_->locked());
  button->setAccessibleName(QString::fromStdString(app.name) + QStringLiteral(", ") +
                            application_texts::origin(app.origin, english_) + QStringLiteral(", ") +
                            (app.version ? QString::fromStdString(*app.version)
                                         : pick(english_, "Version unknown", "Versión sin dato")) +
                            QStringLiteral(", ") + QString::fromStdString(app.path()));
  button->setAccessibleDescription(
      model_->selectedID() == app.id() ? pick(english_, "Selected", "Seleccionada") : QString());
  connect(button, &QPushButton::clicked, this, [this, id = app.id()] {
    if (!model_ || !removal_) return;
    removal_->clearPlan();
    model_->setSelectedID(id);
  });
  return button;
}

QWidget* ApplicationsInventoryView::row(const InstalledApplication& app, QWidget* parent) {
  const bool selected = model_->selectedID() == app.id();
  AdaptiveColor fill = CategoryTheme::panel();
  if (selected) {
    fill = CategoryTheme::accent();
    fill.light.setAlphaF(0.12f);
    fill.dark.setAlphaF(0.12f);
  }
  auto* line = panel(parent, fill);
  line->setObjectName(QStringLiteral("row"));
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(13, 13, 13, 13);
  layout->setSpacing(12);

  auto* symbol = new QLabel(line);
  symbol->setPixmap(SymbolIcons::icon(kindSymbol(app.kind)).pixmap(22, 22));
  symbol->setFixedWidth(25);
  layout->addWidget(symbol, 0, Qt::AlignTop);

  auto* texts = new QWidget(line);
  auto* textColumn = column(texts, 2);
  textColumn->addWidget(makeLabel(QString::fromStdString(app.name), TextStyle::headline, texts));
  textColumn->addWidget(secondaryLabel(application_texts::origin(app.origin, english_) +
                                           QStringLiteral(" · ") +
                                           pick(english_, "Version ", "Versión ") +
                                           (app.version ? QString::fromStdString(*app.version)
                                                        : pick(english_, "unknown", "sin dato")),
                                       TextStyle::caption, texts));
  if (const auto label =
          application_texts::comparisonLabel(model_->comparisons(), app.id(), english_)) {
    QLabel* path = secondaryLabel(QString(), TextStyle::caption, texts);
    path->setWordWrap(false);
    const QString full = QString::fromStdString(app.path());
    path->setToolTip(full);
    path->setText(path->fontMetrics().elidedText(full, Qt::ElideMiddle, 300));
    path->setObjectName(QStringLiteral("rowPath"));
    textColumn->addWidget(path);
    QLabel* comparison = makeLabel(*label, TextStyle::caption, texts);
    comparison->setObjectName(QStringLiteral("rowComparison"));
    paintText(*comparison, CategoryTheme::accent().resolve(*this));
    textColumn->addWidget(comparison);
  }
  if (app.running) {
    QLabel* open =
        makeLabel(pick(english_, "Open according to the system", "Abierta según el sistema"),
                  TextStyle::caption, texts);
    paintText(*open, orange);
    textColumn->addWidget(open);
  }
  if (app.systemProtected) {
    textColumn->addWidget(secondaryLabel(
        pick(english_, "System · protected", "Sistema · protegida"), TextStyle::caption, texts));
  }
  layout->addWidget(texts, 1);

  auto* trailing = new QWidget(line);
  auto* trailingColumn = column(trailing, 2);
  QLabel* used = makeLabel(app.lastUsed ? date(*app.lastUsed, false)
                                        : pick(english_, "No usage data", "Sin dato de uso"),
                           TextStyle::caption, trailing);
  used->setAlignment(Qt::AlignRight);
  trailingColumn->addWidget(used);
  QLabel* size = secondaryLabel(
      app.logicalBytes ? (app.sizeLimited ? QStringLiteral("≈ ") : QString()) +
                             QString::fromStdString(formats_.locale.fileBytes(*app.logicalBytes))
                       : pick(english_, "Size not measured", "Tamaño no medido"),
      TextStyle::caption, trailing);
  size->setAlignment(Qt::AlignRight);
  size->setObjectName(QStringLiteral("rowSize"));
  trailingColumn->addWidget(size);
  layout->addWidget(trailing, 0, Qt::AlignTop);
  return line;
}

QWidget* ApplicationsInventoryView::fact(const QString& title, const QString& value,
                                         QWidget* parent) {
  auto* block = new QWidget(parent);
  block->setObjectName(QStringLiteral("fact"));
  auto* layout = column(block, 4);
  layout->addWidget(secondaryLabel(title, TextStyle::caption, block));
  layout->addWidget(selectable(makeLabel(value, TextStyle::callout, block)));
  return block;
}

QString ApplicationsInventoryView::date(std::chrono::system_clock::time_point moment,
                                        bool time) const {
  return application_texts::date(moment, time, english_, formats_.timeZone);
}

void ApplicationsInventoryView::showInFileManager(QPushButton* button, const std::string& path) {
  RevealButton::attach(button, [this, path] {
    return std::optional(revealRequest(
        this, english_, path,
        fileManagerService(RevealTarget::item, RevealStyle::selectItem, fileManager_)));
  })->setAllowed(!removal_->removing());
}

QWidget* ApplicationsInventoryView::detail(const InstalledApplication& app, QWidget* parent) {
  if (detailShown_ != app.id()) {
    detailShown_ = app.id();
    appDetailsOpen_ = false;
    evidenceOpen_ = false;
  }
  auto* pane = panel(parent);
  pane->setObjectName(QStringLiteral("detail"));
  auto* layout = column(pane, 14, 17);
  QLabel* title = makeLabel(QString::fromStdString(app.name), TextStyle::title2, pane);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  title->setAccessibleDescription(QStringLiteral("heading"));
  layout->addWidget(title);

  const auto& plan = removal_->removalPlan();
  if (plan && plan->application.id() == app.id()) {
    layout->addWidget(removalControls(app, pane));
    layout->addStretch(1);
    return pane;
  }
  const QString unavailable = pick(english_, "Unavailable", "No disponible");
  layout->addWidget(
      fact(pick(english_, "Observed last use", "Último uso observado"),
           app.lastUsed ? date(*app.lastUsed, true) : pick(english_, "Unknown", "Sin dato"), pane));
  layout->addWidget(removalControls(app, pane));

  auto* details = new QWidget;
  auto* detailsColumn = column(details, 10);
  auto* reveal = new QPushButton(
      pick(english_, "Show in file manager", "Mostrar en el gestor de archivos"), details);
  reveal->setObjectName(QStringLiteral("showInFinder"));
  showInFileManager(reveal, app.path());
  detailsColumn->addWidget(reveal, 0, Qt::AlignLeft);
  detailsColumn->addWidget(fact(pick(english_, "Type", "Tipo"),
                                application_texts::kindLabel(app.kind, english_), details));
  detailsColumn->addWidget(fact(pick(english_, "Observed source", "Origen observado"),
                                application_texts::origin(app.origin, english_), details));
  detailsColumn->addWidget(fact(pick(english_, "Version", "Versión"),
                                app.version ? QString::fromStdString(*app.version) : unavailable,
                                details));
  if (QWidget* comparison = comparisonDetail(app, details)) detailsColumn->addWidget(comparison);
  detailsColumn->addWidget(fact(pick(english_, "Observed last use", "Último uso observado"),
                                app.lastUsed ? date(*app.lastUsed, true) : unavailable, details));
  detailsColumn->addWidget(
      fact(pick(english_, "Observed site", "Sitio observado"),
           app.downloadHost ? QString::fromStdString(*app.downloadHost) : unavailable, details));
  detailsColumn->addWidget(
      fact(pick(english_, "Installed by", "Quién la instaló"), unavailable, details));
  if (app.installedAsDependency) {
    detailsColumn->addWidget(fact(
        pick(english_, "Installed as dependency", "Instalada como dependencia"),
        *app.installedAsDependency ? pick(english_, "Yes", "Sí")
                                   : pick(english_, "No according to receipt", "No según recibo"),
        details));
  }
  if (app.dependencyCount) {
    detailsColumn->addWidget(
        fact(pick(english_, "Declared dependencies", "Dependencias declaradas"),
             QString::number(*app.dependencyCount), details));
  }
  if (!app.metadataReadable) {
    QLabel* unreadable = makeLabel(
        pick(english_, "Metadata could not be read.", "No se pudo leer su ficha de metadatos."),
        TextStyle::callout, details);
    paintText(*unreadable, orange);
    detailsColumn->addWidget(unreadable);
  }
  auto* evidence = new QWidget;
  auto* evidenceColumn = column(evidence, 6);
  evidenceColumn->addWidget(
      selectable(makeLabel(QString::fromStdString(app.path()), TextStyle::caption, evidence)));
  if (app.bundleID) {
    evidenceColumn->addWidget(
        selectable(makeLabel(QString::fromStdString(*app.bundleID), TextStyle::caption, evidence)));
  }
  if (app.brewToken) {
    evidenceColumn->addWidget(
        makeLabel(QStringLiteral("Homebrew: ") + QString::fromStdString(*app.brewToken),
                  TextStyle::caption, evidence));
  }
  if (app.created) {
    evidenceColumn->addWidget(makeLabel(pick(english_, "Bundle creation", "Creación del paquete") +
                                            QStringLiteral(": ") + date(*app.created, true),
                                        TextStyle::caption, evidence));
  }
  evidenceColumn->addWidget(makeLabel(
      pick(english_,
           "Signature not verified; removal is limited to compatible application files. Partial "
           "usage date from desktop entries, not a history of all actions.",
           "Firma no verificada; retirada limitada a archivos de aplicación compatibles. Fecha de "
           "uso "
           "parcial de las entradas de escritorio; no es historial de todas las acciones."),
      TextStyle::caption, evidence));
  auto* evidenceGroup = new DisclosureGroup(
      pick(english_, "Location and evidence", "Ubicación y evidencia"), evidence, details);
  evidenceGroup->setObjectName(QStringLiteral("evidence"));
  evidenceGroup->setOpen(evidenceOpen_);
  connect(evidenceGroup->header(), &QToolButton::clicked, this,
          [this, evidenceGroup] { evidenceOpen_ = evidenceGroup->isOpen(); });
  detailsColumn->addWidget(evidenceGroup);

  auto* group =
      new DisclosureGroup(pick(english_, "App details", "Detalles de esta app"), details, pane);
  group->setObjectName(QStringLiteral("appDetails"));
  group->setOpen(appDetailsOpen_);
  connect(group->header(), &QToolButton::clicked, this,
          [this, group] { appDetailsOpen_ = group->isOpen(); });
  layout->addWidget(group);
  layout->addStretch(1);
  return pane;
}

QWidget* ApplicationsInventoryView::comparisonDetail(const InstalledApplication& app,
                                                     QWidget* parent) {
  const auto label = application_texts::comparisonLabel(model_->comparisons(), app.id(), english_);
  if (!label) return nullptr;
  const ApplicationComparison& comparison = model_->comparisons().at(app.id());
  auto* block = new QWidget(parent);
  block->setObjectName(QStringLiteral("comparison"));
  auto* layout = column(block, 6);
  QWidget* heading = makeSymbolLabel("square.stack", *label, TextStyle::callout, block);
  paintText(*heading->findChild<QLabel*>(QStringLiteral("text")),
            CategoryTheme::accent().resolve(*this));
  layout->addWidget(heading);
  using Case = ApplicationComparison::Case;
  if (comparison.kind == Case::possibleOlder) {
    layout->addWidget(makeLabel(pick(english_,
                                     "If the other installation works and you no longer need this "
                                     "one, you can review moving it to Trash.",
                                     "Si la otra instalación funciona y ya no necesitas esta, "
                                     "puedes revisar su retirada a Papelera."),
                                TextStyle::caption, block));
  }
  if (comparison.kind == Case::possibleOlder || comparison.kind == Case::sameVersion) {
    layout->addWidget(selectable(makeLabel(
        pick(english_, "Another observed installation: ", "Otra instalación observada: ") +
            QString::fromStdString(comparison.otherPath),
        TextStyle::caption, block)));
    layout->addWidget(secondaryLabel(
        pick(english_,
             "Compare both in the file manager and open the one you will keep before deciding. "
             "Signature, "
             "architecture and content have not been compared; the same version does not mean "
             "identical copies. Usage dates do not justify removal.",
             "Compara ambas en el gestor de archivos y abre la que conservarás antes de decidir. "
             "La firma, arquitectura y contenido no se han comparado; misma versión no significa "
             "copia idéntica. No se propone retirar por fecha de uso."),
        TextStyle::caption, block));
    auto* other = new QPushButton(
        pick(english_, "Show other installation", "Mostrar otra instalación"), block);
    other->setObjectName(QStringLiteral("showOther"));
    showInFileManager(other, comparison.otherPath);
    layout->addWidget(other, 0, Qt::AlignLeft);
  } else if (comparison.kind == Case::differentVariant) {
    layout->addWidget(secondaryLabel(
        pick(english_,
             "These may be web apps with different profiles or products sharing a name. This "
             "grouping alone is not a removal recommendation.",
             "Pueden ser apps web con perfiles diferentes o productos con el mismo nombre. No se "
             "recomienda retirar ninguna solo por esta agrupación."),
        TextStyle::caption, block));
  }
  return block;
}

QWidget* ApplicationsInventoryView::removalControls(const InstalledApplication& app,
                                                    QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* layout = column(block, 8);
  const bool removing = removal_->removing();
  const auto& plan = removal_->removalPlan();
  if (plan && plan->application.id() == app.id()) {
    block->setObjectName(QStringLiteral("removalConfirmation"));
    auto* divider = new QFrame(block);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    layout->addWidget(makeLabel(
        pick(english_, "Move this application to Trash?", "¿Mover esta aplicación a la Papelera?"),
        TextStyle::headline, block));
    layout->addWidget(selectable(
        makeLabel(QString::fromStdString(plan->application.path()), TextStyle::caption, block)));
    layout->addWidget(makeLabel(
        pick(english_,
             "Only the application files will move. Documents, accounts, caches and preferences "
             "remain. "
             "No backup is created and Trash is not emptied. Helpers remain; some apps require "
             "their official uninstaller. Space is not freed yet.",
             "Solo se moverán los archivos de la aplicación. Se conservan sus documentos, cuentas, "
             "cachés y "
             "preferencias. No se crea respaldo ni se vacía la Papelera. No retira servicios "
             "auxiliares; algunas apps necesitan su desinstalador oficial. El espacio no se libera "
             "todavía."),
        TextStyle::callout, block));
    layout->addWidget(secondaryLabel(
        pick(english_,
             "To restore it, drag it from Trash to the path above. Restore in the file "
             "manager, or trash-restore, puts it back at the original path shown. For web "
             "apps, this does not delete your account or browser data.",
             "Para recuperarla, arrástrala desde Papelera a la ruta indicada. «Restaurar» en "
             "el gestor de archivos, o trash-restore, la devuelve a la ruta original "
             "indicada. Si es una app web, esto no borra tu cuenta ni sus datos del "
             "navegador."),
        TextStyle::caption, block));
    auto* confirm = new QPushButton(pick(english_, "Move to Trash", "Mover a la Papelera"), block);
    confirm->setObjectName(QStringLiteral("confirmMove"));
    confirm->setProperty("destructive", true);
    confirm->setEnabled(!removing);
    connect(confirm, &QPushButton::clicked, this, [this] {
      if (removal_ && removal_->removalPlan()) removal_->move(*removal_->removalPlan(), english_);
    });
    auto* cancel = new QPushButton(pick(english_, "Cancel", "Cancelar"), block);
    cancel->setObjectName(QStringLiteral("cancelMove"));
    cancel->setEnabled(!removing);
    connect(cancel, &QPushButton::clicked, this, [this] {
      if (removal_) removal_->clearPlan();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return block;
  }
  if (!policy_.parent(app)) {
    block->setObjectName(QStringLiteral("removalRefusal"));
    layout->addWidget(makeSymbolLabel("lock.shield",
                                      pick(english_, "Removal protected", "Retirada protegida"),
                                      TextStyle::callout, block));
    const bool homebrew =
        app.brewToken || app.kind == ApplicationKind::formula || app.kind == ApplicationKind::cask;
    layout->addWidget(secondaryLabel(
        homebrew
            ? pick(english_,
                   "Managed by Homebrew. Requires its uninstall and dependency review flow; it "
                   "will not be deleted manually.",
                   "Gestionada por Homebrew. Necesita su flujo de desinstalación y revisión de "
                   "dependencias; no se borrará manualmente.")
            : pick(english_,
                   "This app is protected or outside the allowed scope. Permissions will not "
                   "be changed.",
                   "Esta app está fuera del alcance permitido o está protegida. No se "
                   "cambiarán sus permisos."),
        TextStyle::caption, block));
    return block;
  }
  block->setObjectName(QStringLiteral("removalOffer"));
  auto* offer = new QPushButton(pick(english_, "Move to Trash…", "Enviar a Papelera…"), block);
  offer->setObjectName(QStringLiteral("prepareMove"));
  offer->setProperty("destructive", true);
  offer->setEnabled(!removing && !model_->busy());
  connect(offer, &QPushButton::clicked, this, [this, app] {
    if (removal_) removal_->prepare(app, policy_, english_);
  });
  layout->addWidget(offer, 0, Qt::AlignLeft);
  layout->addWidget(secondaryLabel(
      pick(english_,
           "It will be checked again before confirmation. Trash only; no permanent deletion.",
           "Se comprobará de nuevo antes de pedir confirmación. Solo Papelera; sin eliminación "
           "definitiva."),
      TextStyle::caption, block));
  return block;
}

void ApplicationsInventoryView::demo() {
  const auto root = ApplicationRemovalPolicy::demoRoot(demoSwitches_);
  if (!root || !model_ || !removal_) return;
  removal_->clearPlan();
  removal_->clearNotice();
  ApplicationInventoryOptions options(policy_.context.home);
  // The sandbox holds bundles, AppImages and desktop entries side by side.
  options.appRoots = {*root};
  options.desktopEntryRoots = {*root};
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
  reportBusy(removal_ && removal_->removing());
}

void ApplicationsInventoryView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (model_ && model_->busy()) model_->cancel();
  reportBusy(false);
}

}  // namespace quarvel
