/*
 * Turns a clean-up refusal into a fixed identifier or into a sentence for the user in English or
 * Spanish. Both functions are plain lookups without state, and both fall back to verification for
 * a value they do not recognise. The views they return point at string literals, so they stay
 * valid for the whole run.
 */
#include "QuarvelCodex/CodexCleanupFailure.h"

namespace quarvel {

std::string_view toString(CodexCleanupFailure failure) {
  // Without a default label, a compiler with switch warnings can point out an enumerator added
  // without its name here.
  switch (failure) {
    case CodexCleanupFailure::scope: return "scope";
    case CodexCleanupFailure::verification: return "verification";
    case CodexCleanupFailure::manifest: return "manifest";
    case CodexCleanupFailure::tracked: return "tracked";
    case CodexCleanupFailure::active: return "active";
    case CodexCleanupFailure::changed: return "changed";
    case CodexCleanupFailure::contents: return "contents";
    case CodexCleanupFailure::budget: return "budget";
    case CodexCleanupFailure::kept: return "kept";
    case CodexCleanupFailure::recoveryFolder: return "recoveryFolder";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "verification";
}

std::string_view message(CodexCleanupFailure failure, bool english) {
  switch (failure) {
    // Adjacent literals are joined as they stand, so each piece that continues must end with its
    // own space.
    case CodexCleanupFailure::scope:
      return english ? "Choose an owned local Git project outside Codex internal state. Worktrees "
                       "and links remain protected."
                     : "Elige un proyecto Git propio, local y fuera del estado interno de Codex. "
                       "Worktrees y enlaces permanecen protegidos.";
    // Leaves the switch for the text at the end, which unknown values share.
    case CodexCleanupFailure::verification: break;
    case CodexCleanupFailure::manifest:
      return english
                 ? "A compatible Git-tracked manifest and lockfile are required."
                 : "Falta un manifiesto y archivo de versiones compatibles, registrados en Git.";
    case CodexCleanupFailure::tracked:
      return english ? "Must be ignored by Git and contain no Git-tracked files."
                     : "Debe estar ignorado por Git y no contener archivos registrados en Git.";
    // The text names no process; a caller that wants to show which ones must read the holders of
    // the error.
    case CodexCleanupFailure::active:
      return english ? "Processes are using this project. Close editors, terminals and builds, "
                       "then review again."
                     : "Hay procesos usando este proyecto. Cierra editores, terminales y "
                       "compilaciones y vuelve a revisar.";
    case CodexCleanupFailure::changed:
      return english ? "The project changed since review. Review again."
                     : "El proyecto cambió desde la revisión. Vuelve a revisarlo.";
    case CodexCleanupFailure::contents:
      return english ? "Contains protected items, permissions or unsupported types. No links will "
                       "be followed."
                     : "Contiene elementos protegidos, permisos o tipos no compatibles. No se "
                       "seguirá ningún enlace.";
    // The limits are written into both sentences, so changing one means editing the English and
    // the Spanish text.
    case CodexCleanupFailure::budget:
      return english ? "Review exceeded 100,000 entries, 40 levels or 10 seconds. Partially "
                       "reviewed folders cannot move."
                     : "La revisión superó el límite de 100,000 entradas, 40 niveles o 10 "
                       "segundos. No se mueve una carpeta parcialmente revisada.";
    // Covers two causes at once: a project marked Keep, and marks that could not be verified,
    // which therefore block just as a mark does.
    case CodexCleanupFailure::kept:
      return english ? "Project marked Keep or local decisions could not be verified. Cleanup is "
                       "not authorized."
                     : "Proyecto marcado Conservar o marcas locales no verificables. No se "
                       "autoriza limpieza.";
    // The record's file name is the same in both languages because it names a file on disk.
    case CodexCleanupFailure::recoveryFolder:
      return english ? "Possible interrupted Trash operations. Inspect these folders in the file "
                       "manager and check Trash. They may contain data or RECUPERACION.json. Do "
                       "not delete without checking; they are never automatically cleaned."
                     : "Posibles operaciones de Papelera interrumpidas. Revisa estas carpetas en "
                       "el gestor de archivos y la Papelera. Pueden contener datos o un registro "
                       "RECUPERACION.json. No las elimines sin comprobarlo; no se limpian "
                       "automáticamente.";
  }
  // Errno failures end here too, since they carry the verification value: an error built from
  // errno 13 shows this sentence, and the number stays in its own field.
  return english ? "Git or project activity could not be verified. Nothing is authorized to move."
                 : "No se pudo verificar Git o el uso del proyecto. No se autoriza mover nada.";
}

}  // namespace quarvel
