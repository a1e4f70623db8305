/*
 * Finds the folders of the user the probe runs for and words the refusals of the move journal.
 */
#include "ProbeLocations.h"

#include <unistd.h>

#include <cstring>

namespace quarvel::probe {

PlatformLocations userLocations() {
  const Environment environment = processEnvironment();
  // With no home known, an empty string goes on to PlatformLocations::current, so this function
  // itself reports no failure.
  const std::string home = processHomeFolder(environment).value_or("");
  return PlatformLocations::current(home, environment, ::geteuid());
}

std::string journalMessage(const MoveJournalRefusal& refusal) {
  std::string why;
  switch (refusal.problem) {
    case MoveJournalProblem::missing: why = "no move journal folder is known"; break;
    case MoveJournalProblem::link: why = "the move journal folder is a symbolic link"; break;
    case MoveJournalProblem::notFolder: why = "the move journal's name holds no folder"; break;
    case MoveJournalProblem::notOwned: why = "the move journal folder is not yours"; break;
    case MoveJournalProblem::shared:
      why = "group or others may write in the move journal folder";
      break;
    case MoveJournalProblem::readOnly:
      why = "the move journal folder is on a read-only file system";
      break;
    case MoveJournalProblem::full:
      // Only this case and unwritable quote refusal.error; the other reasons are complete without
      // a system error text.
      why = std::string("the move journal folder's drive has no room for a record (") +
            std::strerror(refusal.error) + ")";
      break;
    case MoveJournalProblem::unwritable:
      why = std::string("the move journal folder cannot be written (") +
            std::strerror(refusal.error) + ")";
      break;
  }
  // The folder and the closing sentence are added to each reason, so a case above supplies only
  // the words before the colon.
  return why + ": " + refusal.folder + ". No move started; nothing was moved or deleted.";
}

}  // namespace quarvel::probe
