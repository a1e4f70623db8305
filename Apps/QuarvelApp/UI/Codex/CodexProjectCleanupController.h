#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelCodex/CodexDiscoveredProject.h"
#include "QuarvelCodex/CodexDiscoveryReport.h"
#include "QuarvelCodex/CodexInventoryCancellation.h"
#include "UI/Codex/CodexCleanupSession.h"

namespace quarvel {

class AppInfo;
class CodexProjectDecisionsObject;

// What the page shows in its middle, worked out from its fields and the
// session; never stored.
enum class CodexCleanupStage {
  discovering,
  choosingList,
  choosingManual,
  selected,
  reviewing,
  reviewed,
  moving,
  finished,
  failed,
};

// The fields and the rules of the project clean-up page, without widgets:
// discovery, the choice of a project, the review and the move over the
// session, the move confirmation, the list filter and the host's busy
// state. Main thread only; the work runs on worker threads and lands here
// with the staleness checks of the session.
//
// Category mode (the main window's Codex category) works on the window's
// long-lived session and reviews a project as soon as it is chosen; module
// mode (the modules host) owns its session, finds projects on first
// appearance and asks for an acknowledgement before a move.
class CodexProjectCleanupController : public QObject {
  Q_OBJECT

 public:
  // One discovery of the user's projects, blocking, polling the flag.
  using Discover = std::function<CodexDiscoveryReport(const CodexInventoryCancellation&)>;
  // A modal folder picker; no value when the user cancels.
  using ChooseFolder = std::function<std::optional<std::string>()>;

  struct Services {
    Discover discover;
    ChooseFolder choose;
  };
  // The discovery of the user's home with the page's budgets; no picker
  // (the page brings its own, with a parent).
  static Services systemServices();

  static constexpr std::string_view demoRootKey = "QuarvelCodexCategoryDemoRoot";

  CodexProjectCleanupController(bool english, bool categoryMode, CodexCleanupSession& session,
                                CodexProjectDecisionsObject& decisions,
                                std::optional<CodexDiscoveryReport> initialDiscovery,
                                bool initiallyManual, Services services, const AppInfo& appInfo,
                                QObject* parent = nullptr);
  ~CodexProjectCleanupController() override;

  bool english() const { return english_; }
  void setEnglish(bool english);
  bool categoryMode() const { return categoryMode_; }
  CodexCleanupSession& session() const { return *session_; }
  CodexProjectDecisionsObject& decisions() const { return decisions_; }

  // The page's fields.
  bool manual() const { return manual_; }
  const std::optional<CodexDiscoveryReport>& discovery() const { return discovery_; }
  bool discovering() const { return discovering_; }
  bool hasDiscoveryToken() const { return discoveryToken_ != nullptr; }
  const QString& query() const { return query_; }
  const QString& dispositionFilter() const { return dispositionFilter_; }
  bool confirm() const { return confirm_; }
  bool hasCancellation() const { return cancellation_ != nullptr; }

  // A review, a move or a discovery runs: every control that could change
  // the project waits.
  bool working() const;
  // The Keep decisions stop a review of the chosen project: unreadable
  // decisions first, then the Keep rule on the root.
  bool blocked() const;
  // The decisions protect this folder (unreadable decisions protect all).
  bool protectedByDecisions(const std::string& folder) const;

  CodexCleanupStage stage() const;
  QString stageTitle() const;
  // The selected names sorted, the project path and the statement.
  QString confirmationMessage() const;
  // The projects of the report that pass the search and the filter, in
  // report order.
  std::vector<CodexDiscoveredProject> visibleProjects() const;
  // The search text is found in no project's path.
  bool queryMatchesNoPath() const;
  // The Demo button's folder: the demo root when it is a text and the local
  // validation switch is the Bool true; read afresh on each call.
  std::optional<std::string> demoRoot() const;

  // The four actions.
  void discover();
  void review();
  void move();
  void choose();

  // A listed project's "Analyze" or "Select project", and the Demo button.
  void chooseProject(const std::string& root);
  void runDemo();
  // The module header's toggle.
  void setManual(bool manual);
  void cancelSearch();
  // "Stop after current item".
  void stop();

  void setQuery(const QString& query);
  void setDispositionFilter(const QString& filter);

  // The selection of the review content; every change withdraws the
  // acknowledgement.
  void setItemSelected(const std::string& name, bool selected);
  bool allSelected() const;
  void setAllSelected(bool selected);
  void setAcknowledged(bool acknowledged);

  // The move button asks, the alert answers.
  void requestMove();
  void confirmMove();
  void cancelMove();

  // The page was shown or hidden. `busy` is the host's report (module mode
  // only), kept until the page is hidden.
  void appeared(std::function<void(bool)> busy);
  void disappeared();

 signals:
  // Any field of the page or of the session changed.
  void changed();
  // The stage moved to another phase, or a new review began.
  void phaseChanged();
  void revisionChanged();

 private:
  void decisionsChanged();
  void sessionChanged();
  void reportBusy(bool moving);
  void discoveryFinished(const CodexDiscoveryReport& report);

  bool english_;
  bool categoryMode_;
  QPointer<CodexCleanupSession> session_;
  CodexProjectDecisionsObject& decisions_;
  Services services_;
  const AppInfo& appInfo_;

  QString dispositionFilter_ = QStringLiteral("all");
  bool manual_;
  std::optional<CodexDiscoveryReport> discovery_;
  bool discovering_ = false;
  std::shared_ptr<CodexInventoryCancellation> discoveryToken_;
  QString query_;
  bool confirm_ = false;
  std::shared_ptr<CodexInventoryCancellation> cancellation_;

  std::function<void(bool)> busy_;
  bool reportedMoving_ = false;
  int lastPhase_ = -1;
  int lastRevision_ = -1;
};

}  // namespace quarvel
