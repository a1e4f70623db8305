#pragma once

#include <QObject>

#include <set>

#include "UI/Shell/ModulePage.h"

namespace quarvel {

// The modules host's page stack: the page shown, the pages built so far
// (they stay alive while hidden) and the pages that report work in progress.
// While any page is busy, navigation stands still. Main thread only.
class ModuleNavigation : public QObject {
  Q_OBJECT

 public:
  explicit ModuleNavigation(QObject* parent = nullptr);

  ModulePage current() const { return current_; }
  // Only ever grows.
  const std::set<ModulePage>& mounted() const { return mounted_; }
  const std::set<ModulePage>& busyPages() const { return busyPages_; }
  bool isBusy() const { return !busyPages_.empty(); }

  // Shows the page, mounting its whole path; nothing while a page is busy.
  void go(ModulePage page);
  // Shows the parent of the current page; nothing while a page is busy.
  void back();
  // Records whether a page works; publishes only on a change.
  void setBusy(ModulePage page, bool busy);

 signals:
  void currentChanged(quarvel::ModulePage page);
  void mountedChanged();
  void busyPagesChanged();

 private:
  ModulePage current_ = ModulePage::catalog;
  std::set<ModulePage> mounted_{ModulePage::catalog};
  std::set<ModulePage> busyPages_;
};

}  // namespace quarvel
