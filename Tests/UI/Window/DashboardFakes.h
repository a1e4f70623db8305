/*
 * Supplies what a test needs to build a DashboardView without real services: a model it can steer,
 * features that record requests, a fixed language and an offline assistant. The model changes its
 * state and then emits the matching signal, so a slot that reads it back sees the new value. The
 * features write actions to a log shared with the test and return named placeholder widgets as
 * pages.
 */
#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "Platform/LanguageSettingsObject.h"
#include "QuarvelAssistant/AssistantAPIKeyStore.h"
#include "QuarvelAssistant/FakeTransport.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "QuarvelSystem/InMemoryKeyStore.h"
#include "UI/Assistant/AssistantOpenAIPilot.h"
#include "UI/Assistant/AssistantPanelModel.h"
#include "UI/History/HistoryFakes.h"
#include "UI/Shell/DashboardModel.h"
#include "UI/Shell/DashboardPanel.h"
#include "UI/Window/DashboardFeatures.h"
#include "UI/Window/DashboardView.h"

namespace quarvel::testing {

// A diagnostics model whose state the test sets.
class FakeDashboardModel final : public DashboardModel {
 public:
  std::optional<QString> folder() const override { return folder_; }
  std::optional<QUuid> readingID() const override { return readingID_; }
  bool isBusy() const override { return busy_; }
  void select(DiagnosticSection) override {}
  // The request is recorded before the busy check, so a test can see that the window asked even
  // when the model refused. While busy, the folder stays as it was and folderChanged is not
  // emitted.
  void chooseFolder(const QString& folder) override {
    chosenFolders.push_back(folder);
    if (busy_) return;
    folder_ = folder;
    emit folderChanged();
  }
  std::optional<QString> compatibilityNotice(const Localizer&) const override { return {}; }

  // Emits on every call, even when the value is unchanged.
  void setBusy(bool busy) {
    busy_ = busy;
    emit busyChanged();
  }
  // A new UUID each time makes every published reading differ from the one before.
  void publishReading() {
    readingID_ = QUuid::createUuid();
    emit readingIDChanged();
  }

  std::vector<QString> chosenFolders;

 private:
  std::optional<QString> folder_;
  std::optional<QUuid> readingID_;
  bool busy_ = false;
};

// Records what the window asks of the features. Pages it builds are plain
// widgets named after the slot, so a test sees which one is shown.
class RecordingFeatures final : public DashboardFeatures {
 public:
  // The log is shared because the window takes ownership of the features; the test keeps its own
  // pointer and can go on reading.
  explicit RecordingFeatures(std::shared_ptr<std::vector<std::string>> log)
      : log_(std::move(log)) {}

  // When false, the builders that go through page() return null, as if the feature had no page.
  // The diagnostics page and the modules host are still built.
  bool buildPages = true;

  // A line edit, unlike the plain QWidgets of the other builders, so this page can take keyboard
  // focus. Building it leaves no log entry.
  QWidget* makeDiagnosticsPage(DashboardView&, QWidget* parent) override {
    auto* page = new QLineEdit(parent);
    page->setObjectName(QStringLiteral("diagnostics"));
    return page;
  }
  QWidget* makeModulesHost(DashboardView&, QWidget* parent) override {
    record("modulesHost");
    return named("modules", parent);
  }
  QWidget* makeApplicationsPage(bool, QWidget* parent) override {
    return page("applications", parent);
  }
  // The raw category name becomes part of the object name, as in "storage:docker";
  // makeCategoryPage does the same with "category:java".
  QWidget* makeStorageAreaPage(CleaningCategory category, bool, QWidget* parent) override {
    return page("storage:" + std::string(toString(category)), parent);
  }
  QWidget* makeTrashPage(bool, QWidget* parent) override { return page("trashRecovery", parent); }
  QWidget* makeCategoryPage(CleaningCategory category, bool, QWidget* parent) override {
    return page("category:" + std::string(toString(category)), parent);
  }
  QWidget* makePrivacyPage(const Localizer&, const QStringList& sections,
                           QWidget* parent) override {
    // Kept before the page is built, so the sections can be checked even when buildPages is false.
    privacySections = sections;
    return page("privacy", parent);
  }
  // Logs the panel and its language, as in "sheet:<id>:en", and keeps the callback so a test can
  // fire an attempt itself. Each new sheet replaces the callback of the one before.
  QDialog* makeSheet(const DashboardPanel& panel, bool english, std::function<void()> onAttempt,
                     QWidget* parent) override {
    record("sheet:" + panel.id().toStdString() + (english ? ":en" : ":es"));
    attempt = std::move(onAttempt);
    return new QDialog(parent);
  }

  void scanApplications() override { record("scanApplications"); }
  void rescanStorageArea(CleaningCategory category) override {
    record("rescanStorageArea:" + std::string(toString(category)));
  }
  void scanDocker(bool demo) override { record(demo ? "scanDocker:demo" : "scanDocker:mac"); }
  void rescanPythonCaches() override { record("rescanPythonCaches"); }
  void rescanJavaCaches() override { record("rescanJavaCaches"); }
  void checkBackupRetention(std::chrono::system_clock::time_point) override {
    record("checkBackupRetention");
  }

  QStringList privacySections;
  std::function<void()> attempt;

 private:
  void record(std::string entry) { log_->push_back(std::move(entry)); }
  QWidget* named(const std::string& name, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromStdString(name));
    return widget;
  }
  // Pages made here are not logged; a test tells them apart by object name.
  QWidget* page(const std::string& name, QWidget* parent) {
    return buildPages ? named(name, parent) : nullptr;
  }

  std::shared_ptr<std::vector<std::string>> log_;
};

// A system language that is neither Spanish nor English, so only the
// selection decides.
inline std::unique_ptr<LanguageSettingsObject> fixedLanguages(AppLanguage language) {
  // Every call gets its own preference store, so a language selected in one test cannot leak into
  // another.
  auto settings = std::make_unique<LanguageSettings>(
      std::make_shared<InMemoryPreferenceStore>(), [] { return std::vector<std::string>{"fr_FR"}; },
      [] { return std::string("FR"); });
  // Selected before the settings are moved into the wrapper, after which this pointer is empty.
  settings->select(language);
  return std::make_unique<LanguageSettingsObject>(std::move(settings));
}

// The assistant with its key and switch in memory and a transport that
// answers 503 to anything: a window under test never reaches the user's key
// store, preferences or the network.
inline std::unique_ptr<AssistantPanelModel> offlineAssistant() {
  auto pilot = std::make_unique<AssistantOpenAIPilot>(
      std::make_shared<AssistantAPIKeyStore>(std::make_shared<InMemoryKeyStore>()),
      FakeTransport::replying(503, "{}"), std::make_shared<InMemoryPreferenceStore>());
  // The context and the question reader are null; only the pilot is supplied.
  return std::make_unique<AssistantPanelModel>(nullptr, std::move(pilot), nullptr);
}

}  // namespace quarvel::testing
