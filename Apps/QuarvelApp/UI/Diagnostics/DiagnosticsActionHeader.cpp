/*
 * Builds the title, the explanation, the command and report rows and the failure caption once,
 * then only rewrites their text and state. The constructor creates the widgets, passes clicks on
 * as signals and ties five of the buttons to keys. Each display() asks actionHeaderControls what a
 * given state should look like and copies the answer onto those same widgets. Between the two,
 * continues_ carries the current meaning of the shared pause button to its click.
 */
#include "UI/Diagnostics/DiagnosticsActionHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/Diagnostics/DiagnosticsBlock.h"
#include "UI/Keyboard/AppKeyboardShortcut.h"
#include "UI/Keyboard/ScopedKeyboardShortcut.h"
#include "UI/Shell/BusyIndicator.h"
#include "UI/Shell/KeyGlyphs.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using diagnosticsBlock::qt;

namespace {

// The button starts without a parent or a text: the row's layout brings the parent, the first
// display() the text. Auto-default is off so that inside a dialog a focused button does not take
// over the Enter key.
QPushButton* button(const char* name, QHBoxLayout* row) {
  auto* created = new QPushButton;
  created->setObjectName(QString::fromUtf8(name));
  created->setAutoDefault(false);
  row->addWidget(created);
  return created;
}

// Rewrites all four properties on each call, so nothing of an earlier state survives on a reused
// button.
void apply(QPushButton& button, const HeaderControl& control) {
  button.setText(qt(control.label));
  button.setToolTip(nativeKeyText(qt(control.help)));
  button.setVisible(control.shown);
  // A hidden button is also disabled, so its key cannot press it.
  button.setEnabled(control.shown && control.enabled);
}

}  // namespace

