#pragma once

#include <QObject>

namespace quarvel {

// App-wide notifications, delivered synchronously on the main thread.
class AppNotifications : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* openSettingsName = "Quarvel.OpenSettings";

  static AppNotifications& shared();

  // Posts "Quarvel.OpenSettings": the window decides whether to act on it.
  void postOpenSettings() { emit openSettings(); }

 signals:
  void openSettings();

 private:
  AppNotifications() = default;
};

}  // namespace quarvel
