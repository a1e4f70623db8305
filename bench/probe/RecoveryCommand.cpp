#include <unistd.h>

#include <string>
#include <vector>

#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelTrash/MoveRecovery.h"

// recovery list | put-back <UUID> | remove-leftover <UUID>, each with an
// optional --home DIR: what the Trash page's block of interrupted moves
// shows and does, on the journal of that home (else the user's own).

namespace {

using nlohmann::ordered_json;

constexpr const char* usage =
    "list [--home DIR] | put-back [--home DIR] <UUID> | "
    "remove-leftover [--home DIR] <UUID>";

std::string_view reasonText(quarvel::RecoveryRefusal reason) {
  using quarvel::RecoveryRefusal;
  switch (reason) {
    case RecoveryRefusal::notFound: return "notFound";
    case RecoveryRefusal::running: return "running";
    case RecoveryRefusal::changed: return "changed";
    case RecoveryRefusal::parentChanged: return "parentChanged";
    case RecoveryRefusal::receiptElsewhere: return "receiptElsewhere";
    case RecoveryRefusal::nameTaken: return "nameTaken";
    case RecoveryRefusal::notLeftover: return "notLeftover";
    case RecoveryRefusal::noItem: return "noItem";
    case RecoveryRefusal::failed: return "failed";
  }
  return "failed";
}

ordered_json moveJSON(const quarvel::InterruptedMove& move) {
  return {{"id", move.id},
          {"kind", move.kind == quarvel::InterruptedMove::Kind::leftover ? "leftover" : "item"},
          {"area", move.area ? ordered_json(quarvel::toString(*move.area)) : ordered_json(nullptr)},
          {"originalPath", move.originalPath},
          {"itemName", move.itemName},
          {"isDirectory", move.isDirectory},
          {"bytes", move.bytes},
          {"startedAt", move.startedAt ? ordered_json(*move.startedAt) : ordered_json(nullptr)},
          {"stagingPath", move.stagingPath},
          {"recorded", move.recorded}};
}

int recovery(const std::vector<std::string>& arguments) {
  const auto wrong = [](const std::string& why) {
    return quarvel::probe::printUsageLine(why + "; usage: quarvel-probe recovery " + usage);
  };
  if (arguments.empty()) return wrong("an action is needed");
  const std::string& action = arguments[0];
  std::string home;
  std::vector<std::string> rest;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    if (arguments[index] == "--home" && index + 1 < arguments.size()) {
      home = arguments[++index];
    } else if (arguments[index].starts_with("--")) {
      return wrong("unknown or incomplete option " + arguments[index]);
    } else {
      rest.push_back(arguments[index]);
    }
  }
  if (!home.empty() && !home.starts_with('/')) return wrong("--home takes an absolute folder");
  const quarvel::Environment environment = quarvel::processEnvironment();
  const auto locations = home.empty() ? quarvel::PlatformLocations::current(
                                            quarvel::processHomeFolder(environment).value_or(""),
                                            environment, ::geteuid())
                                      : quarvel::PlatformLocations::forLinux(home, {}, ::geteuid());
  const quarvel::MoveRecovery recovery(locations.moveJournal(), locations.trashFolder());

  if (action == "list") {
    if (!rest.empty()) return wrong("list takes no names");
    const auto listing = recovery.list();
    if (!listing) {
      return quarvel::probe::printErrorLine("journal", std::to_string(listing.error()));
    }
    ordered_json moves = ordered_json::array();
    for (const auto& move : listing->moves) moves.push_back(moveJSON(move));
    return quarvel::probe::printLine({{"journal", locations.moveJournal()},
                                      {"moves", std::move(moves)},
                                      {"changed", listing->changed}});
  }
  if (action != "put-back" && action != "remove-leftover") return wrong("unknown action " + action);
  if (rest.size() != 1) return wrong(action + " takes one UUID");
  const auto done =
      action == "put-back" ? recovery.putBack(rest[0]) : recovery.removeLeftover(rest[0]);
  if (done) return quarvel::probe::printLine({{"id", rest[0]}, {"done", true}});
  return quarvel::probe::printLine({{"id", rest[0]},
                                    {"done", false},
                                    {"reason", reasonText(done.error().reason)},
                                    {"errno", done.error().error},
                                    {"folder", done.error().folder}});
}

const bool registered = quarvel::probe::registerCommand("recovery", {usage, recovery});

}  // namespace
