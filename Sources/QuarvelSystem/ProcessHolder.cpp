/*
 * Names a process by the last part of its executable path, falling back to its reported name when
 * that part is empty, and gathers such holders into a short list without repeats.
 */
#include "QuarvelSystem/ProcessHolder.h"

#include <algorithm>

namespace quarvel {

ProcessHolder ProcessHolder::of(const ProcessFileReferences& process) {
  std::string program = process.name;
  if (process.executable && !process.executable->empty()) {
    const auto slash = process.executable->rfind('/');
    std::string named =
        slash == std::string::npos ? *process.executable : process.executable->substr(slash + 1);
    if (!named.empty()) program = std::move(named);
  }
  return {std::move(program), process.pid};
}

bool ProcessHolders::add(ProcessHolder holder) {
  if (std::ranges::any_of(holders_,
                          [&](const ProcessHolder& known) { return known.pid == holder.pid; })) {
    // A pid already listed adds nothing, so the answer only says whether there is still room.
    return !full();
  }
  if (full()) return false;
  holders_.push_back(std::move(holder));
  return true;
}

}  // namespace quarvel
