#pragma once

#include <QSize>
#include <QWidget>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "QuarvelCodex/CodexInventoryCancellation.h"
#include "QuarvelCodex/CodexInventoryError.h"
#include "QuarvelCodex/CodexInventoryLimits.h"
#include "QuarvelCodex/CodexInventoryReport.h"
#include "QuarvelLocalization/Localizer.h"
#include "UI/Shell/ModulePresentation.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quarvel {

// The page on which the user inspects the Codex home: which folder will be
// read, a way to choose another, the inventory run off the main thread only
// when asked, and its report by category. Results live in the page only.
// Inside the modules host it fills its place and reports itself busy while
// it scans; on its own it is a 740 × 700 window with a Close button.
class CodexInventoryView : public QWidget {
  Q_OBJECT

 public:
  using Scan = std::function<std::expected<CodexInventoryReport, CodexInventoryError>(
      const std::string& root, const CodexInventoryLimits& limits,
      const CodexInventoryCancellation& cancellation)>;
  // A folder picker in the view's language starting in `start` (empty: the
  // home folder); no value when the user cancels.
  using ChooseFolder = std::function<std::optional<std::string>(
      QWidget* parent, const QString& start, bool english)>;

  // The outside effects, replaceable in tests.
  struct Services {
    Scan scan;
    ChooseFolder choose;
  };
  // The inventory with the system's clock, which never accepts `home` as a
  // root, and a modal picker of folders that shows hidden ones and leaves
  // links unresolved.
  static Services systemServices(std::string home);

  static constexpr CodexInventoryLimits limits{25'000, 24, 5.0, 200, 100};
  static constexpr QSize standaloneSize{740, 700};

  // `projectCleanup` offers the way into project clean-up.
  CodexInventoryView(Localizer localizer, std::optional<std::string> initialRoot,
                     std::optional<CodexInventoryReport> initialReport, bool projectCleanup,
                     Services services, QWidget* parent = nullptr);
  ~CodexInventoryView() override;

  void setLocalizer(const Localizer& localizer);

  // Picks another root; never starts a scan.
  void choose();
  // Starts the inventory of the root; nothing without a root or while busy.
  void scan();
  // Asks the running inventory to stop; it still returns what it measured.
  void cancel();

  bool isBusy() const { return busy_; }
  const std::optional<std::string>& root() const { return root_; }
  const std::optional<CodexInventoryReport>& report() const { return report_; }
  const std::optional<CodexInventoryError>& error() const { return error_; }

 signals:
  // The scan ended and its report or failure is shown.
  void scanFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool english() const;
  void setBusy(bool busy);
  void finish(const std::expected<CodexInventoryReport, CodexInventoryError>& outcome);
  void render();
  void renderResults();
  QWidget* summary(const CodexInventoryReport& report);
  QWidget* categoryGroup(CodexInventoryCategory category,
                         const std::vector<CodexInventoryItem>& items);
  QWidget* generatedGroup(const std::vector<CodexInventoryItem>& items);
  // A collapsible group, collapsed at first, whose toggle is announced as
  // `name`; it stays open across redraws.
  QWidget* disclosure(const QString& key, const QString& name, QWidget* label, QWidget* content);

  Localizer localizer_;
  bool projectCleanup_;
  Services services_;
  std::optional<std::string> root_;
  std::optional<CodexInventoryReport> report_;
  std::shared_ptr<CodexInventoryCancellation> cancellation_;
  bool busy_ = false;
  std::optional<CodexInventoryError> error_;
  // The host told that the page is busy, told again when it is not.
  std::optional<ModulePresentation> reportedTo_;
  std::set<QString> expanded_;

  QLabel* title_;
  QLabel* description_;
  QLabel* rootLabel_;
  QPushButton* projects_;
  QPushButton* choose_;
  QPushButton* inspect_;
  QPushButton* cancel_;
  QWidget* progress_;
  QLabel* progressLabel_;
  QLabel* errorLabel_;
  QWidget* results_;
  QVBoxLayout* resultsColumn_;
  QLabel* hint_;
  QLabel* scopeNote_;
  QLabel* privacyNote_;
  QPushButton* close_;
};

}  // namespace quarvel
