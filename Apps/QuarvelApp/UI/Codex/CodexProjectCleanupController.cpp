/*
 * Drives the project clean-up page: it finds projects, lets one be chosen, has it reviewed and,
 * after a confirmation, has the selected items moved. The session holds the root, plan, selection
 * and phase, while this object adds the search, the filters, the pending confirmation and the
 * checks against the recorded decisions. The usual path is discover or choose, then chooseProject,
 * review, setItemSelected, setAcknowledged, requestMove and confirmMove. Discovery runs on a pool
 * thread and comes back through the event loop; changes are announced by signals, on which the
 * page can redraw.
 */
#include "UI/Codex/CodexProjectCleanupController.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>

#include "Platform/CodexProjectDecisionsObject.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelCodex/CodexProjectDiscovery.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "UI/Codex/CodexCleanupSession.h"
#include "UI/Codex/CodexPageWidgets.h"
#include "UI/Codex/CodexProjectCleanupTexts.h"

namespace quarvel {
namespace {

namespace project_texts = codex_project_texts;

using codex_page_widgets::qt;

}  // namespace

CodexProjectCleanupController::Services CodexProjectCleanupController::systemServices() {
  Services services;
  services.discover = [](const CodexInventoryCancellation& cancellation) {
    const Environment environment = processEnvironment();
    // Without a home folder the string is empty; the protected roots are then left unset and the
    // scan gets an empty list of locations.
    const std::string home = processHomeFolder(environment).value_or("");
    CodexDiscoverySettings settings;
    settings.systemHome = passwordHomeFolder();
    if (!home.empty()) {
      settings.protectedRoots = CodexProjectCleanup::protectedRoots(home, environment);
    }
    const auto locations = home.empty() ? std::vector<CodexProjectLocation>{}
                                        : CodexProjectDiscovery::locations(home, environment);
    return CodexProjectDiscovery::scan(
        locations, cancellation, CodexProjectDiscovery::standardEntries,
        CodexProjectDiscovery::standardDepth, CodexProjectDiscovery::standardProjects,
        CodexProjectDiscovery::standardSeconds, settings);
  };
  return services;
}

// The session can already be in the middle of a move when this object is made. Its cancellation is
// therefore taken over at once, so that stop() works for a move started earlier, and its phase and
// revision become the baseline against which sessionChanged compares.
CodexProjectCleanupController::CodexProjectCleanupController(
    bool english, bool categoryMode, CodexCleanupSession& session,
    CodexProjectDecisionsObject& decisions, std::optional<CodexDiscoveryReport> initialDiscovery,
    bool initiallyManual, Services services, const AppInfo& appInfo, QObject* parent)
    : QObject(parent),
      english_(english),
      categoryMode_(categoryMode),
      session_(&session),
      decisions_(decisions),
      services_(std::move(services)),
      appInfo_(appInfo),
      manual_(initiallyManual),
      discovery_(std::move(initialDiscovery)),
      cancellation_(session.moveCancellation()) {
  lastPhase_ = static_cast<int>(session.phase());
  lastRevision_ = session.revision();
  connect(&session, &CodexCleanupSession::changed, this,
          &CodexProjectCleanupController::sessionChanged);
  connect(&session, &CodexCleanupSession::moveEnded, this, [this] {
    // Stale or not, the move is over: nothing is left to stop.
    cancellation_.reset();
    emit changed();
  });
  connect(&decisions, &CodexProjectDecisionsObject::recordsChanged, this,
          &CodexProjectCleanupController::decisionsChanged);
  connect(&decisions, &CodexProjectDecisionsObject::unavailableChanged, this,
          &CodexProjectCleanupController::changed);
}

// Takes back a busy report that is still standing, since nobody would do so afterwards.
CodexProjectCleanupController::~CodexProjectCleanupController() {
  if (reportedMoving_ && busy_) busy_(false);
}

void CodexProjectCleanupController::setEnglish(bool english) {
  if (english_ == english) return;
  english_ = english;
  emit changed();
}

bool CodexProjectCleanupController::working() const {
  return discovering_ || session_->busy();
}

// Unavailable decisions count as protection: as long as the records can't be consulted, no folder
// may be reviewed or moved.
bool CodexProjectCleanupController::protectedByDecisions(const std::string& folder) const {
  return decisions_.unavailable() ||
         CodexProjectDecisionPolicy::isProtected(folder, decisions_.decisions().defaults());
}

bool CodexProjectCleanupController::blocked() const {
  if (decisions_.unavailable()) return true;
  const auto& root = session_->root();
  return root && CodexProjectDecisionPolicy::isProtected(*root, decisions_.decisions().defaults());
}

// A running discovery outranks the session's phase. Otherwise the phase decides, and only choosing
// is split further, by whether the folder is picked by hand or from the list.
CodexCleanupStage CodexProjectCleanupController::stage() const {
  if (discovering_) return CodexCleanupStage::discovering;
  switch (session_->phase()) {
    case CodexCleanupPhase::choosing:
      return manual_ ? CodexCleanupStage::choosingManual : CodexCleanupStage::choosingList;
    case CodexCleanupPhase::selected: return CodexCleanupStage::selected;
    case CodexCleanupPhase::reviewing: return CodexCleanupStage::reviewing;
    case CodexCleanupPhase::reviewed: return CodexCleanupStage::reviewed;
    case CodexCleanupPhase::moving: return CodexCleanupStage::moving;
    case CodexCleanupPhase::finished: return CodexCleanupStage::finished;
    case CodexCleanupPhase::failed: return CodexCleanupStage::failed;
  }
  return CodexCleanupStage::choosingList;
}

QString CodexProjectCleanupController::stageTitle() const {
  return project_texts::stageTitle(stage(), english_);
}

QString CodexProjectCleanupController::confirmationMessage() const {
  // The session's set is already in ascending byte order.
  QStringList names;
  for (const std::string& name : session_->selected()) names << qt(name);
  const QString root = session_->root() ? qt(*session_->root()) : QString();
  return names.join(QStringLiteral(", ")) + "\n" + root + "\n" +
         project_texts::confirmationStatement(english_);
}

// A project must pass both the query and the disposition filter. The query may match its path or
// its note, in either case of letters.
std::vector<CodexDiscoveredProject> CodexProjectCleanupController::visibleProjects() const {
  std::vector<CodexDiscoveredProject> shown;
  if (!discovery_) return shown;
  // Stays empty for "all" and "available", which are handled by name below. Any other text that is
  // no disposition hides every project.
  const auto filter = codexProjectDispositionFromString(dispositionFilter_.toStdString());
  for (const CodexDiscoveredProject& project : discovery_->projects) {
    const CodexProjectDecision decision = decisions_.decision(project.root);
    if (!query_.isEmpty() && !qt(project.root).contains(query_, Qt::CaseInsensitive) &&
        !qt(decision.note).contains(query_, Qt::CaseInsensitive)) {
      continue;
    }
    if (dispositionFilter_ == QStringLiteral("available")) {
      if (protectedByDecisions(project.root)) continue;
    } else if (dispositionFilter_ != QStringLiteral("all")) {
      // Only the project's own record counts here.
      if (!filter || decision.disposition != *filter) continue;
    }
    shown.push_back(project);
  }
  return shown;
}

// Looks at paths alone, unlike visibleProjects: a query found only in a note gives true here
// although that project is listed. A finished discovery without projects also gives true for any
// non-empty query.
bool CodexProjectCleanupController::queryMatchesNoPath() const {
  if (query_.isEmpty() || !discovery_) return false;
  return std::none_of(discovery_->projects.begin(), discovery_->projects.end(),
                      [this](const CodexDiscoveredProject& project) {
                        return qt(project.root).contains(query_, Qt::CaseInsensitive);
                      });
}

// Two conditions must hold: a root is configured and the app runs in local validation. Otherwise
// there is no demo.
std::optional<std::string> CodexProjectCleanupController::demoRoot() const {
  auto root = appInfo_.text(demoRootKey);
  if (!root) return std::nullopt;
  if (!appInfo_.localValidation()) return std::nullopt;
  return root;
}

void CodexProjectCleanupController::discover() {
  if (session_->busy() || discovering_) return;
  // The old choice and report go before the search starts, so nothing from an earlier list can be
  // acted on meanwhile.
  session_->clear();
  discovery_.reset();
  discovering_ = true;
  // Shared between this object, which may cancel it, and the worker, which keeps it alive for as
  // long as it runs.
  auto token = std::make_shared<CodexInventoryCancellation>();
  discoveryToken_ = token;
  emit changed();
  QPointer<CodexProjectCleanupController> page(this);
  // The worker gets its own copy of the discover function and doesn't touch this object. The
  // result is queued to the application object, and there the guarded pointer is checked, so a
  // report that arrives after the page is gone is dropped.
  QThreadPool::globalInstance()->start([page, token, discover = services_.discover] {
    CodexDiscoveryReport report = discover ? discover(*token) : CodexDiscoveryReport{};
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [page, report = std::move(report)] {
          if (page) page->discoveryFinished(report);
        },
        Qt::QueuedConnection);
  });
}

