/*
 * Lists interrupted moves from the journal, or puts back or removes the leftover of one move
 * chosen by its UUID. The command line is split into an action, an optional home and the remaining
 * names; the home decides which journal and Trash folder MoveRecovery works on. The small text
 * functions turn enum values into the strings of the JSON output, and moveJSON and refusalJSON
 * build the objects from them.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include "ProbeCommand.h"
#include "ProbeLocations.h"
#include "ProbeOutput.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelTrash/MoveRecovery.h"

// recovery list | put-back <UUID> | remove-leftover <UUID>, each with an
// optional --home DIR: what the Trash page's block of interrupted moves
// shows and does, on the journal of that home (else the user's own).

namespace quarvel::probe::recovery {

using nlohmann::ordered_json;

// Used both by the usage errors and by the registration at the end, so the two can't drift apart.
constexpr const char* usage =
    "list [--home DIR] | put-back [--home DIR] <UUID> | "
    "remove-leftover [--home DIR] <UUID>";

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new reason here. The return after it covers values outside the enum. The two functions that
// follow, and itemText, are built the same way.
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

std::string_view kindText(quarvel::InterruptedMove::Kind kind) {
  using Kind = quarvel::InterruptedMove::Kind;
  switch (kind) {
    case Kind::holdsItem: return "item";
    case Kind::leftover: return "leftover";
    case Kind::outOfReach: return "outOfReach";
    case Kind::unreadable: return "unreadable";
  }
  // A value outside the enum is reported as a move that holds an item.
  return "item";
}

std::string_view folderText(quarvel::InterruptedMove::Folder folder) {
  using Folder = quarvel::InterruptedMove::Folder;
  switch (folder) {
    case Folder::whereRecorded: return "whereRecorded";
    case Folder::moved: return "moved";
    // The output word differs from the enum's name here, so a script has to look for "notFound"
    // and not "unknown".
    case Folder::unknown: return "notFound";
  }
  return "notFound";
}

std::string_view itemText(quarvel::InterruptedMove::Item item) {
  using Item = quarvel::InterruptedMove::Item;
  switch (item) {
    case Item::unknown: return "unknown";
    case Item::inPlace: return "inPlace";
    case Item::staged: return "staged";
    case Item::inTrash: return "inTrash";
    case Item::deleted: return "deleted";
  }
  return "unknown";
}

// Empty text stands for a missing value in these records; it becomes null so that a reader need
// not treat "" as a special path.
ordered_json orNull(const std::string& text) {
  return text.empty() ? ordered_json(nullptr) : ordered_json(text);
}

// The keys are written for each move, with null for what is missing, unlike an output that drops
// keys. "backup" is nested: without a backup path it is null as a whole, and with a path it is an
// object whose "id" may still be null.
ordered_json moveJSON(const quarvel::InterruptedMove& move) {
  return {{"id", move.id},
          {"kind", kindText(move.kind)},
          {"area", move.area ? ordered_json(quarvel::toString(*move.area)) : ordered_json(nullptr)},
          {"originalPath", move.originalPath},
          {"itemName", move.itemName},
          {"isDirectory", move.isDirectory},
          {"bytes", move.bytes},
          {"startedAt", move.startedAt ? ordered_json(*move.startedAt) : ordered_json(nullptr)},
          {"stagingPath", move.stagingPath},
          {"recorded", move.recorded},
          {"folder", folderText(move.folder)},
          {"recordedStagingPath", orNull(move.recordedStagingPath)},
          {"putBackPath", orNull(move.putBackPath)},
          {"item", itemText(move.item)},
          {"trashName", orNull(move.trashName)},
          {"deletion", move.deletion},
          {"backup", move.backupPath.empty()
                         ? ordered_json(nullptr)
                         : ordered_json{{"path", move.backupPath}, {"id", orNull(move.backupId)}}},
          {"recordPath", orNull(move.recordPath)},
          {"whereItWas", orNull(move.whereItWas)}};
}

// Returning nullptr makes a JSON null, so "journalRefusal" stays in the listing even when the
// journal was read without a refusal.
ordered_json refusalJSON(const std::optional<quarvel::MoveJournalRefusal>& refusal) {
  if (!refusal) return nullptr;
  return {{"problem", quarvel::toString(refusal->problem)},
          {"errno", refusal->error},
          {"message", quarvel::probe::journalMessage(*refusal)}};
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
    // A --home in last place has no value and falls to the next branch, which is why that message
    // says "unknown or incomplete". The option may stand before or after the UUID, since names are
    // collected separately in rest.
    if (arguments[index] == "--home" && index + 1 < arguments.size()) {
      home = arguments[++index];
    } else if (arguments[index].starts_with("--")) {
      return wrong("unknown or incomplete option " + arguments[index]);
    } else {
      rest.push_back(arguments[index]);
    }
  }
  // An empty home counts as not given, so --home "" also selects the user's own folders below.
  if (!home.empty() && !home.starts_with('/')) return wrong("--home takes an absolute folder");
  const quarvel::Environment environment = quarvel::processEnvironment();
  // With --home, the caller's environment is not passed on: forLinux gets an empty value in its
  // place. This keeps variables of the calling session from directing a test home to other
  // folders.
  const auto locations = home.empty() ? quarvel::PlatformLocations::current(
                                            quarvel::processHomeFolder(environment).value_or(""),
                                            environment, ::geteuid())
                                      : quarvel::PlatformLocations::forLinux(home, {}, ::geteuid());
  const quarvel::MoveRecovery recovery(locations.moveJournal(), locations.trashFolder(), {},
                                       locations.home);

  if (action == "list") {
    if (!rest.empty()) return wrong("list takes no names");
    const auto listing = recovery.list();
    // This is the case where no listing could be made at all. A listing that carries a journal
    // refusal is still printed below, with the refusal as part of it.
    if (!listing) {
      return quarvel::probe::printErrorLine("journal", std::to_string(listing.error()));
    }
    ordered_json moves = ordered_json::array();
    for (const auto& move : listing->moves) moves.push_back(moveJSON(move));
    return quarvel::probe::printLine({{"journal", locations.moveJournal()},
                                      {"journalRefusal", refusalJSON(listing->journal.refusal)},
                                      {"notRecords", listing->journal.notRecords},
                                      {"notRecordCount", listing->journal.notRecordCount},
                                      {"moves", std::move(moves)},
                                      {"changed", listing->changed}});
  }
  // After this test the action is one of two, which is what lets the conditional below treat
  // whatever is not "put-back" as "remove-leftover". A new action must be added here and there
  // together.
  if (action != "put-back" && action != "remove-leftover") return wrong("unknown action " + action);
  if (rest.size() != 1) return wrong(action + " takes one UUID");
  const auto done =
      action == "put-back" ? recovery.putBack(rest[0]) : recovery.removeLeftover(rest[0]);
  // Success and refusal are both printed without an explicit status, so scripts must read "done"
  // to tell them apart. A refusal adds the reason, the errno and the folder.
  if (done) return quarvel::probe::printLine({{"id", rest[0]}, {"done", true}});
  return quarvel::probe::printLine({{"id", rest[0]},
                                    {"done", false},
                                    {"reason", reasonText(done.error().reason)},
                                    {"errno", done.error().error},
                                    {"folder", done.error().folder}});
}

const bool registered = registerCommand("recovery", {usage, recovery});

}  // namespace quarvel::probe::recovery
