#pragma once

#include <string>

#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelTrash/MoveJournal.h"

namespace quarvel::probe {

// The locations of the user the probe runs for ($HOME and the XDG
// variables): its home Trash and its move journal, where every moving
// subcommand records its moves.
PlatformLocations userLocations();

// Why the move journal took no record, in English, for a probe's answer.
std::string journalMessage(const MoveJournalRefusal& refusal);

}  // namespace quarvel::probe
