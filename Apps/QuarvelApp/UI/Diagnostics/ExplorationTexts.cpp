/*
 * Turns the counters and flags of a FolderScanProgress into Spanish or English text. While a walk
 * runs, the status title, the progress line and the coverage line describe it; once it ended, the
 * result title names the single most important outcome and the result summary spells out each one
 * that applies. The functions keep no state and only read their arguments, so they can be called
 * at each change of the figures. Limits quoted in the sentences are fixed words, not values read
 * from the progress.
 */
#include "UI/Diagnostics/ExplorationTexts.h"

#include <cmath>

#include "UI/Diagnostics/ResultTexts.h"

namespace quarvel {
namespace {

// The separator goes in before a part once some text exists, so {"a.", "b."} with a space gives
// "a. b." and nothing trails. An empty list gives an empty text, and empty parts at the start
// leave no separator behind.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

constexpr std::string_view dot = " \u00B7 ";

}  // namespace

// The pause is tested together with `busy`, and first, because a paused walk is still busy. Once
// `busy` is off, a `paused` flag left in the progress has no effect and the coverage title is
// used.
std::string explorationStatusTitle(const Localizer& localizer, const FolderScanProgress& progress,
                                   bool busy) {
  if (progress.paused && busy) {
    return spanishOrEnglish(localizer, "Pausado · puedes continuar o finalizar",
                            "Paused · continue or finish");
  }
  if (busy) {
    return spanishOrEnglish(localizer, "Revisando archivos · total aún desconocido",
                            "Reviewing files · total not yet known");
  }
  return spanishOrEnglish(localizer, "Cobertura del recorrido", "Traversal coverage");
}

std::string progressSummary(const Localizer& localizer, const FolderScanProgress& progress) {
  // Cut, not rounded: 8.9 seconds show as 8, so a second counts only once it has fully passed.
  const auto seconds = static_cast<std::int64_t>(std::trunc(progress.elapsed));
  return joined({spanishOrEnglish(localizer, "Revisadas", "Visited") + ": " +
                     localizer.number(static_cast<double>(progress.visited), 0),
                 spanishOrEnglish(localizer, "Candidatos", "Candidates") + ": " +
                     localizer.number(static_cast<double>(progress.matches), 0),
                 spanishOrEnglish(localizer, "Segundos transcurridos", "Elapsed seconds") + ": " +
                     std::to_string(seconds)},
                dot);
}

std::string coverageSummary(const Localizer& localizer, const FolderScanProgress& progress) {
  // No test for zero here, unlike `counted` in folderResultSummary: the line keeps its four parts
  // in place and only the digits change.
  const auto part = [&](const char* spanish, const char* english, std::int64_t count) {
    return spanishOrEnglish(localizer, spanish, english) + ": " + std::to_string(count);
  };
  return joined(
      {part("Carpetas excluidas por elección", "Folders excluded by choice", progress.excluded),
       part("Omisiones de seguridad", "Safety skips", progress.safetySkipped),
       part("Errores de lectura", "Read errors", progress.errors),
       part("Profundidad", "Depth", progress.depthSkipped)},
      dot);
}

// The order of the tests is the ranking, and the first match hides the rest. A finished walk with
// 2 errors, 5 excluded folders and a limited list is titled as having unassessed areas; the
// exclusions and the limit are left to folderResultSummary. An unfinished walk is partial whatever
// its counts.
std::string folderResultTitle(const Localizer& localizer, const FolderScanProgress& progress) {
  if (!progress.traversalFinished) {
    return spanishOrEnglish(localizer, "Recorrido parcial", "Partial traversal");
  }
  if (progress.errors > 0 || progress.depthSkipped > 0) {
    return spanishOrEnglish(localizer, "Recorrido finalizado con partes sin evaluar",
                            "Traversal finished with unassessed areas");
  }
  if (progress.excluded > 0 || progress.safetySkipped > 0) {
    return spanishOrEnglish(localizer, "Recorrido finalizado con exclusiones",
                            "Traversal finished with exclusions");
  }
  if (progress.candidateLimit) {
    return spanishOrEnglish(localizer, "Recorrido terminado · lista limitada",
                            "Traversal finished · limited list");
  }
  return spanishOrEnglish(localizer, "Recorrido terminado dentro del alcance",
                          "Traversal finished within scope");
}

std::string folderResultSummary(const Localizer& localizer, const FolderScanProgress& progress) {
  std::vector<std::string> sentences;
  // Adds a sentence only for a count above zero, so what did not happen is not mentioned and
  // `sentences` can still be empty at the end.
  const auto counted = [&](const char* spanish, const char* english, std::int64_t count) {
    if (count > 0) {
      sentences.push_back(spanishOrEnglish(localizer, spanish, english) + ": " +
                          std::to_string(count) + ".");
    }
  };
  if (!progress.traversalFinished) {
    // The flag tells a walk stopped by its limit from one the user ended. The 50,000 here and the
    // depth 32 below are written in the texts, so they have to be kept equal to the walk's limits
    // by hand.
    sentences.push_back(
        progress.directoryLimit
            ? spanishOrEnglish(localizer, "Se detuvo por el límite de 50,000 carpetas.",
                               "Stopped at the 50,000-directory limit.")
            : spanishOrEnglish(localizer,
                               "Finalizaste el análisis antes de completar el recorrido.",
                               "You ended the scan before traversal completed."));
  }
  counted("Errores de lectura o cambios en carpetas", "Read errors or directory changes",
          progress.errors);
  counted("Carpetas sin recorrer por profundidad máxima 32",
          "Directories not traversed at maximum depth 32", progress.depthSkipped);
  counted("Carpetas excluidas por tu elección", "Directories excluded by your choice",
          progress.excluded);
  counted("Omisiones de seguridad (ocultos, Library, paquetes, enlaces o tipos especiales)",
          "Safety skips (hidden items, Library, packages, links or special types)",
          progress.safetySkipped);
  if (progress.candidateLimit) {
    sentences.push_back(
        spanishOrEnglish(localizer, "Lista limitada por cantidad o memoria de rutas: se conservan",
                         "List limited by count or path memory: retained") +
        " " + std::to_string(progress.retained) + " / " + std::to_string(progress.matches) + ". " +
        spanishOrEnglish(localizer,
                         "Se priorizan archivos de mayor tamaño. Este límite no detiene el "
                         "recorrido; filtros y orden solo cubren los retenidos.",
                         "Larger files are prioritized. This limit does not stop traversal; "
                         "filters and sorting cover retained entries only."));
  } else if (sentences.empty()) {
    // Reached only when the walk finished, no count was above zero and the list was not limited.
    // It has to stay after the `counted` calls, which fill `sentences`, and it keeps the summary
    // from being empty.
    sentences.push_back(spanishOrEnglish(
        localizer, "Se agotó el recorrido definido. Esto no certifica la salud del equipo.",
        "The defined traversal was exhausted. This does not certify computer health."));
  }
  return joined(sentences, " ");
}

// Sets the files seen beside those kept: 340 observed with 200 in `directFiles` reads "Observed:
// 340 · In list: 200". `dot` is made a std::string because a string_view cannot be added to one
// with +.
std::string directFilesNote(const Localizer& localizer, const FolderScanProgress& progress) {
  return spanishOrEnglish(localizer, "Sin filtro por tamaño o antigüedad. Observados",
                          "No size or age filter. Observed") +
         ": " + std::to_string(progress.directFileCount) + std::string(dot) +
         spanishOrEnglish(localizer, "En la lista", "In list") + ": " +
         std::to_string(progress.directFiles.size()) + ". " +
         spanishOrEnglish(localizer,
                          "Hasta 200 archivos, priorizando mayor tamaño. Las subcarpetas se "
                          "revisan por separado.",
                          "Up to 200 files, prioritizing larger sizes. Subfolders are reviewed "
                          "separately.");
}

}  // namespace quarvel
