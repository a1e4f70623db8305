/*
 * Gives each module page its raw id, its title and its path from the root. The parent relation is
 * written only in path(): codexProjects sits under codex, and the other pages sit directly under
 * catalog. Parsing reuses toString over allModulePages, so an id is spelled once and a page must
 * be in that array to be found.
 */
#include "UI/Shell/ModulePage.h"

namespace quarvel {

std::string_view toString(ModulePage page) {
  switch (page) {
    case ModulePage::catalog: return "catalog";
    case ModulePage::codex: return "codex";
    case ModulePage::codexProjects: return "codexProjects";
    case ModulePage::docker: return "docker";
    case ModulePage::caches: return "caches";
    case ModulePage::applications: return "applications";
  }
  // Reached only by a value outside the enumeration, since the switch covers all six pages.
  return "catalog";
}

std::optional<ModulePage> modulePageFromString(std::string_view raw) {
  for (ModulePage page : allModulePages) {
    if (toString(page) == raw) return page;
  }
  return std::nullopt;
}

std::vector<ModulePage> path(ModulePage page) {
  switch (page) {
    case ModulePage::catalog: return {ModulePage::catalog};
    case ModulePage::codexProjects:
      return {ModulePage::catalog, ModulePage::codex, ModulePage::codexProjects};
    case ModulePage::codex:
    case ModulePage::docker:
    case ModulePage::caches:
    // The four labels share a two-step path; docker, for example, gives catalog and then docker.
    case ModulePage::applications: return {ModulePage::catalog, page};
  }
  return {ModulePage::catalog};
}

QString title(ModulePage page, bool english) {
  switch (page) {
    case ModulePage::catalog:
      return english ? QStringLiteral("Modules") : QStringLiteral("M\u00F3dulos");
    case ModulePage::codex: return QStringLiteral("Codex");
    case ModulePage::codexProjects:
      return english ? QStringLiteral("Projects") : QStringLiteral("Proyectos");
    case ModulePage::docker: return QStringLiteral("Docker");
    case ModulePage::caches:
      return english ? QStringLiteral("Caches") : QStringLiteral("Cach\u00E9s");
    case ModulePage::applications:
      return english ? QStringLiteral("Applications") : QStringLiteral("Aplicaciones");
  }
  return {};
}

}  // namespace quarvel
