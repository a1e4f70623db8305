#pragma once

#include <QObject>
#include <QString>

namespace quarvel {

// App-wide notifications, delivered synchronously on the main thread.
class AppNotifications : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* openSettingsName = "Quarvel.OpenSettings";

  static AppNotifications& shared();

  // Posts "Quarvel.OpenSettings": the window decides whether to act on it.
  void postOpenSettings() { emit openSettings(); }

  // A page asks for the Trash page, where interrupted moves are dealt with.
  void postOpenTrashPage() { emit openTrashPage(); }
  // The Trash page asks for the restore of the backup folder at `backup`.
  void postOpenRestore(const QString& backup) { emit openRestore(backup); }
  // An interrupted move's staging folder was dealt with (its item put back
  // or the leftover removed): the pages whose notice named it read again.
  void postMoveResolved(const QString& stagingPath) { emit moveResolved(stagingPath); }

 signals:
  void openSettings();
  void openTrashPage();
  void openRestore(const QString& backup);
  void moveResolved(const QString& stagingPath);

 private:
  AppNotifications() = default;
};

}  // namespace quarvel
