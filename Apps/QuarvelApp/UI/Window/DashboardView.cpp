/*
 * Keeps one main window in step with its navigation state: each state change picks the page to
 * show, while panels, folder choice and errors become sheets, pickers and alerts. Diagnostics and
 * the modules host stay in the page stack once built, whereas information pages are built for a
 * page, category and language and dropped when left. Pages and sheets come from `features_`, with
 * fallback views where a builder answers nullptr. `refreshPages()` is the meeting point for page
 * changes, and `batching_` holds it back while several state fields change together. Slow
 * questions about folders run detached and come back through guards that drop late answers.
 */
#include "UI/Window/DashboardView.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTimer>

#include "Platform/SettingsPreferenceStore.h"
#include "Platform/UserLocations.h"
#include "QuarvelEngine/LocationContext.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelTrash/PersonalTrashPolicy.h"
#include "UI/Assistant/AssistantOpenAIPilot.h"
#include "UI/Assistant/AssistantPanelModel.h"
#include "UI/Diagnostics/DiagnosticsDashboardModel.h"
#include "UI/Keyboard/KeyboardGuideView.h"
#include "UI/Privacy/PrivacyDataView.h"
#include "UI/Shell/AppFileDialog.h"
#include "UI/Shell/AppNotifications.h"
#include "UI/Shell/CategoryPreparationView.h"
#include "UI/Shell/DashboardModel.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/Shell/DetachedTask.h"
#include "UI/Shell/ModuleNavigation.h"
#include "UI/Shell/ModulePage.h"
#include "UI/Shell/ModulePresentation.h"
#include "UI/Window/CleaningOverviewView.h"
#include "UI/Window/DashboardFeatures.h"
#include "UI/Window/InformationPage.h"
#include "UI/Window/SettingsPage.h"
#include "UI/Window/Sidebar.h"

