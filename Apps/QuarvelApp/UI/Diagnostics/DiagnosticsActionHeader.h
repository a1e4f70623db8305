#pragma once

#include <QWidget>

#include "QuarvelLocalization/Localizer.h"
#include "UI/Diagnostics/ActionHeaderControls.h"

class QLabel;
class QPushButton;

namespace quarvel {

class ScopedKeyboardShortcut;

// The top of the diagnostics page: the reading's title and explanation and
// every command of the page, with their keys. The buttons stay the same
// widgets across redraws, so their keys never double up. It only asks; the
// page acts on the model and the window.
class DiagnosticsActionHeader : public QWidget {
  Q_OBJECT

 public:
  // The keys listen on `shortcutHost`, which stays on screen with the page.
  explicit DiagnosticsActionHeader(QWidget& shortcutHost, QWidget* parent = nullptr);

  // `shortcutsEnabled` is the window's gate of the main shortcuts.
  void display(const Localizer& localizer, const ActionHeaderState& state, bool shortcutsEnabled);

 signals:
  void restoreBackupRequested();
  void trashDemoRequested();
  void chooseFolderRequested();
  void clearFolderRequested();
  void runRequested();
  void pauseRequested();
  void resumeRequested();
  void stopRequested();
  void prepareReportRequested();
  void saveReadingRequested();

 private:
  QLabel* title_;
  QLabel* explanation_;
  QPushButton* restoreBackup_;
  QPushButton* trashDemo_;
  QPushButton* chooseFolder_;
  QPushButton* clearFolder_;
  QPushButton* run_;
  QWidget* activity_;
  QLabel* activityText_;
  QPushButton* pauseOrContinue_;
  QPushButton* stop_;
  QWidget* reportRow_;
  QPushButton* prepareReport_;
  QPushButton* saveReading_;
  QLabel* historyFailure_;
  bool continues_ = false;
  std::vector<ScopedKeyboardShortcut*> shortcuts_;
};

}  // namespace quarvel
