#pragma once

#include <optional>
#include <string>

#include "QuarvelDiagnostics/DiagnosticSection.h"
#include "QuarvelDiagnostics/FolderScanMode.h"
#include "QuarvelLocalization/Localizer.h"

namespace quarvel {

// What the diagnostics page's header reads of the model and the window.
struct ActionHeaderState {
  DiagnosticSection section = DiagnosticSection::storage;
  bool hasFolder = false;
  bool busy = false;
  bool cancelling = false;
  FolderScanMode scanMode = FolderScanMode::manual;
  // The exploration's progress is present, and then whether it is paused.
  std::optional<bool> explorationPaused;
  bool canRun = false;
  bool canCancel = false;
  bool canPrepareExport = false;
  bool supportsTrashReview = false;
  // A Trash-review sandbox is configured for this build.
  bool trashDemoConfigured = false;
  // The reading history: on, working, holding this reading, and its last
  // operation failed.
  bool historyEnabled = false;
  bool historyBusy = false;
  bool readingSaved = false;
  bool historyFailed = false;
};

// One button of the header: whether it is there, whether it acts, its label
// and its help, both as the user reads them (key glyphs still in place).
struct HeaderControl {
  bool shown = false;
  bool enabled = false;
  std::string label;
  std::string help;
  bool operator==(const HeaderControl&) const = default;
};

// Every control of the header in its current state, and its two texts.
struct ActionHeaderControls {
  std::string title;
  std::string explanation;
  HeaderControl restoreBackup;
  HeaderControl trashDemo;
  HeaderControl chooseFolder;
  HeaderControl clearFolder;
  HeaderControl run;
  bool activityShown = false;
  std::string activityText;
  HeaderControl pauseOrContinue;
  bool continues = false;  // the pause control continues a paused exploration
  HeaderControl stop;
  bool reportRowShown = false;
  HeaderControl prepareReport;
  HeaderControl saveReading;
  // Under the report row; empty when not shown.
  std::string historyFailure;
  bool operator==(const ActionHeaderControls&) const = default;
};

ActionHeaderControls actionHeaderControls(const Localizer& localizer,
                                          const ActionHeaderState& state);

}  // namespace quarvel