namespace quarvel {
namespace {

// `selectCategory()` refuses these two before it touches the state, so asking for them leaves the
// current page and category as they were.
bool isOpenable(CleaningCategory category) {
  return category != CleaningCategory::chatgpt && category != CleaningCategory::whatsapp;
}

// Python and Java have storage-area models too, yet they fall to the default with Docker and
// Codex, because each has a category page of its own. A category added without a case here also
// lands on that page.
DashboardPage pageOf(CleaningCategory category) {
  switch (category) {
    case CleaningCategory::applications: return DashboardPage::applications;
    case CleaningCategory::temporary:
    case CleaningCategory::browsers:
    case CleaningCategory::trash: return DashboardPage::storageArea;
    default: return DashboardPage::categoryPreparation;
  }
}

// The user as the Trash scope sees them, read afresh at every question.
LocationContext currentUser() {
  // A user without a known home yields an empty home string, so the scope check still receives a
  // complete context.
  const UserLocations& user = UserLocations::current();
  return {user.home.value_or(std::string()), user.environment};
}

// How long a picked folder may take to be checked.
constexpr std::chrono::seconds folderCheckGrace{10};

// Only these two pages depend on the selected category.
bool showsCategory(DashboardPage page) {
  // `refreshPages()` relies on this to decide whether a new category makes the current page stale.
  // A page that starts reading the selected category must be added here, or it would keep showing
  // the old one.
  return page == DashboardPage::storageArea || page == DashboardPage::categoryPreparation;
}

}  // namespace

// The order matters: the models and `moduleNavigation_` exist before the sidebar and the
// diagnostics page are built, since both receive this window. Signals are connected after the
// first widgets stand, and the last two calls bring the scope and the visible page up to date by
// hand.
DashboardView::DashboardView(Options options, QWidget* parent)
    : QMainWindow(parent),
      appInfo_(options.appInfo ? std::move(*options.appInfo) : AppInfo::main()),
      scopeProvider_(std::move(options.scopeProvider)),
      now_(options.now ? std::move(options.now) : [] { return std::chrono::system_clock::now(); }),
      languages_(options.languages
                     ? options.languages.release()
                     : new LanguageSettingsObject(std::make_shared<SettingsPreferenceStore>(
                           SettingsPreferenceStore::defaultFilePath()))),
      state_(new DashboardWindowState(options.initialPage, this)),
      qtTranslations_(new QtTranslationCatalog(QString(), this)),
      features_(options.features ? std::move(options.features)
                                 : std::make_unique<DashboardFeatures>()) {
  if (!scopeProvider_) {
    // The switches are captured by value and `this` is not, because `resolveTrashScope()` runs a
    // copy of this provider away from the window, which may be gone before it answers.
    scopeProvider_ = [switches = appInfo_.trashReviewSwitches()](
                         const std::optional<QString>& folder) -> std::optional<TrashDemoScope> {
      if (!folder) return std::nullopt;
      return TrashDemoScope::selection(folder->toStdString(), switches, currentUser());
    };
  }
  // Each model released from its options pointer gets the window as parent, which from then on
  // owns it.
  languages_->setParent(this);
  // Set before any change is connected, so that `leaveAssistantIfLeft()` compares the first change
  // with the page the window really opened on, even if that was the assistant.
  shownPage_ = state_->primaryPage();
  model_ =
      options.model ? options.model.release() : DiagnosticsDashboardModel::production().release();
  model_->setParent(this);
  moduleNavigation_ = new ModuleNavigation(this);
  assistantPanel_ =
      options.assistant
          ? options.assistant.release()
          : AssistantPanelModel::makeDefault(std::make_shared<SettingsPreferenceStore>(
                                                 SettingsPreferenceStore::defaultFilePath()))
                .release();
  assistantPanel_->setParent(this);
  history_ =
      options.history ? options.history.release() : HistoryModel::makeDefault(appInfo_).release();
  history_->setParent(this);

  setMinimumSize(900, 600);
  row_ = new QWidget(this);
  auto* layout = new QHBoxLayout(row_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  sidebar_ = new Sidebar(*this, row_);
  layout->addWidget(sidebar_);
  auto* divider = new QFrame(row_);
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Sunken);
  layout->addWidget(divider);
  pages_ = new QStackedWidget(row_);
  layout->addWidget(pages_, 1);
  setCentralWidget(row_);

  // The diagnostics layer holds index 0 of the stack and the modules host index 1; information
  // pages are appended behind them.
  diagnosticsPage_ = features_->makeDiagnosticsPage(*this, pages_);
  diagnosticsPlaceholder_ = diagnosticsPage_ == nullptr;
  // With a real diagnostics page this does nothing yet. Without one it creates the placeholder and
  // inserts it, which is why the next line adds only a real page.
  rebuildPlaceholders();
  if (!diagnosticsPlaceholder_) pages_->addWidget(diagnosticsPage_);

  connect(languages_, &LanguageSettingsObject::localizerChanged, this,
          &DashboardView::languageDidChange);
  // The language signal reports later changes only, so the starting language is applied here by
  // hand.
  qtTranslations_->apply(languages_->localizer().language());
  features_->applicationsInventory().setLanguage(english() ? "en" : "es");
  row_->setLocale(QLocale(QString::fromStdString(languages_->localizer().localeIdentifier())));

  // During a batch `refreshPages()` returns at once, but the other steps still run. Listeners of
  // `navigationStateChanged` can therefore be called while the old page is still in front.
  connect(state_, &DashboardWindowState::changed, this, [this] {
    leaveAssistantIfLeft();
    // Disabling the row blocks the sidebar and every page together while the Trash is being
    // prepared.
    row_->setEnabled(!state_->preparingTrash());
    refreshPages();
    emit navigationStateChanged();
  });
  connect(state_, &DashboardWindowState::panelChanged, this, &DashboardView::presentPanel);
  connect(state_, &DashboardWindowState::locksChanged, this, [this] {
    presentFolderPicker();
    presentAlerts();
  });
  connect(moduleNavigation_, &ModuleNavigation::busyPagesChanged, this, [this] {
    updateBackControl();
    emit navigationStateChanged();
  });
  connect(model_, &DashboardModel::busyChanged, this, &DashboardView::navigationStateChanged);
  // Slots run in the order they were connected, so the selection made in the old folder is cleared
  // before the scope of the new one is asked for.
  connect(model_, &DashboardModel::folderChanged, state_,
          &DashboardWindowState::resetFolderSelection);
  connect(model_, &DashboardModel::folderChanged, this, &DashboardView::resolveTrashScope);
  connect(model_, &DashboardModel::readingIDChanged, state_,
          &DashboardWindowState::resetFolderSelection);
  connect(&AppNotifications::shared(), &AppNotifications::openSettings, this,
          &DashboardView::requestSettings);
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState appState) {
            if (appState == Qt::ApplicationActive) appBecameActive();
          });
  resolveTrashScope();
  refreshPages();
}

