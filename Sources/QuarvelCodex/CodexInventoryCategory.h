#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// What a top-level entry of the Codex home holds, judged by its name alone.
// Declaration order is the order the page shows its groups in.
enum class CodexInventoryCategory {
  settings,
  conversations,
  work,
  extensions,
  logs,
  possibleTemporary,
  unknown
};

inline constexpr std::array allCodexInventoryCategories = {
    CodexInventoryCategory::settings, CodexInventoryCategory::conversations,
    CodexInventoryCategory::work,     CodexInventoryCategory::extensions,
    CodexInventoryCategory::logs,     CodexInventoryCategory::possibleTemporary,
    CodexInventoryCategory::unknown};

// The raw value: the case's own name.
std::string_view toString(CodexInventoryCategory category);
std::optional<CodexInventoryCategory> codexInventoryCategoryFromString(std::string_view raw);

// The category of a root entry's name: the first rule that matches, by
// exact, case-sensitive comparison.
CodexInventoryCategory classify(std::string_view name);

// The group title shown on the inventory page.
std::string title(CodexInventoryCategory category, bool english);

}  // namespace quarvel
