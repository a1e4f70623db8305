#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace quarvel {

// The pages of the modules host. The raw values of codex, docker, caches and
// applications are the ids of the optional modules.
enum class ModulePage { catalog, codex, codexProjects, docker, caches, applications };

inline constexpr std::array allModulePages = {ModulePage::catalog,       ModulePage::codex,
                                              ModulePage::codexProjects, ModulePage::docker,
                                              ModulePage::caches,        ModulePage::applications};

std::string_view toString(ModulePage page);
// Exactly the six raw values, case-sensitive.
std::optional<ModulePage> modulePageFromString(std::string_view raw);

// The breadcrumb from the root to the page itself, root first; the element
// before the page is its parent.
std::vector<ModulePage> path(ModulePage page);
QString title(ModulePage page, bool english);

}  // namespace quarvel
