/*
 * Builds the diagnostics page and keeps it in step with the reading model, the window state and
 * the host's services. The constructor lays out a fixed header over a scrolling column of cards,
 * then wires two directions: what the person does in a block goes to the model or the window
 * state, and their change signals come back to refresh methods that read the current state anew
 * and hand it to the blocks. Running progress takes a detour through a timer that limits how often
 * it is drawn. Trash reviews and folder reveals do their slow part off the main thread, and their
 * outcome returns as a window panel or an alert. The host and the model are held by reference, so
 * both must outlive the page.
 */
#include "UI/Diagnostics/DiagnosticsPage.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <any>
#include <chrono>
#include <set>

#include "Platform/LanguageSettingsObject.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelTrash/MoveRecovery.h"
#include "QuarvelTrash/TrashSelection.h"
#include "UI/Backup/BackupRetentionMonitor.h"
#include "UI/Backup/BackupSettingsObject.h"
#include "UI/Diagnostics/DiagnosticsActionHeader.h"
#include "UI/Diagnostics/DiagnosticsBlock.h"
#include "UI/Diagnostics/DiagnosticsDashboardModel.h"
#include "UI/Diagnostics/DiagnosticsPageHost.h"
#include "UI/Diagnostics/DiagnosticsReveal.h"
#include "UI/Diagnostics/ExplorationPanel.h"
#include "UI/Diagnostics/FolderSelectionView.h"
#include "UI/Diagnostics/ReadingResultView.h"
#include "UI/Diagnostics/ResultTexts.h"
#include "UI/Diagnostics/ScanModeSelectionView.h"
#include "UI/Diagnostics/TrashPicking.h"
#include "UI/History/HistoryModel.h"
#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/NoFileManagerNotice.h"
#include "UI/Shell/DashboardPanel.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/Shell/DetachedTask.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using diagnosticsBlock::qt;

namespace {

// A rounded block of the page, on the control background or a tint.
QFrame* card(const char* name, int radius, QWidget* inner = nullptr,
             const QString& background = QStringLiteral("palette(base)")) {
  // The style names the frame by its object name because QLabel is itself a QFrame: a bare QFrame
  // selector would also paint the background and corners on labels inside the card. With
  // "scanModeCard" and 12 the selector reads QFrame#scanModeCard and the radius 12px. The frame
  // has no parent yet; the layout it is added to adopts it.
  auto* frame = new QFrame;
  frame->setObjectName(QString::fromUtf8(name));
  frame->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border-radius: %3px; }")
                           .arg(frame->objectName(), background)
                           .arg(radius));
  // A card made without an inner widget has no layout, and the caller must install one of its own.
  // A widget can hold a single layout, so a card is filled either here or by the caller, not both.
  if (inner != nullptr) {
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(inner);
  }
  return frame;
}

// The window state keeps names as a QSet while TrashSelection works on standard sets; this pair of
// helpers crosses between them, with UTF-8 on the standard side.
std::set<std::string> standardSet(const QSet<QString>& names) {
  std::set<std::string> converted;
  for (const QString& name : names) converted.insert(name.toStdString());
  return converted;
}

// The way back, used to store what TrashSelection::updating returns.
QSet<QString> qtSet(const std::set<std::string>& names) {
  QSet<QString> converted;
  for (const std::string& name : names) converted.insert(QString::fromStdString(name));
  return converted;
}

// Adds a title row with a symbol and returns the label inside it, so that the refresh methods can
// set its text again in another language. It relies on makeSymbolLabel naming that label "text";
// under another name findChild would give null, and the later setText calls on the title would go
// through a null pointer.
QLabel* symbolTitle(std::string_view symbol, QVBoxLayout* column) {
  QWidget* row = makeSymbolLabel(symbol, {}, TextStyle::headline, nullptr);
  column->addWidget(row);
  return row->findChild<QLabel*>(QStringLiteral("text"));
}

}  // namespace

