/*
 * Turns the clean-up page's stages, dates, counts and sizes into the words the user reads. Each
 * function except fileBytes takes the language as a flag on every call, so a language change needs
 * no reset here. Only the date and byte formatters outlive a call; they are built on first use.
 */
#include "UI/Codex/CodexProjectCleanupTexts.h"

#include "QuarvelLocalization/Localizer.h"
#include "UI/Pages/PlatformFormats.h"

namespace quarvel::codex_project_texts {

QString stageTitle(CodexCleanupStage stage, bool english) {
  switch (stage) {
    case CodexCleanupStage::discovering:
      return pick(english, "Buscando proyectos…", "Finding projects…");
    case CodexCleanupStage::choosingList: return pick(english, "Tus proyectos", "Your projects");
    case CodexCleanupStage::choosingManual:
      return pick(english, "Elige una carpeta de proyecto", "Choose a project folder");
    case CodexCleanupStage::selected:
      return pick(english, "Listo para revisar", "Ready for review");
    case CodexCleanupStage::reviewing:
      return pick(english, "Comprobando el proyecto…", "Checking the project…");
    case CodexCleanupStage::reviewed:
      return pick(english, "Resultado de la revisión", "Review result");
    case CodexCleanupStage::moving:
      return pick(english, "Moviendo la selección a Papelera…", "Moving selection to Trash…");
    case CodexCleanupStage::finished:
      return pick(english, "Resultado de la operación", "Operation result");
    case CodexCleanupStage::failed:
      return pick(english, "No se pudo completar la revisión", "Review could not be completed");
  }
  // Reached only by a value outside the enumeration. Without a default label the compiler can warn
  // when a new stage has no title.
  return {};
}

QString confirmationStatement(bool english) {
  return pick(english,
              "Al confirmar indicas que cerraste los procesos del proyecto y comprobaste que no "
              "hay trabajo propio que conservar en esta selección. Cada carpeta se verificará "
              "otra vez. Sin eliminación definitiva ni respaldo automático.",
              "By confirming you state that project processes are closed and no work of your own "
              "needs to be kept in this selection. Each folder is checked again. No permanent "
              "deletion or automatic backup.");
}

QString dateLabel(std::optional<std::chrono::system_clock::time_point> date, bool english) {
  if (!date) return pick(english, "No disponible", "Unavailable");
  // The page's own locales, whatever the system's region.
  static const Localizer englishDates(AppLanguage::english, {}, "US");
  // Both localizers are built once and kept, while the time zone is asked for on each call.
  static const Localizer spanishDates(AppLanguage::spanish, {}, "MX");
  const Localizer& dates = english ? englishDates : spanishDates;
  return QString::fromStdString(dates.date(*date, hostTimeZoneIdentifier()));
}

QString dateLabel(std::optional<std::int64_t> unixSeconds, bool english) {
  // The empty optional is spelled out with its type because a bare std::nullopt would fit both
  // overloads and be ambiguous.
  if (!unixSeconds)
    return dateLabel(std::optional<std::chrono::system_clock::time_point>(), english);
  // Seconds count from the Unix epoch: 86400 becomes 2 January 1970, 00:00 UTC, before the time
  // zone is applied.
  return dateLabel(
      std::optional(std::chrono::system_clock::time_point(std::chrono::seconds(*unixSeconds))),
      english);
}

StatusLine discoveryState(const CodexDiscoveryReport& report, bool english) {
  // Cancellation is tested first because a cancelled report can be partial too. With both flags
  // set the text says cancelled, while partial still picks the warning symbol and colour.
  if (report.cancelled) {
    return {pick(english, "Búsqueda cancelada · lista parcial", "Search cancelled · partial list"),
            report.partial ? "exclamationmark.circle" : "folder", report.partial};
  }
  if (report.partial) {
    return {pick(english, "Búsqueda parcial · puede haber más proyectos",
                 "Partial search · more projects may exist"),
            "exclamationmark.circle", true};
  }
  return {pick(english, "Búsqueda terminada dentro del alcance", "Search finished within scope"),
          "folder", false};
}

QString discoveryCounts(const CodexDiscoveryReport& report, bool english) {
  // Three projects and two skipped give "3 projects found · 2 omissions". QString::number adds no
  // group separators, so 1200 stays "1200".
  return QString::number(report.projects.size()) + " " +
         pick(english, "proyectos encontrados", "projects found") + " · " +
         QString::number(report.skipped) + " " + pick(english, "omisiones", "omissions");
}

QString fileBytes(std::int64_t bytes) {
  // Read once at the first call, then reused for every later size.
  static const PlatformFormats formats = PlatformFormats::system();
  return QString::fromStdString(formats.locale.fileBytes(bytes));
}

}  // namespace quarvel::codex_project_texts