// Members such as `features_` are destroyed before the base class deletes its child widgets, so
// leaving the central widget to Qt would let pages outlive what they use.
DashboardView::~DashboardView() {
  // The pages may refer to the models and features; they go first.
  delete takeCentralWidget();
}

bool DashboardView::english() const {
  return languages_->english();
}

QString DashboardView::directText(const QString& spanish, const QString& englishText) const {
  return english() ? englishText : spanish;
}

QString DashboardView::catalogText(const char* key) const {
  return languages_->text(key);
}

// The two configuration checks come first because they do not depend on the detached reading. The
// answer can still turn from false to true when `scope_` arrives, and `navigationStateChanged`
// announces that moment.
bool DashboardView::supportsTrashReview() const {
  const TrashReviewSwitches switches = appInfo_.trashReviewSwitches();
  if (PersonalTrashPolicy::enabled(switches)) return true;
  // Whether a sandbox is configured at all needs no user.
  if (TrashDemoScope::configured(switches, LocationContext{})) return true;
  return scope_.has_value();
}

std::optional<TrashDemoScope> DashboardView::trashScope() const {
  return scope_;
}

// The old scope is dropped at once, so it is never offered for the new folder. Each run has its
// own token: if folder A is still being checked when B is chosen, `scopeRun_` holds B's token, and
// A's answer finds a different pointer and is ignored.
void DashboardView::resolveTrashScope() {
  scope_.reset();
  auto run = std::make_shared<int>(0);
  scopeRun_ = run;
  // Provider and folder are copied into the task, so the work itself reads nothing from the
  // window.
  const bool started = startDetached(
      this, [provider = scopeProvider_, folder = model_->folder()] { return provider(folder); },
      [this, run](std::optional<TrashDemoScope> scope) {
        if (scopeRun_ != run) return;
        scopeRun_.reset();
        scope_ = std::move(scope);
        emit navigationStateChanged();
      });
  // When the task cannot start, the scope stays empty, which counts as having none.
  if (!started) scopeRun_.reset();
}

BackupSettingsObject* DashboardView::backupSettings() const {
  return features_->backupServices().sharedSettings;
}

BackupRetentionMonitor& DashboardView::retentionMonitor() const {
  return features_->retentionMonitor();
}

// The receiver is the connection's context, so the slot is disconnected when the receiver is
// destroyed and may capture it without a guard.
QMetaObject::Connection DashboardView::onLanguageChanged(QObject* receiver,
                                                         std::function<void()> slot) {
  return connect(this, &DashboardView::languageChanged, receiver, std::move(slot));
}

QMetaObject::Connection DashboardView::onNavigationStateChanged(QObject* receiver,
                                                                std::function<void()> slot) {
  return connect(this, &DashboardView::navigationStateChanged, receiver, std::move(slot));
}

// The main shortcuts act on the diagnostics page, so a busy module page, an open panel, the folder
// picker, either error or a Trash preparation switches them off even while that page is in front.
bool DashboardView::mainShortcutsEnabled() const {
  return state_->primaryPage() == DashboardPage::diagnostics &&
         moduleNavigation_->busyPages().empty() && !state_->panel() && !state_->choosingFolder() &&
         !state_->folderError() && !state_->finderError() && !state_->preparingTrash();
}

