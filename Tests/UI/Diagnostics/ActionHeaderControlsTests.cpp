/*
 * Checks how a header state turns into the buttons, texts and activity line of the diagnostics
 * header, without building a widget. The tests start from an idle or a running state, change the
 * fields a case is about, and hand the state with a localizer to actionHeaderControls. The helpers
 * line and row flatten the returned controls into short strings, so a whole header compares
 * against one table row and a mismatch reads as text. The states are filled in by hand: nothing
 * here derives one field from another, so a case has to set fields that agree with each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/TestLocalizers.h"
#include "UI/Diagnostics/ActionHeaderControls.h"

namespace quarvel {
namespace {

using test_localizers::english;
using test_localizers::spanish;

// A section at rest. Files starts with canRun false because a folder has to be chosen first, so a
// test that wants a runnable files header sets both hasFolder and canRun, as withFolder does
// below.
ActionHeaderState idle(DiagnosticSection section) {
  ActionHeaderState state;
  state.section = section;
  state.canRun = section != DiagnosticSection::files;
  return state;
}

// The same section during a reading. Files is given a folder, since its reading cannot start
// without one, and canCancel is set for files and processes, which is why the memory case below
// expects no stop button. explorationPaused is left untouched, which stands for a reading that
// cannot be paused.
ActionHeaderState running(DiagnosticSection section) {
  ActionHeaderState state = idle(section);
  state.hasFolder = section == DiagnosticSection::files;
  state.busy = true;
  state.canRun = false;
  state.canCancel = section == DiagnosticSection::files || section == DiagnosticSection::processes;
  return state;
}

// Which controls are shown, enabled, and what they read, as one line each.
std::string line(const HeaderControl& control) {
  // A hidden control reads "-" whatever its label or enabled flag hold, so the tables say nothing
  // about the contents of controls that are not shown.
  if (!control.shown) return "-";
  return control.label + (control.enabled ? "" : " (off)");
}

// One header as seven strings, in the order the table rows below list them. The rows are filled by
// position, so moving a member here silently shifts the meaning of each expected row.
struct Row {
  std::string choose, clear, run, activity, pause, stop, prepare;
  // EXPECT_EQ needs this comparison; being defaulted, it covers a member added later as well.
  bool operator==(const Row&) const = default;
};

// The activity text and the report button do not go through line alone: each has its own shown
// flag in the controls, and a false flag turns the column into "-". For a memory reading the
// result is "-", "-", "Run diagnostic (off)", "Analyzing…", "-", "-", "-".
Row row(const ActionHeaderState& state, const Localizer& localizer = english) {
  const ActionHeaderControls controls = actionHeaderControls(localizer, state);
  return {line(controls.chooseFolder),
          line(controls.clearFolder),
          line(controls.run),
          controls.activityShown ? controls.activityText : "-",
          line(controls.pauseOrContinue),
          line(controls.stop),
          controls.reportRowShown ? line(controls.prepareReport) : "-"};
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Row's own namespace;
// without it a failed comparison would print the raw bytes of the struct rather than the seven
// columns.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.choose << " | " << row.clear << " | " << row.run << " | " << row.activity << " | "
       << row.pause << " | " << row.stop << " | " << row.prepare;
}

// The demo button needs two things at once, the files section and trashDemoConfigured: dropping
// either one hides it. A running reading keeps it in place but disabled.
TEST(ActionHeaderControlsTest, TheTrashDemoIsOfferedInTheFilesReadingOfASandboxBuild) {
  ActionHeaderState sandbox = idle(DiagnosticSection::files);
  sandbox.trashDemoConfigured = true;
  ActionHeaderState storage = idle(DiagnosticSection::storage);
  storage.trashDemoConfigured = true;
  ActionHeaderState busy = running(DiagnosticSection::files);
  busy.trashDemoConfigured = true;
  const std::pair<const char*, ActionHeaderState> cases[] = {
      {"files, no sandbox", idle(DiagnosticSection::files)},
      {"files, sandbox", sandbox},
      {"storage, sandbox", storage},
      {"files, sandbox, busy", busy},
  };
  // Matched to cases by index, so the two lists have to keep the same order and length.
  const std::vector<std::string> expected = {"-", "Use Trash Demo", "-", "Use Trash Demo (off)"};
  for (std::size_t index = 0; index < std::size(cases); ++index) {
    EXPECT_EQ(line(actionHeaderControls(english, cases[index].second).trashDemo), expected[index])
        << cases[index].first;
  }
  // The line comparisons above read English; this one shows that the label follows the localizer
  // passed in.
  EXPECT_EQ(actionHeaderControls(spanish, sandbox).trashDemo.label, "Usar Demo de Papelera");
}

// The same four combinations as for the demo button, with supportsTrashReview as the switch: flag
// off hides, flag on in files shows, flag on in storage hides, and a busy files reading disables.
TEST(ActionHeaderControlsTest, RestoreBackupIsOfferedInTheFilesReadingWhereTrashReviewIs) {
  ActionHeaderState files = idle(DiagnosticSection::files);
  files.supportsTrashReview = true;
  ActionHeaderState storage = idle(DiagnosticSection::storage);
  storage.supportsTrashReview = true;
  ActionHeaderState busy = running(DiagnosticSection::files);
  busy.supportsTrashReview = true;
  const std::pair<const char*, ActionHeaderState> cases[] = {
      {"files, no Trash review", idle(DiagnosticSection::files)},
      {"files, Trash review", files},
      {"storage, Trash review", storage},
      {"files, Trash review, busy", busy},
  };
  // Also matched by index; "(off)" in the last entry comes from line, not from the label.
  const std::vector<std::string> expected = {"-", "Restore backup…", "-", "Restore backup… (off)"};
  for (std::size_t index = 0; index < std::size(cases); ++index) {
    EXPECT_EQ(line(actionHeaderControls(english, cases[index].second).restoreBackup),
              expected[index])
        << cases[index].first;
  }
  EXPECT_EQ(actionHeaderControls(spanish, files).restoreBackup.label, "Restaurar respaldo…");
}

// Walks the header through its states as whole rows, so a change that fixes one column and
// disturbs another still shows up. The states build on each other by copy: exploring leads to
// paused and cancelling, and cancelling to pausedCancelling.
TEST(ActionHeaderControlsTest, ControlsFollowSectionFolderAndReadingState) {
  ActionHeaderState withFolder = idle(DiagnosticSection::files);
  withFolder.hasFolder = true;
  withFolder.canRun = true;
  ActionHeaderState assisted = idle(DiagnosticSection::files);
  assisted.scanMode = FolderScanMode::assisted;
  ActionHeaderState exploring = running(DiagnosticSection::files);
  // False is not the same as unset here. With the field unset, running gives no pause button and a
  // stop that reads "Cancel"; with false, the header offers "Pause" and the stop reads "Finish
  // now".
  exploring.explorationPaused = false;
  ActionHeaderState paused = exploring;
  paused.explorationPaused = true;
  ActionHeaderState cancelling = exploring;
  cancelling.cancelling = true;
  // Set by hand because running had made it true; it is what the expected "Finish now (off)" rests
  // on, while cancelling itself changes the activity text to "Stopping…".
  cancelling.canCancel = false;
  ActionHeaderState pausedCancelling = cancelling;
  // Cancelling wins over the pause: the expected row equals the plain cancelling one, with
  // "Stopping…" shown and no "Continue" button.
  pausedCancelling.explorationPaused = true;
  ActionHeaderState finished = withFolder;
  // Built on withFolder rather than on a running state, so the sole difference from the "files
  // with folder" row is the last column, "Prepare report…".
  finished.canPrepareExport = true;

  struct Case {
    const char* name;
    ActionHeaderState state;
    Row expected;
  };
  const std::vector<Case> cases{
      {"storage idle",
       idle(DiagnosticSection::storage),
       {"-", "-", "Run diagnostic", "-", "-", "-", "-"}},
      {"memory running",
       running(DiagnosticSection::memory),
       {"-", "-", "Run diagnostic (off)", "Analyzing…", "-", "-", "-"}},
      {"processes running",
       running(DiagnosticSection::processes),
       {"-", "-", "Run diagnostic (off)", "Analyzing…", "-", "Cancel", "-"}},
      {"files without folder",
       idle(DiagnosticSection::files),
       {"Choose folder…", "-", "Scan folder (off)", "-", "-", "-", "-"}},
      {"files with folder",
       withFolder,
       {"Choose folder…", "Clear selection", "Scan folder", "-", "-", "-", "-"}},
      {"guided mode",
       assisted,
       {"Choose another folder…", "-", "Scan folder (off)", "-", "-", "-", "-"}},
      {"quick files reading",
       running(DiagnosticSection::files),
       {"Choose folder… (off)", "Clear selection (off)", "Scan folder (off)", "Analyzing…", "-",
        "Cancel", "-"}},
      {"exploring",
       exploring,
       {"Choose folder… (off)", "Clear selection (off)", "Scan folder (off)", "Analyzing…", "Pause",
        "Finish now", "-"}},
      {"paused",
       paused,
       {"Choose folder… (off)", "Clear selection (off)", "Scan folder (off)", "-", "Continue",
        "Finish now", "-"}},
      {"cancelling",
       cancelling,
       {"Choose folder… (off)", "Clear selection (off)", "Scan folder (off)", "Stopping…", "-",
        "Finish now (off)", "-"}},
      {"finished while paused",
       pausedCancelling,
       {"Choose folder… (off)", "Clear selection (off)", "Scan folder (off)", "Stopping…", "-",
        "Finish now (off)", "-"}},
      {"finished",
       finished,
       {"Choose folder…", "Clear selection", "Scan folder", "-", "-", "-", "Prepare report…"}},
  };
  for (const auto& testCase : cases) {
    // The case name is streamed because all cases share this one line, which alone would not tell
    // which row failed.
    EXPECT_EQ(row(testCase.state), testCase.expected) << testCase.name;
  }
  // continues tells the two meanings of the shared pause button apart without reading its label,
  // which changes with the language.
  EXPECT_TRUE(actionHeaderControls(english, paused).continues);
  EXPECT_FALSE(actionHeaderControls(english, exploring).continues);
}

// Covers the texts that row leaves out: help, title and explanation. The files state is changed
// step by step, so the order of the assignments matters to the expectations after them.
TEST(ActionHeaderControlsTest, HelpTextsAndExplanationDependOnFolderAndTrashReview) {
  ActionHeaderState files = idle(DiagnosticSection::files);
  EXPECT_EQ(actionHeaderControls(english, files).run.help, "Choose a folder before scanning");
  // canRun stays false here, yet the help already changes: the text follows the folder, not the
  // enabled state of the button.
  files.hasFolder = true;
  EXPECT_EQ(actionHeaderControls(english, files).run.help, "Start a manual reading (⌘R)");
  EXPECT_EQ(actionHeaderControls(english, files).chooseFolder.help,
            "Choose folder (⌘O); does not start a scan");

  const ActionHeaderControls plain = actionHeaderControls(english, files);
  // Compared with the shared title and explanation functions instead of literals, so rewording a
  // section's text does not break this test; the Trash review explanation below is pinned word for
  // word.
  EXPECT_EQ(plain.title, title(DiagnosticSection::files, english));
  EXPECT_EQ(plain.explanation, explanation(DiagnosticSection::files, english));
  files.supportsTrashReview = true;
  EXPECT_EQ(actionHeaderControls(english, files).explanation,
            "Review folders and files: scan, select and review before moving to Trash.");
  // Trash review changes nothing outside the files reading.
  ActionHeaderState storage = idle(DiagnosticSection::storage);
  storage.supportsTrashReview = true;
  EXPECT_EQ(actionHeaderControls(english, storage).explanation,
            explanation(DiagnosticSection::storage, english));

  // A paused exploration shows both header labels that depend on it, so one state is enough to
  // check the Spanish pair.
  ActionHeaderState paused = running(DiagnosticSection::files);
  paused.explorationPaused = true;
  EXPECT_EQ(row(paused, spanish).pause, "Continuar");
  EXPECT_EQ(row(paused, spanish).stop, "Finalizar ahora");
}

}  // namespace
}  // namespace quarvel