void CodexProjectCleanupController::discoveryFinished(const CodexDiscoveryReport& report) {
  discovery_ = report;
  discovering_ = false;
  discoveryToken_.reset();
  emit changed();
}

// The decisions are checked here and again in move(), because they can change between the two.
void CodexProjectCleanupController::review() {
  const auto root = session_->root();
  if (!root) return;
  if (protectedByDecisions(*root)) return;
  session_->startReview(english_);
}

void CodexProjectCleanupController::move() {
  const auto& plan = session_->plan();
  if (!plan) return;
  if (protectedByDecisions(plan->root)) return;
  // An empty result means that the session did not start a move. Otherwise the flag is kept for
  // stop() until moveEnded clears it.
  auto flag = session_->startMove(english_);
  if (!flag) return;
  cancellation_ = std::move(flag);
  emit changed();
}

void CodexProjectCleanupController::choose() {
  if (working() || !services_.choose) return;
  const auto chosen = services_.choose();
  if (!chosen) return;
  chooseProject(*chosen);
}

// In category mode the review follows at once; otherwise the project is just selected and review()
// is a separate step. A protected folder is selected in both modes but not reviewed.
void CodexProjectCleanupController::chooseProject(const std::string& root) {
  if (working()) return;
  session_->select(root);
  if (categoryMode_) review();
}