QString DashboardView::informationTitle() const {
  switch (state_->primaryPage()) {
    case DashboardPage::categories:
      return directText(QStringLiteral("Vista general"), QStringLiteral("Overview"));
    case DashboardPage::applications:
      return directText(QStringLiteral("Aplicaciones"), QStringLiteral("Applications"));
    case DashboardPage::storageArea:
    case DashboardPage::categoryPreparation: return title(state_->selectedCategory(), english());
    case DashboardPage::assistant:
      return directText(QStringLiteral("Asistente"), QStringLiteral("Assistant"));
    case DashboardPage::settings:
      return directText(QStringLiteral("Ajustes"), QStringLiteral("Settings"));
    case DashboardPage::history: return catalogText("history.title");
    case DashboardPage::keyboardGuide: return catalogText("keyboard.title");
    case DashboardPage::privacyData: return catalogText("privacy.title");
    case DashboardPage::diagnostics:
    case DashboardPage::modules: return QStringLiteral("Quarvel");
  }
  return QStringLiteral("Quarvel");
}

// The page is shown first and the reading started afterwards, so the page is already in place when
// the reading begins. With `analyze` false the category shows whatever its model last held.
void DashboardView::selectCategory(CleaningCategory category, bool analyze) {
  if (!isOpenable(category)) return;
  {
    // One page change, not a page for the old category on the way.
    QScopedValueRollback<bool> batch(batching_, true);
    // Going from browsers to Docker, this line alone would give the storage-area page with Docker
    // as its category. The batch keeps `refreshPages()` from building that mix before the page
    // changes too.
    state_->setSelectedCategory(category);
    state_->setPrimaryPage(pageOf(category));
  }
  // The batch has ended with the block above, so this call does the refresh that the two setters
  // could not.
  refreshPages();
  if (!analyze) return;
  switch (category) {
    case CleaningCategory::applications: features_->scanApplications(); break;
    case CleaningCategory::temporary:
    case CleaningCategory::browsers: features_->rescanStorageArea(category); break;
    case CleaningCategory::docker: features_->scanDocker(false); break;
    case CleaningCategory::python: features_->rescanPythonCaches(); break;
    case CleaningCategory::java: features_->rescanJavaCaches(); break;
    // Opening the Trash or Codex starts no reading from here. The last two cases cannot be reached
    // after the check at the top and only complete the switch.
    case CleaningCategory::trash:
    case CleaningCategory::codex:
    case CleaningCategory::chatgpt:
    case CleaningCategory::whatsapp: break;
  }
}

// Mounting and page change are batched, so one refresh builds the host if needed and shows it.
void DashboardView::openModules() {
  {
    QScopedValueRollback<bool> batch(batching_, true);
    state_->mountModules();
    state_->setPrimaryPage(DashboardPage::modules);
  }
  refreshPages();
}

// A request that comes at a bad moment is dropped, not remembered, so the user has to ask again
// once the work or the panel is done.
void DashboardView::requestSettings() {
  if (!moduleNavigation_->busyPages().empty() || model_->isBusy() || state_->preparingTrash() ||
      state_->panel() || state_->choosingFolder()) {
    return;
  }
  state_->setPrimaryPage(DashboardPage::settings);
}

// The new sidebar takes the old one's place in the layout, so it stays left of the divider. The
// old widget is deleted here, and pointers to it held elsewhere become invalid.
void DashboardView::setSidebar(QWidget* sidebar) {
  auto* layout = static_cast<QHBoxLayout*>(row_->layout());
  sidebar->setParent(row_);
  sidebar->setFixedWidth(sidebarWidth);
  // `replaceWidget()` hands the old layout item to the caller, who must delete it; the widget
  // itself is not part of that and goes on the next line.
  delete layout->replaceWidget(sidebar_, sidebar);
  delete sidebar_;
  sidebar_ = sidebar;
}

QWidget* DashboardView::currentPage() const {
  return pages_->currentWidget();
}

