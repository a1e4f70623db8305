#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuarvelTrash/TrashAdvancedOptions.h"
#include "QuarvelTrash/TrashMoveOutcome.h"
#include "QuarvelTrash/TrashReviewFailure.h"
#include "QuarvelTrash/TrashReviewPlan.h"
#include "QuarvelTrash/TrashSafetyError.h"

// What every Trash and backup subcommand shares: the review they start from,
// prepared as the main window prepares it, and their output conventions. One
// JSON document on stdout; exit 0 when the command ran, 1 with
// {"error","message","domain","location"} when it failed, 2 with
// {"error":"usage","message"} on bad arguments.
namespace quarvel::probe {

struct ProbeFailure {
  std::string error;    // the case
  std::string message;  // in English
  std::string domain;   // the error type, or "probe" for a refused pick
  std::optional<std::string> location;
};

// Exit statuses of the conventions.
int printDocument(const nlohmann::ordered_json& document);  // 0
int printFailure(const ProbeFailure& failure);              // 1
int printUsage(std::string_view message);                   // 2

// A safety error as the dashboard shows it: the reason's sentence for the
// last component of `root`, with the notice that nothing moved.
ProbeFailure safetyFailure(TrashSafetyError error, const std::string& root);

// The last piece of a path, as the dashboard names a scope root.
std::string lastComponent(std::string_view path);

// Prepares the review of `names` inside `root` the way the main window does:
// the build's switches, the home from $HOME, the scope of `root`, one
// exploration with the dashboard's options, the picking rule (walk finished,
// no folder limit, no recovery folder; each name a listed largest folder with
// an identity or a listed direct file), then the review with the
// exploration's root identity. `names` is a set: a name given twice counts
// once, as in the window.
std::expected<TrashReviewPlan, ProbeFailure> prepareTrashReview(
    const std::string& root, const std::vector<std::string>& names,
    const TrashAdvancedOptions& options);

// The plan as the probe prints it, messages in English with the notice.
nlohmann::ordered_json planJSON(const TrashReviewPlan& plan);

// An outcome's "recoveryPath" and, when the recovery folder holds one, its
// "receipt", put into `entry`'s places for them.
void putRecovery(nlohmann::ordered_json& entry, const TrashMoveOutcome& outcome);

}  // namespace quarvel::probe
