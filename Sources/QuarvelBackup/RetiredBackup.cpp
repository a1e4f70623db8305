/*
 * Turns a recovery state into fixed text; the views point at string literals, so they outlive the
 * call.
 */
#include "QuarvelBackup/RetiredBackup.h"

namespace quarvel {

std::string_view toString(RetiredBackup::State state) {
  switch (state) {
    case RetiredBackup::State::found: return "found";
    case RetiredBackup::State::running: return "running";
    case RetiredBackup::State::renamedBack: return "renamed-back";
    case RetiredBackup::State::keptRetired: return "kept-retired";
    case RetiredBackup::State::interrupted: return "interrupted";
  }
  // Reached only by a value outside the enumerators.
  return "found";
}

}  // namespace quarvel