// Translations and locale change first, so that widgets rebuilt here are made in the new language.
// `languageChanged` comes last, when listeners already find the new pages in place.
void DashboardView::languageDidChange() {
  qtTranslations_->apply(languages_->localizer().language());
  row_->setLocale(QLocale(QString::fromStdString(languages_->localizer().localeIdentifier())));
  features_->applicationsInventory().setLanguage(english() ? "en" : "es");
  rebuildPlaceholders();
  refreshPages();
  const auto& panel = state_->panel();
  // Sheets take their language when they are made; show the open one anew
  // when the language really changed (the system's is read again at every
  // activation). A sheet that moves, copies or removes keeps its own: made
  // anew it would lose its confirmation or its results and offer the attempt
  // again.
  if (sheet_ && panel && english() != sheetEnglish_ &&
      panel->kind() != DashboardPanel::Kind::trash &&
      panel->kind() != DashboardPanel::Kind::backup &&
      panel->kind() != DashboardPanel::Kind::permanent &&
      panel->kind() != DashboardPanel::Kind::retention) {
    // The panel keeps its id across a language change, so without clearing this `presentPanel()`
    // would take the open sheet for the right one and return.
    sheetID_.clear();
    presentPanel();
  }
  emit languageChanged();
}

// Real pages are left alone, since they follow `languageChanged` themselves. Replacing a layer can
// change the stack's current widget, so callers run or finish `refreshPages()` afterwards.
void DashboardView::rebuildPlaceholders() {
  const bool isEnglish = english();
  if (diagnosticsPlaceholder_) {
    QWidget* old = diagnosticsPage_;
    QStringList readings;
    for (const char* key : {"storage", "memory", "processes", "files"})
      readings << catalogText(key);
    diagnosticsPage_ = new PreparationSlotView(isEnglish, "cross.case.fill",
                                               readings.join(QStringLiteral(" \u00B7 ")), pages_);
    diagnosticsPage_->setObjectName(QStringLiteral("diagnosticsPreparation"));
    // The new layer goes in ahead of the old one, which moves to index 1 until it is removed; the
    // modules host is then back at index 1.
    pages_->insertWidget(0, diagnosticsPage_);
    if (old != nullptr) {
      pages_->removeWidget(old);
      delete old;
    }
  }
  if (modulesPlaceholder_ && modulesHost_ != nullptr) {
    QWidget* old = modulesHost_;
    modulesHost_ = new PreparationSlotView(isEnglish, "square.stack",
                                           title(ModulePage::catalog, isEnglish), pages_);
    pages_->insertWidget(1, modulesHost_);
    pages_->removeWidget(old);
    delete old;
  }
}

// This must run at every state change, since it remembers the page for the next comparison. Going
// from assistant to settings counts as leaving; a change of category on the assistant page does
// not.
void DashboardView::leaveAssistantIfLeft() {
  const DashboardPage page = state_->primaryPage();
  const bool left = shownPage_ == DashboardPage::assistant && page != DashboardPage::assistant;
  shownPage_ = page;
  if (!left) return;
  // Leaving the page abandons a question in flight; anything else it shows
  // is still there on return.
  auto* pilot = dynamic_cast<AssistantOpenAIPilot*>(&assistantPanel_->pilot());
  // Other kinds of pilot fail the cast and are left running.
  if (pilot != nullptr && pilot->sending()) pilot->invalidate();
}

