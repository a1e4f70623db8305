#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelTrash/TrashMoveStep.h"

// The probe's way to stop a run at an exact step, for scripts that kill it
// there or change files while it waits:
//   --kill-at STEP[@N]        raise SIGKILL the N-th time STEP is reached
//   --wait-at STEP[@N] FILE   print {"waiting":STEP} on stderr the N-th time,
//                             then wait until FILE exists
// N is 1 when left out.
namespace quarvel::probe {

class ProbeSteps {
 public:
  // Takes the option at `arguments[index]` with its values and moves `index`
  // to its last value: true when it was one of the two, false when it is
  // another, an error text when it is malformed.
  std::expected<bool, std::string> take(const std::vector<std::string>& arguments,
                                        std::size_t& index);

  // Called at each step; kills or waits as asked.
  void reach(std::string_view step);

  std::function<void(std::string_view)> hook() {
    return [this](std::string_view step) { reach(step); };
  }

  // The same for the steps of a careful move ("recorded", "staged", ...).
  std::function<void(TrashMoveStep)> moveHook() {
    return [this](TrashMoveStep step) { reach(toString(step)); };
  }

 private:
  struct Stop {
    std::string step;
    std::size_t occurrence = 1;
    std::optional<std::string> waitFile;  // none: kill
    std::size_t seen = 0;
  };
  std::vector<Stop> stops_;
};

}  // namespace quarvel::probe
