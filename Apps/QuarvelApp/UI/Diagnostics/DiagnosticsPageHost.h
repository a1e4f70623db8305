#pragma once

#include <QMetaObject>

#include <functional>
#include <optional>

#include "QuarvelTrash/TrashDemoScope.h"

class QObject;

namespace quarvel {

class AppInfo;
class BackupRetentionMonitor;
class BackupSettingsObject;
class DashboardWindowState;
class HistoryModel;
class LanguageSettingsObject;

// What the diagnostics page reads from, and changes in, the window that shows
// it. The main window implements it, so the page never reaches into the
// window itself.
class DiagnosticsPageHost {
 public:
  virtual ~DiagnosticsPageHost() = default;

  virtual DashboardWindowState& state() const = 0;
  virtual LanguageSettingsObject& languages() const = 0;
  virtual HistoryModel& history() const = 0;
  virtual const AppInfo& appInfo() const = 0;
  // The backup settings the window's sheets were given; none for the
  // process-wide ones.
  virtual BackupSettingsObject* backupSettings() const = 0;
  virtual BackupRetentionMonitor& retentionMonitor() const = 0;

  virtual bool english() const = 0;
  virtual bool supportsTrashReview() const = 0;
  virtual std::optional<TrashDemoScope> trashScope() const = 0;
  virtual bool mainShortcutsEnabled() const = 0;

  // Call `slot` for as long as `receiver` lives: once the language or the
  // localizer changed, and once a value of the shortcut gate changed.
  virtual QMetaObject::Connection onLanguageChanged(QObject* receiver,
                                                    std::function<void()> slot) = 0;
  virtual QMetaObject::Connection onNavigationStateChanged(QObject* receiver,
                                                           std::function<void()> slot) = 0;
};

}  // namespace quarvel
