/*
 * Checks how names of root entries map to categories, and that the text of each category converts
 * back to the same value. The tables fix the precedence of the rules and the order of the
 * categories, so a change to either shows here.
 */
#include <gtest/gtest.h>

#include "QuarvelCodex/CodexInventoryCategory.h"

namespace quarvel {
namespace {

TEST(CodexInventoryCategory, ClassifiesByTheFirstRuleThatMatches) {
  using enum CodexInventoryCategory;
  // Near misses stand beside the hits: a further suffix, another case or a missing plural gives
  // unknown, not the nearest category.
  const struct {
    const char* name;
    CodexInventoryCategory category;
  } cases[] = {
      {"auth.json", settings},
      {"AGENTS.override.md", settings},
      {"profiles", settings},
      {"work.config.toml", settings},
      {"config.toml.bak", unknown},
      {"Config.toml", unknown},  // exact, case-sensitive
      {"history.jsonl", conversations},
      {".codex-global-state.json", conversations},
      {"state.sqlite-wal", conversations},
      {"rollout-2025-01-01.jsonl", conversations},
      // ".sqlite" is tested before the log rules.
      {"logs.sqlite", conversations},
      {"worktrees", work},
      {".chatgpt-projects", work},
      {"workspaces", work},
      {"worktree", unknown},
      {"packages", extensions},
      {"log", logs},
      {"codex-tui.log", logs},
      {"logs.txt", unknown},
      {"caches", possibleTemporary},
      {"Cache", unknown},
      {"", unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(classify(c.name), c.category) << c.name;
}

TEST(CodexInventoryCategory, RawValuesRoundTripInDeclarationOrder) {
  // Gathered in the order of allCodexInventoryCategories, so the comparison below checks the
  // texts, their number and their order at once.
  std::vector<std::string_view> raw;
  for (auto category : allCodexInventoryCategories) {
    raw.push_back(toString(category));
    EXPECT_EQ(codexInventoryCategoryFromString(toString(category)), category);
  }
  EXPECT_EQ(raw, (std::vector<std::string_view>{"settings", "conversations", "work", "extensions",
                                                "logs", "possibleTemporary", "unknown"}));
  // Text that matches no category gives no value at all, which is distinct from the category
  // unknown.
  EXPECT_EQ(codexInventoryCategoryFromString("Settings"), std::nullopt);
}

}  // namespace
}  // namespace quarvel
