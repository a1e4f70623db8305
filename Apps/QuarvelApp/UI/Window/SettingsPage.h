#pragma once

#include <QScrollArea>

namespace quarvel {

// The settings page: the backup preferences, a divider, and the assistant's
// connection. The language choice lives in the sidebar.
class SettingsPage : public QScrollArea {
  Q_OBJECT

 public:
  // A missing section shows its "in preparation" state.
  SettingsPage(bool english, QWidget* backupPreferences, QWidget* assistantConnection,
               QWidget* parent = nullptr);
};

}  // namespace quarvel
