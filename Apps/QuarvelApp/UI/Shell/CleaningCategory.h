#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace quarvel {

// What the app can measure and tidy, grouped for people. The raw value is
// also the category's id.
enum class CleaningCategory {
  applications,
  temporary,
  trash,
  codex,
  chatgpt,
  docker,
  browsers,
  whatsapp,
  python,
  java
};

// Declaration order; the home and the sidebar use fixed lists of their own.
inline constexpr std::array allCleaningCategories = {
    CleaningCategory::applications, CleaningCategory::temporary, CleaningCategory::trash,
    CleaningCategory::codex,        CleaningCategory::chatgpt,   CleaningCategory::docker,
    CleaningCategory::browsers,     CleaningCategory::whatsapp,  CleaningCategory::python,
    CleaningCategory::java};

std::string_view toString(CleaningCategory category);
// Exactly the ten raw values, case-sensitive.
std::optional<CleaningCategory> cleaningCategoryFromString(std::string_view raw);

// The system symbol name, the same in both languages.
std::string_view icon(CleaningCategory category);
QString title(CleaningCategory category, bool english);
QString detail(CleaningCategory category, bool english);

}  // namespace quarvel
