/*
 * Moves between module pages, mounting every page on the way from the root before the current page
 * changes. back() ends in go(), so both share the busy check and the signals.
 */
#include "UI/Shell/ModuleNavigation.h"

namespace quarvel {

ModuleNavigation::ModuleNavigation(QObject* parent) : QObject(parent) {}

void ModuleNavigation::go(ModulePage page) {
  if (isBusy()) return;
  bool grew = false;
  // insert stands first so that it still runs once grew is true; swapped, later steps would go
  // unmounted.
  for (ModulePage step : path(page)) grew = mounted_.insert(step).second || grew;
  if (grew) emit mountedChanged();
  if (current_ != page) {
    current_ = page;
    emit currentChanged(page);
  }
}

void ModuleNavigation::back() {
  if (isBusy()) return;
  std::vector<ModulePage> steps = path(current_);
  steps.pop_back();
  // At the catalog the path is empty after the pop, so back() stays there.
  go(steps.empty() ? ModulePage::catalog : steps.back());
}

void ModuleNavigation::setBusy(ModulePage page, bool busy) {
  if (busyPages_.contains(page) == busy) return;
  if (busy) {
    busyPages_.insert(page);
  } else {
    busyPages_.erase(page);
  }
  emit busyPagesChanged();
}

}  // namespace quarvel
