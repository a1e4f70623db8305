#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "QuarvelApplications/ApplicationRemovalPolicy.h"
#include "UI/Applications/ApplicationDetailPane.h"
#include "UI/Applications/ApplicationRemovalState.h"
#include "UI/Applications/ApplicationsInventoryModel.h"
#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/PlatformFormats.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quarvel {

struct ApplicationsPageContext;

// The installed-applications page: starts and cancels readings, filters
// and searches the result, shows families and the details of the selected
// installation, and leads the user through the reviewed move of one of
// their own applications to the Trash. The model and the removal state
// belong to the window and outlive the page; the page itself writes
// nothing. While a removal is reviewed or runs, nothing that would change
// the list or the selection is enabled.
class ApplicationsInventoryView : public QWidget {
  Q_OBJECT

 public:
  // `demo` names the removal sandbox of a local test build; "Demo" is
  // offered only while it holds.
  ApplicationsInventoryView(bool english, ApplicationsInventoryModel& model,
                            ApplicationRemovalState& removal, ApplicationRemovalPolicy policy,
                            ApplicationRemovalDemoSwitches demo, PlatformFormats formats,
                            QWidget* parent = nullptr,
                            FileManagerCalls fileManager = desktopFileManagerCalls());
  ~ApplicationsInventoryView() override;

  bool english() const { return english_; }
  // Re-reads only the sandbox folder, without Homebrew or usage metadata.
  void demo();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void rebuildBody();
  void reportBusy(bool busy);
  QWidget* makeHeader();
  QWidget* makeFilterBar();
  QWidget* makeResults(QWidget* parent);
  // Makes `button` select an installation, a file or a folder such as a
  // keg, in the file manager, or say why it could not; disabled while an
  // app is being removed.
  void showInFileManager(QPushButton* button, const std::string& path);

  bool english_;
  QPointer<ApplicationsInventoryModel> model_;
  QPointer<ApplicationRemovalState> removal_;
  ApplicationRemovalPolicy policy_;
  ApplicationRemovalDemoSwitches demoSwitches_;
  PlatformFormats formats_;
  FileManagerCalls fileManager_;
  // What the list and the detail pane read and act on.
  std::unique_ptr<ApplicationsPageContext> context_;
  std::set<std::string> expandedGroups_;
  // The detail pane's groups, open while the same installation stays shown.
  ApplicationDetailPane::Memory detailMemory_;
  bool checkedOpen_ = false;
  bool reportedRemoving_ = false;

  QPushButton* demoButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* analyzeButton_ = nullptr;
  QWidget* noticeRow_ = nullptr;
  QLabel* notice_ = nullptr;
  QPushButton* recoveryButton_ = nullptr;
  QWidget* removalProgress_ = nullptr;
  QWidget* readingProgress_ = nullptr;
  QComboBox* filter_ = nullptr;
  QLineEdit* search_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* bodyColumn_ = nullptr;
  QScrollArea* listArea_ = nullptr;
};

}  // namespace quarvel