// Brings the stack in line with the state and can be called at any time: when nothing has changed,
// the same page is kept and merely made current again.
void DashboardView::refreshPages() {
  if (batching_) return;
  // The host is built once, when the modules are first mounted, and is then kept while other pages
  // are shown.
  if (state_->modulesMounted() && modulesHost_ == nullptr) {
    modulesHost_ = features_->makeModulesHost(*this, pages_);
    modulesPlaceholder_ = modulesHost_ == nullptr;
    // An empty widget stands in for the missing host just long enough for `rebuildPlaceholders()`
    // to replace it, because that method skips a null host.
    if (modulesPlaceholder_) modulesHost_ = new QWidget(pages_);
    pages_->insertWidget(1, modulesHost_);
    rebuildPlaceholders();
  }

  const DashboardPage page = state_->primaryPage();
  QWidget* shown = nullptr;
  if (page == DashboardPage::diagnostics) {
    shown = diagnosticsPage_;
  } else if (page == DashboardPage::modules) {
    shown = modulesHost_;
  } else {
    // Pages that ignore the category use a fixed one in the key. On the history page, switching
    // from Docker to Java leaves the key equal and the page alive, while on a category page the
    // same switch rebuilds it.
    const auto key = std::make_tuple(
        page, showsCategory(page) ? state_->selectedCategory() : CleaningCategory::applications,
        english());
    if (informationPage_ == nullptr || informationKey_ != key) {
      informationKey_ = key;
      rebuildInformationPage();
    }
    shown = informationPage_;
  }
  if (!isInformationPage(page) && informationPage_ != nullptr) {
    // An information page keeps nothing once it is left.
    pages_->removeWidget(informationPage_);
    informationPage_->deleteLater();
    informationPage_ = nullptr;
    informationKey_.reset();
  }
  if (shown == nullptr) return;
  // The new page becomes current before the others are disabled, so the layer in front is never
  // one that has just lost its input.
  pages_->setCurrentWidget(shown);
  // The hidden layers stay alive but take no input.
  for (int index = 0; index < pages_->count(); ++index) {
    QWidget* layer = pages_->widget(index);
    layer->setEnabled(layer == shown);
  }
}

