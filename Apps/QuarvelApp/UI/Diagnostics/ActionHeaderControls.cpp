/*
 * Derives the diagnostics header from a state snapshot and a localizer, with no side effects: the
 * same input gives the same controls. The section decides which buttons can appear, then the busy,
 * paused and cancelling flags decide which ones act and what they say. The result is a plain value
 * that can be compared with an earlier one.
 */
#include "UI/Diagnostics/ActionHeaderControls.h"

#include "UI/Diagnostics/ResultTexts.h"

namespace quarvel {

ActionHeaderControls actionHeaderControls(const Localizer& localizer,
                                          const ActionHeaderState& state) {
  const bool files = state.section == DiagnosticSection::files;
  // Presence means an exploration is reporting progress; the value inside says whether it is
  // paused. Dereference it only after this test.
  const bool exploring = state.explorationPaused.has_value();
  ActionHeaderControls controls;
  controls.title = title(state.section, localizer);
  controls.explanation =
      files && state.supportsTrashReview
          ? spanishOrEnglish(localizer,
                             "Revisa carpetas y archivos: analiza, selecciona y revisa antes de "
                             "mover a la Papelera.",
                             "Review folders and files: scan, select and review before moving "
                             "to Trash.")
          : explanation(state.section, localizer);

  // A hidden control here gets an empty label, so a change of language alone does not make it
  // differ.
  const bool restore = files && state.supportsTrashReview;
  controls.restoreBackup = {
      restore, restore && !state.busy,
      restore ? spanishOrEnglish(localizer, "Restaurar respaldo…", "Restore backup…")
              : std::string(),
      ""};
  const bool demo = files && state.trashDemoConfigured;
  controls.trashDemo = {
      demo, demo && !state.busy,
      demo ? spanishOrEnglish(localizer, "Usar Demo de Papelera", "Use Trash Demo") : std::string(),
      ""};
  controls.chooseFolder = {
      files, files && !state.busy,
      state.scanMode == FolderScanMode::assisted
          ? spanishOrEnglish(localizer, "Elegir otra carpeta…", "Choose another folder…")
          : localizer.text("folder.choose"),
      localizer.text("folder.help")};
  // Needs a chosen folder to be shown at all, and an idle state to act.
  controls.clearFolder = {files && state.hasFolder, files && state.hasFolder && !state.busy,
                          localizer.text("folder.clear"), ""};
  // Shown in every section. In the files section without a folder the help says that one is
  // required, while canRun alone decides whether the button acts.
  controls.run = {
      true, state.canRun, localizer.text(files ? "folder.run" : "diagnostic.run"),
      localizer.text(files && !state.hasFolder ? "folder.required" : "diagnostic.help")};
  // A paused exploration is busy but not running: it says nothing new until
  // it continues or is finished.
  const bool paused = exploring && *state.explorationPaused && !state.cancelling;
  controls.activityShown = state.busy && !paused;
  controls.activityText = controls.activityShown
                              ? localizer.text(state.cancelling ? "stopping" : "running")
                              : std::string();

  // Example: files, busy and paused gives no activity text, a Continue button and a Finish now
  // button. Once cancelling is set, the pause button goes away and the activity text returns as
  // "stopping".
  const bool pauseShown = state.busy && files && exploring && !state.cancelling;
  controls.continues = pauseShown && *state.explorationPaused;
  controls.pauseOrContinue = {
      pauseShown, pauseShown,
      pauseShown ? (controls.continues ? spanishOrEnglish(localizer, "Continuar", "Continue")
                                       : spanishOrEnglish(localizer, "Pausar", "Pause"))
                 : std::string(),
      ""};
  // Outside files and processes a busy section offers no stop button. Where it is shown, canCancel
  // may still disable it.
  const bool stopShown = state.busy && (files || state.section == DiagnosticSection::processes);
  controls.stop = {
      stopShown, stopShown && state.canCancel,
      stopShown ? (files && exploring ? spanishOrEnglish(localizer, "Finalizar ahora", "Finish now")
                                      : localizer.text("cancel"))
                : std::string(),
      ""};

  controls.reportRowShown = state.canPrepareExport;
  controls.prepareReport = {state.canPrepareExport, state.canPrepareExport,
                            localizer.text("export.prepare"), localizer.text("export.prepareHelp")};
  // A reading is saved at most once: the saved label also disables it.
  const bool saveShown = state.canPrepareExport && state.historyEnabled;
  controls.saveReading = {
      saveShown, saveShown && !state.readingSaved && !state.historyBusy,
      saveShown ? localizer.text(state.readingSaved ? "history.saved" : "history.save")
                : std::string(),
      saveShown ? localizer.text("history.saveHelp") : std::string()};
  // Tied to the report row, so an earlier history failure stays unseen while there is nothing to
  // export.
  if (state.canPrepareExport && state.historyFailed) {
    controls.historyFailure = localizer.text("history.failed");
  }
  return controls;
}

}  // namespace quarvel
