#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <any>
#include <optional>

#include "QuarvelTrash/TrashAdvancedOptions.h"
#include "UI/Shell/CleaningCategory.h"
#include "UI/Shell/DashboardPage.h"
#include "UI/Shell/DashboardPanel.h"

namespace quarvel {

// The main window's own state for its whole life: the page, the sheet, the
// folder picker and alerts, and the picking of folder entries for a Trash
// review. The window owns one and hands it to the pages that read and write
// it (the diagnostics page, the sidebar). Main thread only. Each setter
// publishes `changed` only when the value changes.
class DashboardWindowState : public QObject {
  Q_OBJECT

 public:
  explicit DashboardWindowState(DashboardPage initialPage = DashboardPage::diagnostics,
                                QObject* parent = nullptr);

  DashboardPage primaryPage() const { return primaryPage_; }
  void setPrimaryPage(DashboardPage page);

  // The modules host has been opened; once true it stays true.
  bool modulesMounted() const { return modulesMounted_; }
  void mountModules();

  CleaningCategory selectedCategory() const { return selectedCategory_; }
  void setSelectedCategory(CleaningCategory category);

  // The sheet shown, if any. A panel with another id replaces the sheet.
  const std::optional<DashboardPanel>& panel() const { return panel_; }
  void setPanel(std::optional<DashboardPanel> panel);

  bool choosingFolder() const { return choosingFolder_; }
  void setChoosingFolder(bool open);
  bool folderError() const { return folderError_; }
  void setFolderError(bool shown);
  bool finderError() const { return finderError_; }
  void setFinderError(bool shown);

  // Names of the explored folder's entries picked for a Trash review.
  const QSet<QString>& selectedTrashNames() const { return selectedTrashNames_; }
  void setSelectedTrashNames(QSet<QString> names);
  int directFilePage() const { return directFilePage_; }
  void setDirectFilePage(int page);
  const TrashAdvancedOptions& advancedOptions() const { return advancedOptions_; }
  // Also forgets the last preparation failure.
  void setAdvancedOptions(TrashAdvancedOptions options);

  bool preparingTrash() const { return preparingTrash_; }
  void setPreparingTrash(bool preparing);
  // Why the last Trash-review preparation failed, as the diagnostics page
  // recorded it; empty when none.
  const std::any& trashPreparationFailure() const { return trashPreparationFailure_; }
  void setTrashPreparationFailure(std::any failure);

  // Raised when an information page is shown, so the screen reader lands on
  // its title.
  bool informationFocused() const { return informationFocused_; }

  // A new folder or a new (or cleared) reading: the picked entries, the file
  // page, the advanced switches and the preparation failure start over.
  void resetFolderSelection();

 signals:
  void changed();
  void primaryPageChanged(quarvel::DashboardPage page);
  void panelChanged();
  // One of the fields that lock navigation changed.
  void locksChanged();

 private:
  template <typename T>
  bool assign(T& field, T value);

  DashboardPage primaryPage_;
  bool modulesMounted_ = false;
  CleaningCategory selectedCategory_ = CleaningCategory::applications;
  std::optional<DashboardPanel> panel_;
  bool choosingFolder_ = false;
  bool folderError_ = false;
  bool finderError_ = false;
  QSet<QString> selectedTrashNames_;
  int directFilePage_ = 0;
  TrashAdvancedOptions advancedOptions_;
  bool preparingTrash_ = false;
  std::any trashPreparationFailure_;
  bool informationFocused_ = false;
};

}  // namespace quarvel
