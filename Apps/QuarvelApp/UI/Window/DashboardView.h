#pragma once

#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

#include "Platform/LanguageSettingsObject.h"
#include "Platform/QtTranslationCatalog.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelTrash/TrashDemoScope.h"
#include "UI/Assistant/AssistantPanelModel.h"
#include "UI/Diagnostics/DiagnosticsPageHost.h"
#include "UI/History/HistoryModel.h"
#include "UI/Shell/CleaningCategory.h"
#include "UI/Shell/DashboardModel.h"
#include "UI/Shell/DashboardPage.h"
#include "UI/Window/DashboardFeatures.h"

class QStackedWidget;

namespace quarvel {

class DashboardWindowState;
class InformationPage;
class ModuleNavigation;

// The one main window: the sidebar beside one page at a time, the sheets,
// the folder picker and the two alerts. It owns the feature models for its
// whole life (through DashboardFeatures) and answers the app-level events.
// What the window is built with. Every member may stay empty: the window
// then builds its production one.
struct DashboardViewOptions {
  using ScopeProvider = std::function<std::optional<TrashDemoScope>(const std::optional<QString>&)>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  std::unique_ptr<DashboardModel> model;
  std::unique_ptr<LanguageSettingsObject> languages;  // default: on the preference file
  std::unique_ptr<DashboardFeatures> features;
  std::unique_ptr<AssistantPanelModel> assistant;
  std::unique_ptr<HistoryModel> history;  // default: on the preference file and the data folder
  std::optional<AppInfo> appInfo;         // default: the Info.plist of this binary
  ScopeProvider scopeProvider;            // default: TrashDemoScope::selection
  Clock now;                              // default: the system clock
  DashboardPage initialPage = DashboardPage::diagnostics;
};

class DashboardView : public QMainWindow, public DiagnosticsPageHost {
  Q_OBJECT

 public:
  using Options = DashboardViewOptions;
  using ScopeProvider = Options::ScopeProvider;
  using Clock = Options::Clock;

  static constexpr int sidebarWidth = 228;

  DashboardView() : DashboardView(Options{}) {}
  explicit DashboardView(Options options, QWidget* parent = nullptr);
  ~DashboardView() override;

  DashboardWindowState& state() const override { return *state_; }
  DashboardModel& model() const { return *model_; }
  LanguageSettingsObject& languages() const override { return *languages_; }
  ModuleNavigation& moduleNavigation() const { return *moduleNavigation_; }
  AssistantPanelModel& assistantPanel() const { return *assistantPanel_; }
  // The reading history, shared by the history page and the diagnostics
  // page's save action.
  HistoryModel& history() const override { return *history_; }
  DashboardFeatures& features() const { return *features_; }
  const AppInfo& appInfo() const override { return appInfo_; }

  // True unless the current localizer's language is Spanish.
  bool english() const override;
  // The Spanish text when the language is Spanish, otherwise the English.
  QString directText(const QString& spanish, const QString& english) const;

  // Whether Trash review, backup and permanent removal are offered for the
  // chosen folder.
  bool supportsTrashReview() const override;
  // Where a Trash review of the chosen folder may act, if anywhere. Finding
  // out reads the folder and the user's own folders, so it is worked out in a
  // task whenever the folder changes; until it answers there is none, and
  // navigationStateChanged() tells when it has.
  std::optional<TrashDemoScope> trashScope() const override;
  // The chosen folder's scope is being worked out.
  bool resolvingTrashScope() const { return scopeRun_ != nullptr; }
  // The gate of the main shortcuts: only on the diagnostics page, and only
  // while no module page is busy and no sheet, picker, alert or Trash-review
  // preparation is open.
  bool mainShortcutsEnabled() const override;

  QString informationTitle() const;

  // Opens a category: a card of the home opens and analyses, a sidebar entry
  // only opens. The planned categories cannot be opened.
  void selectCategory(CleaningCategory category, bool analyze);
  // The modules entry of the sidebar: mounts the host and shows it.
  void openModules();
  // "Quarvel.OpenSettings": shows the settings page unless a busy page, a
  // running reading, a Trash-review preparation, a sheet or the folder
  // picker blocks it.
  void requestSettings();

  // The sidebar's place, exactly 228 wide; the window owns what is put there.
  void setSidebar(QWidget* sidebar);
  QWidget* sidebar() const { return sidebar_; }

  // What the page area shows now, and its layers.
  QWidget* currentPage() const;
  QWidget* diagnosticsPage() const { return diagnosticsPage_; }
  QWidget* modulesHost() const { return modulesHost_; }
  InformationPage* informationPage() const { return informationPage_; }
  QDialog* sheet() const { return sheet_; }
  QFileDialog* folderPicker() const { return folderPicker_; }

  // The app became active: refresh the language, then ask for a retention
  // check when Trash review is offered.
  void appBecameActive();
  void systemLocaleChanged();

 signals:
  // The language or the localizer changed.
  void languageChanged();
  // One of the values that the shortcut gate and the sidebar's lock read
  // changed.
  void navigationStateChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The rest of what the diagnostics page asks of its host.
  BackupSettingsObject* backupSettings() const override;
  BackupRetentionMonitor& retentionMonitor() const override;
  QMetaObject::Connection onLanguageChanged(QObject* receiver, std::function<void()> slot) override;
  QMetaObject::Connection onNavigationStateChanged(QObject* receiver,
                                                   std::function<void()> slot) override;

  void languageDidChange();
  void refreshPages();
  void leaveAssistantIfLeft();
  void rebuildInformationPage();
  void rebuildPlaceholders();
  QWidget* makeInformationContent();
  void updateBackControl();
  void presentPanel();
  void presentFolderPicker();
  void presentAlerts();
  void checkRetention();
  // Works out the scope of the chosen folder in a task.
  void resolveTrashScope();
  QString catalogText(const char* key) const;

  AppInfo appInfo_;
  ScopeProvider scopeProvider_;
  // The chosen folder's scope as last worked out, and the task working it
  // out now, which only its own answer matches.
  std::optional<TrashDemoScope> scope_;
  std::shared_ptr<int> scopeRun_;
  Clock now_;
  LanguageSettingsObject* languages_;
  DashboardWindowState* state_;
  // Qt's own texts follow the window's language.
  QtTranslationCatalog* qtTranslations_;
  DashboardModel* model_;
  ModuleNavigation* moduleNavigation_;
  AssistantPanelModel* assistantPanel_;
  HistoryModel* history_;
  std::unique_ptr<DashboardFeatures> features_;

  QWidget* row_;
  QWidget* sidebar_;
  QStackedWidget* pages_;
  QWidget* diagnosticsPage_ = nullptr;
  bool diagnosticsPlaceholder_ = false;
  QWidget* modulesHost_ = nullptr;
  bool modulesPlaceholder_ = false;
  InformationPage* informationPage_ = nullptr;
  // What the information page was built for: page, category, language.
  std::optional<std::tuple<DashboardPage, CleaningCategory, bool>> informationKey_;
  bool batching_ = false;
  // The primary page as last seen, to notice leaving the assistant.
  DashboardPage shownPage_ = DashboardPage::diagnostics;
  bool firstShown_ = false;

  QPointer<QDialog> sheet_;
  QString sheetID_;
  bool sheetEnglish_ = false;  // the language the shown sheet was made in
  QPointer<QFileDialog> folderPicker_;
  QPointer<QMessageBox> folderAlert_;
  QPointer<QMessageBox> finderAlert_;
};

}  // namespace quarvel
