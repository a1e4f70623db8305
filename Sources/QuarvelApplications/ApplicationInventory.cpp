/*
 * Joins the injected clocks, volume check and last-use reader to a scan object made for one
 * reading. scan() builds a fresh one and runs it at once, so counts, limits and records start anew
 * with each call.
 */
#include "QuarvelApplications/ApplicationInventory.h"

#include "QuarvelApplications/ApplicationInventoryScan.h"
#include "QuarvelSystem/LocalVolume.h"

namespace quarvel {

// The metadata function stays empty, which the scan tests before calling it.
ApplicationInventoryEnvironment::ApplicationInventoryEnvironment()
    : clock(systemMonotonicClock()),
      wallClock([] { return std::chrono::system_clock::now(); }),
      localVolume(isLocalVolume) {}

ApplicationInventory::ApplicationInventory(LastUseReader lastUseReader,
                                           ApplicationInventoryEnvironment environment)
    : lastUseReader_(std::move(lastUseReader)), environment_(std::move(environment)) {}

ApplicationInventoryResult ApplicationInventory::scan(
    const ApplicationInventoryOptions& options, const DiagnosticCancellation& cancellation) const {
  return ApplicationInventoryScan(options, cancellation, environment_, lastUseReader_).run();
}

}  // namespace quarvel