DiagnosticsPage::DiagnosticsPage(DiagnosticsPageHost& host, DiagnosticsDashboardModel& model,
                                 LocationContext context, QWidget* parent, Reveal reveal,
                                 TrashServices trash)
    : QWidget(parent),
      host_(host),
      model_(model),
      context_(std::move(context)),
      reveal_(reveal ? std::move(reveal) : [this](const std::string& path, bool file) {
        // Checked again and shown in the background; a path that fails its
        // check then raises the window's alert, as long as the page lives.
        RevealFailed missing = [page = QPointer<DiagnosticsPage>(this)] {
          if (page) page->host_.state().setFinderError(true);
        };
        revealInBackground(path, file ? RevealTarget::file : RevealTarget::folder,
                           std::move(missing), noFileManagerNotice(this, host_.english(), path));
        // The outcome is not known yet, so this answers true and leaves a failure to the callback
        // above. A reveal handed in by the caller may answer false instead, and revealChecked then
        // raises the same alert.
        return true;
      }),
      trash_(std::move(trash)) {
  if (!trash_.review) trash_.review = &TrashPicking::review;
  // The window's backup settings: the process-wide ones unless its
  // services name others.
  BackupSettingsObject* backupSettings = host_.backupSettings();
  if (backupSettings == nullptr) backupSettings = &BackupSettingsObject::shared();
  // Asked again at each exploration redraw instead of being read once, so a backup folder saved
  // later counts. The pointer is captured as it is, so the settings object must live as long as
  // the page uses it.
  if (!trash_.backupDestinationSaved) {
    trash_.backupDestinationSaved = [backupSettings] {
      return backupSettings->destination().has_value();
    };
  }
  setObjectName(QStringLiteral("diagnosticsPage"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  // Header and divider go into the page's own layout, outside the scroll area made below, so the
  // commands stay in view while the blocks scroll.
  header_ = new DiagnosticsActionHeader(*this);
  page->addWidget(header_);
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  page->addWidget(divider);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(20);

  // Qt reads a whole-number alpha on a scale of 0 to 255, so 31 is a tint of about 12 percent; the
  // compatibility notice's 26 is about 10 percent.
  expiredBanner_ = card("expiredBackupsBanner", 10, nullptr, QStringLiteral("rgba(255,149,0,31)"));
  auto* banner = new QVBoxLayout(expiredBanner_);
  banner->setContentsMargins(14, 14, 14, 14);
  banner->setSpacing(8);
  expiredTitle_ = symbolTitle("clock.badge.exclamationmark", banner);
  expiredText_ = makeLabel({}, TextStyle::body, nullptr);
  banner->addWidget(expiredText_);
  expiredButton_ = new QPushButton;
  expiredButton_->setObjectName(QStringLiteral("reviewBackups"));
  banner->addWidget(expiredButton_, 0, Qt::AlignLeft);
  column->addWidget(expiredBanner_);

  compatibility_ = card("compatibilityNotice", 12, nullptr, QStringLiteral("rgba(255,149,0,26)"));
  auto* notice = new QVBoxLayout(compatibility_);
  notice->setContentsMargins(16, 16, 16, 16);
  notice->setSpacing(8);
  compatibilityTitle_ = symbolTitle("info.circle", notice);
  compatibilityText_ = makeLabel({}, TextStyle::body, nullptr);
  compatibilityText_->setObjectName(QStringLiteral("compatibilityText"));
  notice->addWidget(compatibilityText_);
  column->addWidget(compatibility_);

  scanMode_ = new ScanModeSelectionView;
  scanModeCard_ = card("scanModeCard", 12, scanMode_);
  column->addWidget(scanModeCard_);
  folderBlock_ = new FolderSelectionView(context_);
  folderCard_ = card("folderCard", 12, folderBlock_);
  column->addWidget(folderCard_);
  exploration_ = new ExplorationPanel;
  explorationCard_ = card("explorationCard", 12, exploration_);
  column->addWidget(explorationCard_);

  result_ = new ReadingResultView;
  resultCard_ = card("resultCard", 12, result_);
  column->addWidget(resultCard_);
  completion_ = makeLabel({}, TextStyle::caption, nullptr);
  completion_->setObjectName(QStringLiteral("completionLine"));
  makeSecondary(*completion_);
  column->addWidget(completion_);

  ready_ = card("readyBlock", 12);
  auto* ready = new QVBoxLayout(ready_);
  ready->setContentsMargins(20, 20, 20, 20);
  ready->setSpacing(10);
  readyTitle_ = symbolTitle("stethoscope", ready);
  readyHelp_ = makeLabel({}, TextStyle::body, nullptr);
  makeSecondary(*readyHelp_);
  ready->addWidget(readyHelp_);
  column->addWidget(ready_);

  closingNote_ = makeLabel({}, TextStyle::caption, nullptr);
  closingNote_->setObjectName(QStringLiteral("closingNote"));
  makeSecondary(*closingNote_);
  column->addWidget(closingNote_);
  // Takes up the spare height, so that a few short blocks stay at the top instead of spreading
  // over the window.
  column->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("diagnosticsScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the width of the viewport. Without this it would keep its own size, and
  // with the horizontal bar switched off the part beyond the edge could not be reached with a bar.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Done once the content has its layout, as QScrollArea expects; the scroll area then owns the
  // content.
  scroll->setWidget(content);
  page->addWidget(scroll, 1);

  // The header's commands.
  DashboardWindowState& state = host_.state();
  connect(header_, &DiagnosticsActionHeader::restoreBackupRequested, this, [this, &state] {
    if (model_.isBusy()) return;
    // No identifier and no plan here: this opens the backup panel by itself, unlike
    // prepareTrashReview, which passes both.
    state.setPanel(DashboardPanel::backup(std::nullopt));
  });
  connect(header_, &DiagnosticsActionHeader::trashDemoRequested, this,
          &DiagnosticsPage::useTrashDemo);
  connect(header_, &DiagnosticsActionHeader::chooseFolderRequested, this, [this, &state] {
    model_.setScanMode(FolderScanMode::manual);
    state.setChoosingFolder(true);
  });
  connect(header_, &DiagnosticsActionHeader::clearFolderRequested, &model_,
          &DiagnosticsDashboardModel::clearFolder);
  // The answer of run() is dropped: false means nothing started, and the header learns what is
  // possible from refreshHeader.
  connect(header_, &DiagnosticsActionHeader::runRequested, &model_, [this] { model_.run(); });
  connect(header_, &DiagnosticsActionHeader::pauseRequested, &model_,
          &DiagnosticsDashboardModel::pause);
  connect(header_, &DiagnosticsActionHeader::resumeRequested, &model_,
          &DiagnosticsDashboardModel::resume);
  // Stopping early and cancelling are one operation in the model: the reading ends with its
  // partial result.
  connect(header_, &DiagnosticsActionHeader::stopRequested, &model_,
          &DiagnosticsDashboardModel::cancel);
  connect(header_, &DiagnosticsActionHeader::prepareReportRequested, this,
          &DiagnosticsPage::prepareReport);
  connect(header_, &DiagnosticsActionHeader::saveReadingRequested, this,
          &DiagnosticsPage::saveReading);
  // The save command depends on the history being enabled, idle and without this reading, so a
  // change there redraws the header.
  connect(&host_.history(), &HistoryModel::changed, this, &DiagnosticsPage::refreshHeader);

  // The blocks' choices.
  connect(scanMode_, &ScanModeSelectionView::scanModeChosen, &model_,
          &DiagnosticsDashboardModel::setScanMode);
  connect(scanMode_, &ScanModeSelectionView::assistedLocationChosen, &model_,
          &DiagnosticsDashboardModel::chooseAssisted);
  connect(folderBlock_, &FolderSelectionView::revealFolderRequested, this,
          [this] { revealFolder(std::nullopt); });
  connect(exploration_, &ExplorationPanel::exploreLargeFoldersChosen, &model_,
          &DiagnosticsDashboardModel::setExploreLargeFolders);
  connect(exploration_, &ExplorationPanel::excludeDependenciesChosen, &model_,
          &DiagnosticsDashboardModel::setExcludeDependencies);
  connect(exploration_, &ExplorationPanel::directFilePageChosen, &state,
          [&state](std::size_t page) { state.setDirectFilePage(static_cast<int>(page)); });
  connect(exploration_, &ExplorationPanel::revealFolderRequested, this,
          [this](const QString& child) { revealFolder(child.toStdString()); });
  connect(exploration_, &ExplorationPanel::revealFileRequested, this,
          [this](const QString& name) { revealFile(name.toStdString()); });
  connect(exploration_, &ExplorationPanel::trashNameToggled, this,
          [this, &state](const QString& name, bool on) {
            // Works on a copy and hands the whole set back, so the window state changes through
            // its setter in one step.
            QSet<QString> names = state.selectedTrashNames();
            if (on) {
              names.insert(name);
            } else {
              names.remove(name);
            }
            state.setSelectedTrashNames(std::move(names));
          });
  connect(exploration_, &ExplorationPanel::selectAllShownChosen, this, [this, &state](bool on) {
    // The names passed as the ones to change are those shown for the current page of direct files,
    // not the whole folder. The full selection goes in beside them, and the set that comes back
    // replaces it.
    const QSet<QString> shown = TrashPicking::shownNames(
        model_.folderProgress(), static_cast<std::size_t>(state.directFilePage()), model_.isBusy());
    state.setSelectedTrashNames(qtSet(
        TrashSelection::updating(standardSet(state.selectedTrashNames()), standardSet(shown), on)));
  });
  connect(exploration_, &ExplorationPanel::advancedOptionsChosen, &state,
          &DashboardWindowState::setAdvancedOptions);
  connect(exploration_, &ExplorationPanel::trashReviewRequested, this,
          &DiagnosticsPage::prepareTrashReview);
  connect(result_, &ReadingResultView::filterChosen, &model_,
          &DiagnosticsDashboardModel::setCandidateFilter);
  connect(result_, &ReadingResultView::orderChosen, &model_,
          &DiagnosticsDashboardModel::setCandidateOrder);
  connect(result_, &ReadingResultView::pageChosen, &model_,
          [this](std::size_t page) { model_.setCandidatePage(static_cast<int>(page)); });

  // Redraws: each block follows what it shows.
  connect(&model_, &DiagnosticsDashboardModel::sectionChanged, this, [this] {
    refreshHeader();
    refreshSection();
    refreshResult();
  });
  connect(&model_, &DiagnosticsDashboardModel::resultChanged, this, [this] {
    refreshHeader();
    refreshResult();
  });
  connect(&model_, &DiagnosticsDashboardModel::candidatesChanged, this,
          &DiagnosticsPage::refreshResult);
  connect(&model_, &DiagnosticsDashboardModel::scanModeChanged, this, [this] {
    refreshHeader();
    refreshScanMode();
  });
  connect(&model_, &DiagnosticsDashboardModel::optionsChanged, this,
          &DiagnosticsPage::refreshExploration);
  // Delays a progress redraw that came too soon after the last one. It is started in
  // progressArrived and stopped by refreshExploration. The precise type keeps Qt from shifting the
  // timeout as it may with a coarse timer.
  progressTimer_ = new QTimer(this);
  progressTimer_->setSingleShot(true);
  progressTimer_->setTimerType(Qt::PreciseTimer);
  connect(progressTimer_, &QTimer::timeout, this, &DiagnosticsPage::refreshProgress);
  connect(&model_, &DiagnosticsDashboardModel::progressChanged, this,
          &DiagnosticsPage::progressArrived);
  connect(&model_, &DiagnosticsDashboardModel::folderChanged, this, [this] {
    refreshHeader();
    refreshFolder();
    refreshNotes();
  });
  connect(&model_, &DiagnosticsDashboardModel::readingIDChanged, this,
          &DiagnosticsPage::refreshHeader);
  connect(&model_, &DiagnosticsDashboardModel::runnableChanged, this,
          &DiagnosticsPage::refreshHeader);
  connect(&model_, &DiagnosticsDashboardModel::busyChanged, this, [this] {
    refreshHeader();
    refreshScanMode();
    refreshFolder();
    refreshExploration();
    refreshReady();  // a result comes with its own change
  });
  host_.onNavigationStateChanged(this, [this] {
    refreshHeader();
    // The folder's Trash scope, worked out in a task, may have arrived.
    if (model_.folderProgress()) refreshExploration();
  });
  connect(&state, &DashboardWindowState::changed, this, [this] {
    // The Trash part of the panel is filled in only when there is progress, so without it a change
    // of selection, options or failure has nothing to redraw.
    if (model_.folderProgress()) refreshExploration();
  });
  // Texts are set in the refresh methods and not at construction, so drawing everything again is
  // enough to change the language.
  host_.onLanguageChanged(this, [this] { refreshAll(); });
  // The backup buttons follow the saved backup folder.
  connect(backupSettings, &BackupSettingsObject::destinationChanged, this, [this] {
    if (model_.folderProgress()) refreshExploration();
  });
  connect(&host_.retentionMonitor(), &BackupRetentionMonitor::expiredCountChanged, this,
          &DiagnosticsPage::refreshExpiredBanner);
  connect(expiredButton_, &QPushButton::clicked, this,
          [&state] { state.setPanel(DashboardPanel::retention()); });
  // The labels were created empty, and this gives them their first texts. It must come after the
  // widgets and the Trash services are set up, since the refresh methods use them without
  // checking.
  refreshAll();
}

// The chosen folder as UTF-8 in a standard string, the form the path checks and the folder block
// take; no value when none is chosen.
std::optional<std::string> DiagnosticsPage::folder() const {
  const std::optional<QString> chosen = model_.folder();
  if (!chosen) return std::nullopt;
  return chosen->toStdString();
}

// The ready block is reached through refreshResult and the expired banner through refreshNotes,
// which is why neither is called here.
void DiagnosticsPage::refreshAll() {
  refreshHeader();
  refreshSection();
  refreshScanMode();
  refreshFolder();
  refreshExploration();
  refreshResult();
  refreshNotes();
}

// Builds the header's state from nothing on each call, so the signals that lead here can arrive in
// any order and need carry no data.
void DiagnosticsPage::refreshHeader() {
  ActionHeaderState state;
  state.section = model_.section();
  state.hasFolder = model_.folder().has_value();
  state.busy = model_.isBusy();
  state.cancelling = model_.isCancelling();
  state.scanMode = model_.scanMode();
  // Without progress the field keeps its default, as there is no walk to be paused.
  if (const auto& progress = model_.folderProgress()) state.explorationPaused = progress->paused;
  state.canRun = model_.canRun();
  state.canCancel = model_.canCancel();
  state.canPrepareExport = model_.canPrepareExport();
  state.supportsTrashReview = host_.supportsTrashReview();
  state.trashDemoConfigured =
      TrashDemoScope::configured(host_.appInfo().trashReviewSwitches(), context_).has_value();
  const HistoryModel& history = host_.history();
  state.historyEnabled = history.enabled();
  state.historyBusy = history.busy();
  // The history is searched only when it is enabled; a disabled one counts as not holding the
  // reading.
  state.readingSaved = history.enabled() && readingSaved();
  state.historyFailed = history.messageKey() == std::optional<std::string>(HistoryModel::failedKey);
  header_->display(host_.languages().localizer(), state, host_.mainShortcutsEnabled());
}

void DiagnosticsPage::refreshSection() {
  // The scan mode, folder and exploration cards serve the files reading alone; the other sections
  // hide them.
  const bool files = model_.section() == DiagnosticSection::files;
  scanModeCard_->setVisible(files);
  folderCard_->setVisible(files);
  explorationCard_->setVisible(files);
}

void DiagnosticsPage::refreshScanMode() {
  scanMode_->display(host_.languages().localizer(),
                     {model_.scanMode(), model_.assistedLocation(),
                      model_.assistedSelectionFailed(), model_.isBusy()});
}

void DiagnosticsPage::refreshFolder() {
  folderBlock_->display(host_.languages().localizer(), folder(), model_.isBusy());
}

// A walk publishes hundreds of snapshots a second; drawing each would keep
// the main thread busy and, on a busy or single processor, slow the walk
// itself. The running figures wait for the next turn; what a person acts on
// does not.
void DiagnosticsPage::progressArrived() {
  const auto& progress = model_.folderProgress();
  // Three states, not two: no progress, running and paused. The first snapshot of a run therefore
  // differs from an empty drawnPaused_ and is drawn at once.
  const std::optional<bool> paused =
      progress ? std::optional<bool>(progress->paused) : std::nullopt;
  const auto since = std::chrono::steady_clock::now() - progressDrawn_;
  // Draws now when the run is over, so the last figures are not held back, when the pause state
  // flipped, so the header's button answers at once, or when the interval has passed.
  if (!model_.isBusy() || paused != drawnPaused_ || since >= progressInterval) {
    refreshProgress();
  } else if (!progressTimer_->isActive()) {
    // Waits for the rest of the interval, rounded up to whole milliseconds: were the interval 200
    // ms and the last draw 150.3 ms ago, the remaining 49.7 ms would become 50. Snapshots arriving
    // while the timer runs start nothing more, because the timeout reads the newest progress from
    // the model.
    progressTimer_->start(
        std::chrono::ceil<std::chrono::milliseconds>(progressInterval - since));
  }
}

// Draws the header as well as the panel, since the pause state shows in it. Both the timer and
// progressArrived come through here.
void DiagnosticsPage::refreshProgress() {
  refreshHeader();
  refreshExploration();
}

void DiagnosticsPage::refreshExploration() {
  // Whatever asked for it, this draws the newest progress.
  progressTimer_->stop();
  // Stamped before drawing, so the interval runs from the start of one draw to the start of the
  // next. Redraws with another cause also move it and push the following progress draw back.
  progressDrawn_ = std::chrono::steady_clock::now();
  if (const auto& progress = model_.folderProgress()) {
    drawnPaused_ = progress->paused;
  } else {
    // Forgets the pause state of the former run, so the next snapshot counts as a change.
    drawnPaused_.reset();
  }
  const DashboardWindowState& state = host_.state();
  ExplorationPanelState panel{model_.exploreLargeFolders(),
                              model_.excludeDependencies(),
                              model_.isBusy(),
                              model_.folderProgress(),
                              static_cast<std::size_t>(state.directFilePage()),
                              TrashPickingPanelState{}};
  TrashPickingPanelState& trash = panel.trash;
  // What an interrupted move left here is listed on the Trash page too.
  if (const auto chosen = folder(); chosen && panel.progress) {
    // Both lists hold names inside the chosen folder, so the full path is joined here: "/tmp/work"
    // and "old" give "/tmp/work/old". This runs at each redraw with progress, so the same path is
    // noted repeatedly during a walk.
    for (const auto* names :
         {&panel.progress->recoveryDirectories, &panel.progress->recoveryLeftovers}) {
      for (const std::string& name : *names) RecoverySightings::note(*chosen + "/" + name);
    }
  }
  if (panel.progress) {
    trash.scopeExists = host_.trashScope().has_value();
    trash.supportsTrashReview = host_.supportsTrashReview();
    trash.canSelect = canSelectTrash();
    trash.selected = state.selectedTrashNames();
    // Without a Trash scope the shown names stay empty.
    if (trash.scopeExists) {
      trash.shown = TrashPicking::shownNames(panel.progress, panel.directFilePage, panel.busy);
    }
    trash.options = state.advancedOptions();
    trash.preparing = state.preparingTrash();
    trash.backupDestinationSaved = trash_.backupDestinationSaved();
    // The pointer form of any_cast gives null for an empty value or another type, so a cleared
    // failure simply leaves the message unset instead of throwing.
    if (const auto* failure = std::any_cast<TrashReviewFailure>(&state.trashPreparationFailure())) {
      trash.failure = qt(failure->message(host_.english(), true));
    }
  }
  exploration_->display(host_.languages().localizer(), panel);
}

// One answer for two uses: it enables the choices in the panel and guards prepareTrashReview, so
// what is offered and what is accepted follow the same conditions.
bool DiagnosticsPage::canSelectTrash() const {
  return TrashPicking::canSelect(host_.trashScope().has_value(), model_.isBusy(),
                                 host_.state().preparingTrash(), model_.folderProgress());
}

// Turns the selected names into a reviewed plan and opens the panel that fits. The inputs are
// gathered on the main thread, the review runs on the thread pool, and its result returns through
// the event loop. A missing precondition ends it without a message.
void DiagnosticsPage::prepareTrashReview(bool forBackup, bool permanent) {
  // Asked again although the panel already shows it, because the state may have changed between
  // the drawing and the click.
  if (!canSelectTrash()) return;
  std::optional<TrashDemoScope> scope = host_.trashScope();
  if (!scope) return;
  const std::optional<FolderScanProgress>& progress = model_.folderProgress();
  // The review receives the identity recorded for the folder that was walked along with the scope,
  // so without it there is nothing to start from.
  if (!progress || !progress->rootIdentity) return;
  DashboardWindowState& state = host_.state();
  std::optional<TrashPicking::Entries> picked =
      TrashPicking::entries(*progress, state.selectedTrashNames());
  if (!picked) return;
  const TrashAdvancedOptions options = state.advancedOptions();
  // The message of an earlier attempt goes away before the new one starts, and the preparing flag
  // is set before the task can finish.
  state.setTrashPreparationFailure({});
  state.setPreparingTrash(true);

  QPointer<DiagnosticsPage> self(this);
  // The task owns copies of what it needs: the review function, scope, identity, entries and
  // options. It reads nothing from the page or the model, which may change or go away while it
  // works.
  QThreadPool::globalInstance()->start(
      [self, review = trash_.review, scope = *scope, identity = *progress->rootIdentity,
       picked = std::move(*picked), options, forBackup, permanent] {
        auto result = review(scope, identity, picked.folders, picked.files, options);
        // Posted to the application object and not to the page, which might be destroyed while the
        // worker is posting. The page is then looked up on the main thread, and nothing is opened
        // if it has gone.
        QMetaObject::invokeMethod(
            qApp,
            [self, result = std::move(result), forBackup, permanent]() mutable {
              if (!self) return;
              DashboardWindowState& state = self->host_.state();
              state.setPreparingTrash(false);
              if (!result) {
                // Kept in the window state, where refreshExploration finds it and turns it into
                // the panel's message.
                state.setTrashPreparationFailure(std::any(result.error()));
                return;
              }
              // The two identifier types meet through their text form. The identifier and the root
              // are copied out before the next step moves the plan away.
              const QUuid id = QUuid::fromString(QString::fromStdString(result->id.toString()));
              const QString root = QString::fromStdString(result->scope.root);
              std::any plan(std::move(*result));
              // Permanent is tested first, so it wins if both flags are set; with neither, the
              // plan goes to the Trash panel.
              if (permanent) {
                state.setPanel(DashboardPanel::permanent(id, root, std::move(plan)));
              } else if (forBackup) {
                state.setPanel(DashboardPanel::backup(id, std::move(plan)));
              } else {
                state.setPanel(DashboardPanel::trash(id, root, std::move(plan)));
              }
            },
            Qt::QueuedConnection);
      });
}

void DiagnosticsPage::useTrashDemo() {
  // Works the scope out from the same switches that refreshHeader uses to tell the header a demo
  // is configured. With no scope, or during a reading, the request is ignored.
  const auto scope = TrashDemoScope::configured(host_.appInfo().trashReviewSwitches(), context_);
  if (!scope || model_.isBusy()) return;
  model_.setScanMode(FolderScanMode::manual);
  model_.chooseFolder(QString::fromStdString(scope->root));
}

void DiagnosticsPage::refreshResult() {
  const Localizer& localizer = host_.languages().localizer();
  const auto& result = model_.result();
  // With no result the card is hidden but the view keeps its old contents, since display() below
  // is skipped.
  resultCard_->setVisible(result.has_value());
  refreshReady();
  const auto completedAt = model_.completedAt();
  // The line needs both a result and its completion time; either alone leaves it hidden.
  completion_->setVisible(result.has_value() && completedAt.has_value());
  if (result) {
    result_->display(localizer, *result,
                     {model_.section(), model_.folderProgress(),
                      FileCandidatePresentation{model_.candidateFilter(), model_.candidateOrder()},
                      static_cast<std::size_t>(model_.candidatePage())});
  }
  if (completedAt) {
    completion_->setText(
        qt(localizer.text("completed", {localizer.date(*completedAt, hostTimeZoneIdentifier())})));
  }
}

void DiagnosticsPage::refreshReady() {
  // The invitation to start shows only when there is neither a result nor a run, so it has to be
  // checked when either changes.
  ready_->setVisible(!model_.result() && !model_.isBusy());
}

void DiagnosticsPage::refreshExpiredBanner() {
  const Localizer& localizer = host_.languages().localizer();
  // A count of 0 hides the banner and 1 is enough to show it. The texts are set even while it is
  // hidden, so they already match the language when it appears.
  expiredBanner_->setVisible(host_.retentionMonitor().expiredCount() >= 1);
  expiredTitle_->setText(
      qt(spanishOrEnglish(localizer, "Tienes respaldos vencidos pendientes de revisión",
                          "You have expired backups awaiting review")));
  expiredText_->setText(
      qt(spanishOrEnglish(localizer, "No se eliminó ninguno. Revisa y aprueba cada retirada.",
                          "None were deleted. Review and approve each removal.")));
  expiredButton_->setText(qt(spanishOrEnglish(localizer, "Revisar respaldos", "Review backups")));
}

// The folder's change leads here as well as the language's, because the model's notice is asked
// for again each time.
void DiagnosticsPage::refreshNotes() {
  refreshExpiredBanner();
  const Localizer& localizer = host_.languages().localizer();
  const std::optional<QString> notice = model_.compatibilityNotice(localizer);
  compatibility_->setVisible(notice.has_value());
  compatibilityTitle_->setText(qt(localizer.text("compatibility.title")));
  compatibilityText_->setText(notice.value_or(QString()));
  readyTitle_->setText(qt(localizer.text("ready")));
  readyHelp_->setText(qt(localizer.text("ready.help")));
  // The closing note follows what the host supports: the text about moving to Trash appears only
  // where reviews are available, and the read-only help otherwise.
  closingNote_->setText(
      host_.supportsTrashReview()
          ? qt(spanishOrEnglish(
                localizer,
                "Copia local: puedes mover archivos y subcarpetas permitidos a la Papelera tras "
                "revisión. La Papelera es independiente. Eliminar con respaldo requiere una copia "
                "verificada antes de retirar originales. No vacía la Papelera. Cierra las "
                "aplicaciones que usen esas carpetas.",
                "Local copy: allowed files and subfolders can be moved to Trash after review. "
                "Trash is independent. Delete with backup requires a verified copy before "
                "removing originals. Never empties Trash. Close applications using these "
                "folders."))
          : qt(localizer.text("readonly.help")));
}

void DiagnosticsPage::prepareReport() {
  // No value means there is nothing to export, and no panel opens.
  std::optional<DiagnosticExport> report = model_.prepareExport(host_.languages().localizer());
  if (!report) return;
  // A new identifier for each request, so two reports of the same reading are still told apart.
  host_.state().setPanel(DashboardPanel::report(QUuid::createUuid(), std::any(std::move(*report))));
}

void DiagnosticsPage::saveReading() {
  // The optional entry is passed on as it is, so what happens when there is none is up to save().
  host_.history().save(model_.prepareHistoryEntry(std::chrono::system_clock::now()));
}

// Compares by identifier: the reading's is converted to the history's form and looked for among
// the entries. No reading counts as not saved.
bool DiagnosticsPage::readingSaved() const {
  const auto reading = model_.readingID();
  if (!reading) return false;
  const Uuid id = historyID(*reading);
  return std::ranges::any_of(host_.history().entries(),
                             [&](const HistoryEntry& entry) { return entry.id == id; });
}

// The chosen folder is validated again on a thread of its own: it, or the
// entry in it, may lie on a file system that stopped answering.
void DiagnosticsPage::revealFolder(std::optional<std::string> child) {
  // The check runs off the main thread, so it captures copies of the busy state, folder and
  // context instead of asking the model there. No child means the chosen folder itself; a name
  // means that entry in it.
  revealChecked(false, [busy = model_.isBusy(), folder = folder(), child, context = context_] {
    return folderRevealTarget(busy, folder, child, context);
  });
}

// The counterpart for a file directly named in the panel, with its own check and the file form of
// the reveal.
void DiagnosticsPage::revealFile(const std::string& name) {
  revealChecked(true, [busy = model_.isBusy(), folder = folder(), name, context = context_] {
    return fileRevealTarget(busy, folder, name, context);
  });
}

// Runs the check in a detached task and then reveals the path it returns. The check must not use
// the page or the model, while the continuation does use the page.
void DiagnosticsPage::revealChecked(bool file, std::function<std::optional<std::string>()> check) {
  const auto reveal = [this, file](std::optional<std::string> target) {
    // One alert covers both failures: the check gave no path, or the reveal refused it.
    if (!target || !reveal_(*target, file)) host_.state().setFinderError(true);
  };
  // When the task cannot be started, the continuation is called here with no path, so the person
  // sees the alert instead of a click that does nothing.
  if (!startDetached(this, std::move(check), reveal)) reveal(std::nullopt);
}

}  // namespace quarvel
