#include "QuarvelCodex/CodexInventoryCategory.h"

#include <algorithm>

namespace quarvel {
namespace {

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, name) != names.end();
}

}  // namespace

std::string_view toString(CodexInventoryCategory category) {
  switch (category) {
    case CodexInventoryCategory::settings: return "settings";
    case CodexInventoryCategory::conversations: return "conversations";
    case CodexInventoryCategory::work: return "work";
    case CodexInventoryCategory::extensions: return "extensions";
    case CodexInventoryCategory::logs: return "logs";
    case CodexInventoryCategory::possibleTemporary: return "possibleTemporary";
    case CodexInventoryCategory::unknown: return "unknown";
  }
  return "unknown";
}

std::optional<CodexInventoryCategory> codexInventoryCategoryFromString(std::string_view raw) {
  for (CodexInventoryCategory category : allCodexInventoryCategories) {
    if (toString(category) == raw) return category;
  }
  return std::nullopt;
}

CodexInventoryCategory classify(std::string_view name) {
  using enum CodexInventoryCategory;
  if (isOneOf(name, {"auth.json", "config.toml", "AGENTS.md", "AGENTS.override.md", "rules",
                     "profiles"})) {
    return settings;
  }
  if (name.ends_with(".config.toml")) return settings;
  if (isOneOf(name, {"sessions", "archived_sessions", "history.jsonl", "session_index.jsonl",
                     ".codex-global-state.json"})) {
    return conversations;
  }
  if (name.find(".sqlite") != std::string_view::npos) return conversations;
  if (name.starts_with("rollout-")) return conversations;
  if (isOneOf(name, {"worktrees", ".chatgpt-projects", "projects", "workspaces"})) return work;
  if (isOneOf(name, {"skills", "plugins", "packages"})) return extensions;
  if (isOneOf(name, {"log", "logs"})) return logs;
  if (name.ends_with(".log")) return logs;
  if (isOneOf(name, {"tmp", "temp", "cache", "caches"})) return possibleTemporary;
  return unknown;
}

std::string title(CodexInventoryCategory category, bool english) {
  switch (category) {
    case CodexInventoryCategory::settings:
      return english ? "Settings and credentials · protected"
                     : "Configuración y credenciales · protegidas";
    case CodexInventoryCategory::conversations:
      return english ? "Conversations and state · protected"
                     : "Conversaciones y estado · protegidos";
    case CodexInventoryCategory::work:
      return english ? "Projects and worktrees · protected" : "Proyectos y worktrees · protegidos";
    case CodexInventoryCategory::extensions:
      return english ? "Skills, plugins and packages · protected"
                     : "Skills, plugins y paquetes · protegidos";
    case CodexInventoryCategory::logs:
      return english ? "Diagnostic logs · review only" : "Registros de diagnóstico · solo revisión";
    case CodexInventoryCategory::possibleTemporary:
      return english ? "Possible caches/temporaries · unverified"
                     : "Posibles cachés/temporales · sin verificar";
    case CodexInventoryCategory::unknown:
      return english ? "Unclassified · protected" : "Sin clasificar · protegido";
  }
  return {};
}

}  // namespace quarvel
