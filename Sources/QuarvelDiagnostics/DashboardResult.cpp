/*
 * Reads shared facts out of whichever report the variant holds.
 */
#include "QuarvelDiagnostics/DashboardResult.h"

namespace quarvel {

bool DashboardResult::wasCancelled() const {
  if (const auto* report = processReport()) return report->cancelled.value_or(false);
  if (const auto* report = filesReport()) return report->cancelled.value_or(false);
  return false;
}

const std::string& DashboardResult::message() const {
  // The explicit reference return type is needed: without it the lambda would return a copy, and
  // message() would refer to a destroyed temporary.
  return std::visit([](const auto& report) -> const std::string& { return report.message; },
                    report_);
}

}  // namespace quarvel