// The buttons must exist before the connections and shortcuts at the end, which take them by
// pointer or reference.
DiagnosticsActionHeader::DiagnosticsActionHeader(QWidget& shortcutHost, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  title_ = makeLabel({}, TextStyle::largeTitle, nullptr);
  title_->setObjectName(QStringLiteral("headerTitle"));
  // font() returns a copy, so the bold one has to be set back; the rest of the title's font is
  // kept.
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  title_->setAccessibleDescription(QStringLiteral("heading"));
  column->addWidget(title_);
  explanation_ = makeLabel({}, TextStyle::body, nullptr);
  explanation_->setObjectName(QStringLiteral("headerExplanation"));
  makeSecondary(*explanation_);
  column->addWidget(explanation_);

  auto* commands = new QHBoxLayout;
  commands->setSpacing(12);
  restoreBackup_ = button("restoreBackup", commands);
  trashDemo_ = button("trashDemo", commands);
  chooseFolder_ = button("chooseFolder", commands);
  clearFolder_ = button("clearFolder", commands);
  run_ = button("run", commands);
  run_->setDefault(true);
  // A widget rather than a bare layout, so one setVisible() in display() hides the indicator and
  // its text together.
  activity_ = new QWidget;
  activity_->setObjectName(QStringLiteral("activity"));
  auto* activityRow = new QHBoxLayout(activity_);
  activityRow->setContentsMargins(0, 0, 0, 0);
  activityRow->addWidget(new BusyIndicator);
  activityText_ = makeLabel({}, TextStyle::body, nullptr);
  activityText_->setObjectName(QStringLiteral("activityText"));
  activityText_->setWordWrap(false);
  makeSecondary(*activityText_);
  activityRow->addWidget(activityText_);
  commands->addWidget(activity_);
  pauseOrContinue_ = button("pauseOrContinue", commands);
  stop_ = button("stop", commands);
  commands->addStretch(1);
  // Only here do the row's buttons and the activity widget become children of the header; until
  // then the row belongs to no widget.
  column->addLayout(commands);

  reportRow_ = new QWidget;
  reportRow_->setObjectName(QStringLiteral("reportRow"));
  auto* report = new QHBoxLayout(reportRow_);
  report->setContentsMargins(0, 0, 0, 0);
  prepareReport_ = button("prepareReport", report);
  saveReading_ = button("saveReading", report);
  report->addStretch(1);
  column->addWidget(reportRow_);
  historyFailure_ = makeLabel({}, TextStyle::caption, nullptr);
  historyFailure_->setObjectName(QStringLiteral("historyFailure"));
  column->addWidget(historyFailure_);

  // The click is forwarded signal to signal; its checked argument is dropped, since the header's
  // signals take none.
  connect(restoreBackup_, &QPushButton::clicked, this,
          &DiagnosticsActionHeader::restoreBackupRequested);
  connect(trashDemo_, &QPushButton::clicked, this, &DiagnosticsActionHeader::trashDemoRequested);
  connect(chooseFolder_, &QPushButton::clicked, this,
          &DiagnosticsActionHeader::chooseFolderRequested);
  connect(clearFolder_, &QPushButton::clicked, this,
          &DiagnosticsActionHeader::clearFolderRequested);
  connect(run_, &QPushButton::clicked, this, &DiagnosticsActionHeader::runRequested);
  // The flag is read at the click, not when connecting: with continues_ false the click asks for a
  // pause, with true for a resume. The click leaves the flag alone; only the next display()
  // changes it.
  connect(pauseOrContinue_, &QPushButton::clicked, this, [this] {
    if (continues_) {
      emit resumeRequested();
    } else {
      emit pauseRequested();
    }
  });
  connect(stop_, &QPushButton::clicked, this, &DiagnosticsActionHeader::stopRequested);
  connect(prepareReport_, &QPushButton::clicked, this,
          &DiagnosticsActionHeader::prepareReportRequested);
  connect(saveReading_, &QPushButton::clicked, this,
          &DiagnosticsActionHeader::saveReadingRequested);

  // Restoring, the demo, clearing the folder and pausing get no key here. The list is kept so that
  // display() can switch all the keys together.
  shortcuts_ = {
      new ScopedKeyboardShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), *chooseFolder_, shortcutHost,
                                 false),
      new ScopedKeyboardShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), *run_, shortcutHost, false),
      new ScopedKeyboardShortcut(QKeySequence(Qt::Key_Escape), *stop_, shortcutHost, false),
      new ScopedKeyboardShortcut(keySequence(AppKeyboardShortcut::report), *prepareReport_,
                                 shortcutHost, false),
      new ScopedKeyboardShortcut(keySequence(AppKeyboardShortcut::saveReading), *saveReading_,
                                 shortcutHost, false),
  };
}

void DiagnosticsActionHeader::display(const Localizer& localizer, const ActionHeaderState& state,
                                      bool shortcutsEnabled) {
  const ActionHeaderControls controls = actionHeaderControls(localizer, state);
  title_->setText(qt(controls.title));
  explanation_->setText(qt(controls.explanation));
  apply(*restoreBackup_, controls.restoreBackup);
  apply(*trashDemo_, controls.trashDemo);
  apply(*chooseFolder_, controls.chooseFolder);
  apply(*clearFolder_, controls.clearFolder);
  apply(*run_, controls.run);
  activity_->setVisible(controls.activityShown);
  activityText_->setText(qt(controls.activityText));
  // Set in the same pass as the button's label, so what it says and what its click emits change
  // together.
  continues_ = controls.continues;
  apply(*pauseOrContinue_, controls.pauseOrContinue);
  apply(*stop_, controls.stop);
  reportRow_->setVisible(controls.reportRowShown);
  apply(*prepareReport_, controls.prepareReport);
  apply(*saveReading_, controls.saveReading);
  historyFailure_->setText(qt(controls.historyFailure));
  // A hidden label takes no room in the column, so an empty message leaves no gap.
  historyFailure_->setVisible(!controls.historyFailure.empty());
  // This gate covers all keys at once; whether a single key can press its button also depends on
  // the enabled state set by apply().
  for (ScopedKeyboardShortcut* shortcut : shortcuts_) shortcut->setEnabled(shortcutsEnabled);
}

}  // namespace quarvel