void CodexProjectCleanupController::runDemo() {
  const auto root = demoRoot();
  if (!root || working()) return;
  // Taken as written: the review decides what the folder is.
  session_->select(*root);
  review();
}

void CodexProjectCleanupController::setManual(bool manual) {
  if (manual_ == manual || working()) return;
  manual_ = manual;
  session_->clear();
  emit changed();
  // Going back to the list searches again, even if an earlier report is still held.
  if (!manual_) discover();
}

// Only raises the flag: the page stays in the discovering stage until the worker returns and
// discoveryFinished runs.
void CodexProjectCleanupController::cancelSearch() {
  if (discoveryToken_) discoveryToken_->cancel();
}

void CodexProjectCleanupController::stop() {
  if (cancellation_) cancellation_->cancel();
}

void CodexProjectCleanupController::setQuery(const QString& query) {
  if (query_ == query) return;
  query_ = query;
  emit changed();
}

void CodexProjectCleanupController::setDispositionFilter(const QString& filter) {
  if (dispositionFilter_ == filter) return;
  dispositionFilter_ = filter;
  emit changed();
}

void CodexProjectCleanupController::setItemSelected(const std::string& name, bool selected) {
  const auto& plan = session_->plan();
  if (!plan) return;
  // Only names of the plan's items enter the selection.
  const bool known = std::any_of(plan->items.begin(), plan->items.end(),
                                 [&](const TrashReviewItem& item) { return item.name == name; });
  if (!known) return;
  // Changed on a copy and handed back whole, so the session sees one complete new selection.
  auto chosen = session_->selected();
  if (selected) {
    chosen.insert(name);
  } else {
    chosen.erase(name);
  }
  session_->setSelected(std::move(chosen));
  // An acknowledgement holds for the selection it was given for. After any tick or untick,
  // requestMove refuses outside category mode until it is given again.
  session_->setAcknowledged(false);
}

