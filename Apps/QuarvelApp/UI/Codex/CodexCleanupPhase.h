#pragma once

namespace quarvel {

// Where one project stands in its clean-up, in the order a person goes
// through it.
enum class CodexCleanupPhase {
  choosing,   // no project yet
  selected,   // a project chosen, not reviewed
  reviewing,  // its review is running
  reviewed,   // a plan is shown; the user picks folders and confirms
  moving,     // the chosen folders are going to the Trash
  finished,   // the move's outcomes are shown
  failed,     // the review failed; the error text says why
};

}  // namespace quarvel