// Deletion of the old page is deferred because the request often comes from inside it: its back
// button and the home's category buttons both lead here while their own signal is still being
// handled.
void DashboardView::rebuildInformationPage() {
  InformationPage* old = informationPage_;
  if (old != nullptr) {
    pages_->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  const DashboardPage page = state_->primaryPage();
  informationPage_ = new InformationPage(informationTitle(), page != DashboardPage::categories,
                                         english(), makeInformationContent(), pages_);
  ModulePresentation::install(*informationPage_,
                              ModulePresentation::informationPage(*moduleNavigation_));
  connect(informationPage_, &InformationPage::backRequested, this,
          [this] { state_->setPrimaryPage(DashboardPage::categories); });
  pages_->addWidget(informationPage_);
  // The new page has missed earlier `busyPagesChanged` signals, so it must be told the present
  // state.
  updateBackControl();
  if (state_->informationFocused()) informationPage_->focusTitle();
}

// Content is built without a parent and handed to the new `InformationPage`. Where a builder
// answers nullptr, most pages fall back to a preparation view, but the keyboard guide and privacy
// page have full views of their own, and the settings page receives the null sections as they are.
QWidget* DashboardView::makeInformationContent() {
  const bool isEnglish = english();
  const Localizer& localizer = languages_->localizer();
  const CleaningCategory category = state_->selectedCategory();
  const auto orPreparation = [&](QWidget* built, std::string_view symbol) -> QWidget* {
    if (built != nullptr) return built;
    return new PreparationSlotView(isEnglish, symbol, informationTitle());
  };
  switch (state_->primaryPage()) {
    case DashboardPage::categories: {
      auto* home = new CleaningOverviewView(
          isEnglish, [this](CleaningCategory opened) { selectCategory(opened, true); },
          &features_->applicationsInventory());
      // This is a first use of the interrupted moves model, so services for it must be set before
      // the home is first shown.
      home->watchInterruptedMoves(features_->interruptedMoves());
      return home;
    }
    case DashboardPage::applications: {
      QWidget* built = features_->makeApplicationsPage(isEnglish, nullptr);
      return built != nullptr
                 ? built
                 : new CategoryPreparationView(isEnglish, CleaningCategory::applications);
    }
    case DashboardPage::storageArea: {
      QWidget* built = category == CleaningCategory::trash
                           ? features_->makeTrashPage(isEnglish, nullptr)
                           : features_->makeStorageAreaPage(category, isEnglish, nullptr);
      return built != nullptr ? built : new CategoryPreparationView(isEnglish, category);
    }
    // Categories outside these four have no page builder and go straight to the preparation view.
    case DashboardPage::categoryPreparation: {
      QWidget* built = nullptr;
      if (category == CleaningCategory::docker || category == CleaningCategory::java ||
          category == CleaningCategory::python || category == CleaningCategory::codex) {
        built = features_->makeCategoryPage(category, isEnglish, nullptr);
      }
      return built != nullptr ? built : new CategoryPreparationView(isEnglish, category);
    }
    case DashboardPage::assistant:
      return orPreparation(
          features_->makeAssistantPage(
              isEnglish, *assistantPanel_,
              [this] { state_->setPrimaryPage(DashboardPage::settings); }, nullptr),
          "sparkles");
    case DashboardPage::settings:
      return new SettingsPage(
          isEnglish, features_->makeBackupPreferences(isEnglish, nullptr),
          features_->makeAssistantConnectionSettings(isEnglish, *assistantPanel_, nullptr));
    case DashboardPage::history:
      return orPreparation(features_->makeHistoryPage(*history_, localizer, nullptr), "clock");
    case DashboardPage::keyboardGuide: {
      QWidget* built = features_->makeKeyboardGuide(localizer, nullptr);
      return built != nullptr ? built : new KeyboardGuideView(localizer);
    }
    case DashboardPage::privacyData: {
      const QStringList sections = {QStringLiteral("diagnostics"), QStringLiteral("scan"),
                                    QStringLiteral("preferences"), QStringLiteral("history"),
                                    QStringLiteral("export"),      QStringLiteral("deletion"),
                                    QStringLiteral("support")};
      QWidget* built = features_->makePrivacyPage(localizer, sections, nullptr);
      return built != nullptr ? built
                              : new PrivacyDataView(localizer, sections,
                                                    PrivacyDataView::trashReviewOffered(appInfo_));
    }
    // `refreshPages()` never builds an information page for these two, so the empty widget below
    // is only a fallback.
    case DashboardPage::diagnostics:
    case DashboardPage::modules: break;
  }
  return new QWidget;
}

void DashboardView::updateBackControl() {
  if (informationPage_ != nullptr) {
    informationPage_->setBackEnabled(moduleNavigation_->busyPages().empty());
  }
}

// Keeps at most one sheet open and matches it to the state's panel by id. It is also re-entered
// when the code below clears the panel, so `sheet_` has to be right before each `setPanel()` call.
void DashboardView::presentPanel() {
  const auto& panel = state_->panel();
  if (panel && sheet_ && sheetID_ == panel->id()) return;
  if (sheet_) {
    // Replaced or dismissed: closing it must not clear the new panel.
    QDialog* old = sheet_;
    sheet_ = nullptr;
    sheetID_.clear();
    old->disconnect(this);
    old->close();
    // A sheet may ignore the request to close, in which case the delete-on-close attribute would
    // not remove it; asking twice for deferred deletion does no harm.
    old->deleteLater();
  }
  if (!panel) return;
  // Copied because an attempt may run after the state has replaced or cleared the panel.
  const QString root = panel->scopeRoot();
  auto onAttempt = [this, root] {
    state_->setSelectedTrashNames({});
    model_->chooseFolder(root);
  };
  QDialog* sheet = features_->makeSheet(*panel, english(), onAttempt, this);
  if (sheet == nullptr) {
    // Clearing the panel keeps the state from claiming a sheet that does not exist, which would
    // also hold the main shortcuts and the settings request back.
    state_->setPanel(std::nullopt);
    return;
  }
  sheet_ = sheet;
  sheetID_ = panel->id();
  sheetEnglish_ = english();
  sheet->setWindowModality(Qt::WindowModal);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  // Compares with the captured sheet so that only the current one can clear the panel. `sheet_` is
  // emptied first, so the `presentPanel()` call that follows finds neither sheet nor panel and
  // returns.
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    if (sheet_ == sheet) {
      sheet_ = nullptr;
      sheetID_.clear();
      state_->setPanel(std::nullopt);
    }
  });
  sheet->open();
}

