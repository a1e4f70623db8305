#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelCodex/CodexCleanupPlan.h"
#include "QuarvelCodex/CodexDiscoveryReport.h"
#include "QuarvelTrash/TrashMoveOutcome.h"
#include "UI/Codex/CodexCleanupSession.h"
#include "UI/Codex/CodexDisclosures.h"
#include "UI/Codex/CodexProjectCleanupController.h"
#include "UI/Pages/FileManagerReveal.h"

class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quarvel {

class AppInfo;
class CodexProjectDecisionsObject;
class CodexProjectListControls;
struct CodexPageContext;

// The page on which the user finds projects, marks a decision per project,
// reviews one project's regenerable folders and moves the chosen ones to
// the Trash. Category mode is the main window's Codex category, on the
// window's session; module mode is the modules host's page, on a session of
// its own. Inside a host the page fills its place without a Close button;
// on its own it is a 780 × 760 window.
class CodexProjectCleanupView : public QWidget {
  Q_OBJECT

 public:
  // The outside effects, replaceable in tests.
  struct Services {
    CodexProjectCleanupController::Services controller;
    // For a session the page makes itself.
    CodexCleanupSession::Services session;
    // A modal folder picker in the page's language that leaves links
    // unresolved; no value on Cancel.
    std::function<std::optional<std::string>(QWidget* parent, bool english)> chooseFolder;
    // Opens the file manager at a verified folder, never opening an item;
    // `failed` tells the user when nothing could show it. Runs in a task.
    std::function<bool(const std::string& folder, RevealFailed failed)> reveal;
    const AppInfo* appInfo = nullptr;  // null: the app's own
  };
  static Services systemServices();

  static constexpr QSize standaloneSize{780, 760};

  // Without `initialSession` the page makes one from the initial root, plan
  // and outcomes and keeps it; without `projectDecisions` it observes the
  // shared store.
  CodexProjectCleanupView(bool english, std::optional<std::string> initialRoot,
                          std::optional<CodexCleanupPlan> initialPlan,
                          std::vector<TrashMoveOutcome> initialOutcomes,
                          std::optional<CodexDiscoveryReport> initialDiscovery,
                          bool initiallyManual, CodexCleanupSession* initialSession,
                          bool categoryMode, CodexProjectDecisionsObject* projectDecisions,
                          Services services = systemServices(), QWidget* parent = nullptr);
  ~CodexProjectCleanupView() override;

  void setEnglish(bool english);
  CodexProjectCleanupController& controller() const { return *controller_; }
  CodexCleanupSession& session() const { return controller_->session(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool english() const { return controller_->english(); }
  bool hosted() const;
  void render();
  void renderSoon();
  void followPhase();
  void scrollToStage();
  void presentConfirmation();

  // Makes `button` open a folder in the file manager, or say why it could
  // not.
  void showInFileManager(QPushButton* button, const std::string& folder);

  std::unique_ptr<CodexCleanupSession> ownSession_;
  CodexProjectDecisionsObject& decisions_;
  Services services_;
  CodexProjectCleanupController* controller_;
  CodexDisclosures disclosures_;
  // What the page's sections read and act on; made with the controller.
  std::unique_ptr<CodexPageContext> context_;
  bool rendering_ = false;
  // A note is being typed: the page is drawn again when the field is left,
  // so the field keeps its focus.
  bool editingNote_ = false;
  QPointer<QMessageBox> alert_;

  QVBoxLayout* headerColumn_;
  QScrollArea* scroll_;
  QVBoxLayout* stageColumn_;
  QWidget* stageBlock_;                     // "current-stage": the heading
  CodexProjectListControls* listControls_;  // kept across redraws: the search keeps its focus
  QWidget* stageBody_;
  QWidget* notesGroup_;
  QPushButton* close_;
  QPushButton* reviewNow_ = nullptr;
  QLabel* stageTitle_ = nullptr;
};

}  // namespace quarvel
