#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "QuarvelDiagnostics/DiagnosticExport.h"
#include "QuarvelDiagnostics/DiagnosticSaveFeedback.h"

class QLabel;
class QPushButton;

namespace quarvel {

// The sheet that shows the exact plain-text report of a finished reading and
// saves it, only where the user chooses, as UTF-8 text. Every text of the
// sheet is in the report's own language.
class DiagnosticExportPreview : public QDialog {
  Q_OBJECT

 public:
  // Asks the user where to save, proposing a file name; none when the user
  // cancelled. The production one is the desktop's save dialog.
  using SaveDialog =
      std::function<std::optional<QString>(QWidget* parent, const QString& proposedName)>;
  // In the app's language, starting in the home folder.
  static SaveDialog systemSaveDialog(bool english);

  static constexpr const char* proposedName = "Quarvel-report.txt";

  explicit DiagnosticExportPreview(DiagnosticExport report, SaveDialog saveDialog = {},
                                   QWidget* parent = nullptr);

  const DiagnosticExport& report() const { return report_; }
  // The catalog key of the last save's message, if any.
  const std::optional<std::string>& feedbackKey() const { return feedbackKey_; }
  bool saving() const { return saving_; }

  // What the save button does: clears the last message, asks for a place,
  // writes there in a task and tells how it went; a cancelled dialog tells
  // nothing. The sheet is busy (saving()) until the write answers.
  void save();

  // Escape and the close button do nothing while the save dialog is up or
  // the report is being written.
  void reject() override;

 private:
  void setSaving(bool saving);
  void finishSave(const DiagnosticSaveOutcome& outcome);

  DiagnosticExport report_;
  SaveDialog saveDialog_;
  bool saving_ = false;
  std::optional<std::string> feedbackKey_;
  QLabel* feedback_;
  QPushButton* close_;
  QPushButton* save_;
};

}  // namespace quarvel
