/*
 * Turns move steps into text and back by searching one table, so the two directions cannot
 * disagree.
 */
#include "QuarvelTrash/TrashMoveStep.h"

#include <array>
#include <utility>

namespace quarvel {
namespace {

// A step without a row here would be written as the fallback "staging-created", and its own name
// would not be read back.
constexpr std::array<std::pair<TrashMoveStep, std::string_view>, 9> names = {{
    {TrashMoveStep::recorded, "recorded"},
    {TrashMoveStep::stagingCreated, "staging-created"},
    {TrashMoveStep::receiptWritten, "receipt-written"},
    {TrashMoveStep::staged, "staged"},
    {TrashMoveStep::beforeMover, "before-mover"},
    {TrashMoveStep::trashInfoWritten, "trash-info-written"},
    {TrashMoveStep::trashRenamed, "trash-renamed"},
    {TrashMoveStep::afterMover, "after-mover"},
    {TrashMoveStep::confirmed, "confirmed"},
}};

}  // namespace

std::string_view toString(TrashMoveStep step) {
  for (const auto& [value, name] : names) {
    if (value == step) return name;
  }
  return "staging-created";
}

std::optional<TrashMoveStep> trashMoveStepFromString(std::string_view text) {
  for (const auto& [value, name] : names) {
    // The match is exact, case included: "staged" is found, "Staged" gives none.
    if (name == text) return value;
  }
  return std::nullopt;
}

}  // namespace quarvel