// False without a plan, but true for a plan without items, since there is none left unselected.
bool CodexProjectCleanupController::allSelected() const {
  const auto& plan = session_->plan();
  if (!plan) return false;
  return std::all_of(plan->items.begin(), plan->items.end(), [this](const TrashReviewItem& item) {
    return session_->selected().contains(item.name);
  });
}

void CodexProjectCleanupController::setAllSelected(bool selected) {
  const auto& plan = session_->plan();
  if (!plan) return;
  CodexCleanupSession::Selection chosen;
  if (selected) {
    for (const TrashReviewItem& item : plan->items) chosen.insert(item.name);
  }
  session_->setSelected(std::move(chosen));
  session_->setAcknowledged(false);
}

void CodexProjectCleanupController::setAcknowledged(bool acknowledged) {
  session_->setAcknowledged(acknowledged);
}

// Only opens the confirmation; nothing moves before confirmMove. Category mode has no
// acknowledgement to wait for at this point, so it needs just a selection.
void CodexProjectCleanupController::requestMove() {
  if (session_->selected().empty()) return;
  if (!categoryMode_ && !session_->acknowledged()) return;
  confirm_ = true;
  emit changed();
}

void CodexProjectCleanupController::confirmMove() {
  if (!confirm_) return;
  // Cleared before the move starts, so that a second confirmation returns at the top instead of
  // starting another.
  confirm_ = false;
  // In category mode the confirmation itself serves as the acknowledgement.
  if (categoryMode_) session_->setAcknowledged(true);
  move();
  emit changed();
}

void CodexProjectCleanupController::cancelMove() {
  if (!confirm_) return;
  confirm_ = false;
  emit changed();
}

// The host is told the current state straight away, because a move may have begun or ended while
// the page was hidden. From then on reportBusy passes on changes only.
void CodexProjectCleanupController::appeared(std::function<void(bool)> busy) {
  decisions_.reload();
  // The category page belongs to the window, which reports nothing for it.
  busy_ = categoryMode_ ? nullptr : std::move(busy);
  reportedMoving_ = session_->phase() == CodexCleanupPhase::moving;
  if (busy_) busy_(reportedMoving_);
  // The automatic search runs just when there is nothing to show yet: coming back to a page with a
  // report or a chosen root leaves both alone.
  if (!categoryMode_ && !manual_ && !discovery_ && !session_->root()) discover();
}

void CodexProjectCleanupController::disappeared() {
  if (busy_) busy_(false);
  busy_ = nullptr;
  reportedMoving_ = false;
}

void CodexProjectCleanupController::reportBusy(bool moving) {
  if (moving == reportedMoving_) return;
  reportedMoving_ = moving;
  if (busy_) busy_(moving);
}

void CodexProjectCleanupController::sessionChanged() {
  reportBusy(session_->phase() == CodexCleanupPhase::moving);
  const int phase = static_cast<int>(session_->phase());
  const int revision = session_->revision();
  const bool phaseMoved = phase != lastPhase_;
  const bool revisionMoved = revision != lastRevision_;
  // Stored before any signal goes out, so a slot that changes the session again is compared with
  // the new values. If the revision goes from 4 to 5 in the same phase, changed and
  // revisionChanged are sent, but not phaseChanged.
  lastPhase_ = phase;
  lastRevision_ = revision;
  emit changed();
  if (phaseMoved) emit phaseChanged();
  if (revisionMoved) emit revisionChanged();
}

// A decision recorded while a project is open can protect that project. If nothing is running, the
// root is selected anew and a pending confirmation is withdrawn; during work the session is left
// alone, and move() makes its own check before starting.
void CodexProjectCleanupController::decisionsChanged() {
  const auto root = session_->root();
  if (root && protectedByDecisions(*root) && !working()) {
    // A finished move that left a folder in its staging place keeps its
    // outcome on screen: it is the only pointer to that folder, and no move
    // starts from here anyway.
    const auto& outcomes = session_->outcomes();
    const bool stranded =
        session_->phase() == CodexCleanupPhase::finished &&
        std::any_of(outcomes.begin(), outcomes.end(), [](const TrashMoveOutcome& outcome) {
          return outcome.recoveryURL.has_value();
        });
    if (!stranded) {
      session_->select(*root);
      confirm_ = false;
    }
  }
  emit changed();
}

}  // namespace quarvel
