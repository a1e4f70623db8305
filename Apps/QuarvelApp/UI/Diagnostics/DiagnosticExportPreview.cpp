/*
 * Shows a finished report as read-only text and saves it to a place the user picks. save() marks
 * the dialog busy, asks for a path, hands the write to a detached task and ends in finishSave(),
 * which lifts the busy state and shows any feedback. While busy, the buttons are disabled and the
 * dialog refuses to be dismissed.
 */
#include "UI/Diagnostics/DiagnosticExportPreview.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "QuarvelDiagnostics/DiagnosticSaveFeedback.h"
#include "QuarvelDiagnostics/PlainTextDiagnosticDocument.h"
#include "UI/Pages/ModuleWidgets.h"
#include "UI/Shell/AppFileDialog.h"
#include "UI/Shell/DetachedTask.h"

namespace quarvel {

// The language is captured by value because the returned function outlives this call.
DiagnosticExportPreview::SaveDialog DiagnosticExportPreview::systemSaveDialog(bool english) {
  return [english](QWidget* parent, const QString& name) -> std::optional<QString> {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setMimeTypeFilters({QStringLiteral("text/plain")});
    prepareFileDialog(dialog, english);
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // value(0) yields an empty string for an empty list, so the next test covers both cases and
    // treats them like a cancelled dialog.
    const QString chosen = dialog.selectedFiles().value(0);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
  };
}

// The default save dialog reads report_, since the parameter has already been moved from. Members
// are initialised in declaration order, so report_ must be declared before saveDialog_. Any
// language code but "es" gets the English dialog.
DiagnosticExportPreview::DiagnosticExportPreview(DiagnosticExport report, SaveDialog saveDialog,
                                                 QWidget* parent)
    : QDialog(parent),
      report_(std::move(report)),
      saveDialog_(saveDialog ? std::move(saveDialog)
                             : systemSaveDialog(report_.localizer.languageCode() != "es")) {
  const Localizer& localizer = report_.localizer;
  const auto text = [&](const char* key) { return QString::fromStdString(localizer.text(key)); };
  setLocale(QLocale(QString::fromStdString(localizer.localeIdentifier())));
  setWindowTitle(text("export.preview"));
  setFixedSize(640, 560);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  QLabel* title = moduleWidgets::titleLabel();
  title->setText(text("export.preview"));
  title->setAccessibleDescription(QStringLiteral("heading"));
  column->addWidget(title);
  QLabel* help = moduleWidgets::wrappedLabel();
  help->setText(text("export.previewHelp"));
  column->addWidget(help);

  auto* body = new QPlainTextEdit;
  body->setObjectName(QStringLiteral("reportText"));
  body->setReadOnly(true);
  // Set after setReadOnly(), which replaces the interaction flags; the other order would lose
  // selection by keyboard.
  body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  body->setPlainText(QString::fromStdString(report_.text));
  body->document()->setDocumentMargin(12);
  body->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  column->addWidget(body, 1);

  feedback_ = moduleWidgets::wrappedLabel();
  feedback_->setObjectName(QStringLiteral("saveFeedback"));
  feedback_->hide();
  column->addWidget(feedback_);

  auto* buttons = new QHBoxLayout;
  close_ = new QPushButton(text("export.close"));
  close_->setObjectName(QStringLiteral("closePreview"));
  // Dialog buttons are auto-default unless told otherwise; with this off on both, Enter neither
  // closes nor saves.
  close_->setAutoDefault(false);
  close_->setShortcut(QKeySequence(Qt::Key_Escape));
  save_ = new QPushButton(text("export.save"));
  save_->setObjectName(QStringLiteral("saveReport"));
  save_->setAutoDefault(false);
  save_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  buttons->addWidget(close_);
  buttons->addStretch(1);
  buttons->addWidget(save_);
  column->addLayout(buttons);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, &DiagnosticExportPreview::save);
}

void DiagnosticExportPreview::setSaving(bool saving) {
  saving_ = saving;
  close_->setEnabled(!saving);
  save_->setEnabled(!saving);
}

// Escape and the window's close button also arrive here, so disabling the Close button alone would
// not keep the dialog open during a save.
void DiagnosticExportPreview::reject() {
  if (!saving_) QDialog::reject();
}

void DiagnosticExportPreview::save() {
  if (saving_) return;
  feedbackKey_.reset();
  feedback_->hide();
  // Set before the save dialog opens: that dialog may run its own event loop, in which a second
  // save could otherwise start.
  setSaving(true);
  const std::optional<QString> chosen = saveDialog_(this, QString::fromUtf8(proposedName));
  if (!chosen) {
    finishSave(std::unexpected(DiagnosticSaveError::userCancelled));
    return;
  }
  // Written in a task: the chosen place may lie on a file system that has
  // stopped answering. The sheet stays busy until the write answers.
  const bool started = startDetached(
      this,
      [path = chosen->toStdString(), text = report_.text]() -> DiagnosticSaveOutcome {
        if (PlainTextDiagnosticDocument{text}.write(path)) return path;
        return std::unexpected(DiagnosticSaveError::failed);
      },
      [this](DiagnosticSaveOutcome outcome) { finishSave(outcome); });
  // Without a started task no outcome would arrive, and the dialog would stay busy.
  if (!started) finishSave(std::unexpected(DiagnosticSaveError::failed));
}

// Every save that gets past the busy test is meant to end here, cancelled ones included. An
// outcome without a key leaves the label hidden, as save() left it.
void DiagnosticExportPreview::finishSave(const DiagnosticSaveOutcome& outcome) {
  setSaving(false);
  if (const auto key = DiagnosticSaveFeedback::key(outcome)) {
    feedbackKey_ = std::string(*key);
    feedback_->setText(QString::fromStdString(report_.localizer.text(*feedbackKey_)));
    feedback_->show();
  }
}

}  // namespace quarvel