// Called at every lock change, so it returns while a picker is already open.
void DashboardView::presentFolderPicker() {
  if (!state_->choosingFolder() || folderPicker_) return;
  auto* picker = new QFileDialog(this, catalogText("folder.choose"));
  picker->setFileMode(QFileDialog::Directory);
  picker->setOption(QFileDialog::ShowDirsOnly);
  prepareFileDialog(*picker, english());
  picker->setWindowModality(Qt::WindowModal);
  picker->setAttribute(Qt::WA_DeleteOnClose);
  folderPicker_ = picker;
  connect(picker, &QFileDialog::finished, this, [this, picker](int result) {
    // Without a selection this is an empty string, which the check below rejects as unreadable.
    const QString chosen = picker->selectedFiles().value(0);
    state_->setChoosingFolder(false);
    // Cancelling is silent.
    if (result != QDialog::Accepted) return;
    // The folder is checked on a thread of its own: it may lie on a file
    // system that stopped answering. One that does not answer within the
    // grace counts as unreadable, and its late answer is dropped.
    auto settled = std::make_shared<bool>(false);
    // Whichever comes first decides. An answer after 2 seconds is used and the timer then finds
    // `settled` true; an answer after 12 seconds comes after the timer has already reported the
    // error at 10.
    const auto settle = [this, settled](std::optional<QString> folder) {
      if (*settled) return;
      *settled = true;
      if (folder) {
        model_->chooseFolder(*folder);
      } else {
        state_->setFolderError(true);
      }
    };
    QTimer::singleShot(folderCheckGrace, this, [settle] { settle(std::nullopt); });
    // Captures only the path, so a check stuck on a dead file system holds no reference to the
    // window.
    const auto check = [chosen]() -> std::optional<QString> {
      const QFileInfo folder(chosen);
      if (chosen.isEmpty() || !folder.isDir() || !folder.isReadable()) return std::nullopt;
      return folder.absoluteFilePath();
    };
    // If no thread can be started, the error shows at once instead of after the grace, and the
    // timer later does nothing.
    if (!startDetached(this, check, settle)) settle(std::nullopt);
  });
  picker->open();
}

// Each error flag has at most one alert. Raising the flag opens it, lowering the flag closes it,
// and dismissing the alert lowers the flag, so the same error can be shown again later.
void DashboardView::presentAlerts() {
  const auto present = [this](QPointer<QMessageBox>& alert, bool shown, const QString& title,
                              const QString& message, void (DashboardWindowState::*reset)(bool)) {
    if (!shown) {
      if (alert) alert->close();
      return;
    }
    if (alert) return;
    auto* box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->addButton(catalogText("accept"), QMessageBox::RejectRole);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Stored before the box opens, so another lock change finds it and does not open a second one.
    alert = box;
    // Captures plain values: this closure outlives the enclosing one.
    DashboardWindowState* state = state_;
    connect(box, &QMessageBox::finished, state, [state, reset] { (state->*reset)(false); });
    box->open();
  };
  present(finderAlert_, state_->finderError(),
          directText(QStringLiteral("No se pudo mostrar la carpeta"),
                     QStringLiteral("Could not reveal the folder")),
          directText(QStringLiteral("La carpeta cambi\u00F3 o no es accesible. Vuelve a "
                                    "seleccionarla y analizarla."),
                     QStringLiteral("The folder changed or is inaccessible. Select it again and "
                                    "rescan.")),
          &DashboardWindowState::setFinderError);
  present(folderAlert_, state_->folderError(), catalogText("folder.error"),
          catalogText("folder.retry"), &DashboardWindowState::setFolderError);
}

// The time comes from `now_`, which can be replaced through the options.
void DashboardView::checkRetention() {
  if (supportsTrashReview()) features_->checkBackupRetention(now_());
}

void DashboardView::appBecameActive() {
  languages_->refreshSystem();
  checkRetention();
}

void DashboardView::systemLocaleChanged() {
  languages_->refreshSystem();
}

// A window gets a show event each time it reappears, so only the first one counts. The check waits
// for the event loop, which lets the showing finish before any retention work starts.
void DashboardView::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (firstShown_) return;
  firstShown_ = true;
  QTimer::singleShot(0, this, &DashboardView::checkRetention);
}

void DashboardView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) systemLocaleChanged();
  QMainWindow::changeEvent(event);
}

}  // namespace quarvel
