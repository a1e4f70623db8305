#pragma once

#include <QPointer>

#include <functional>

#include "QuarvelTrash/TrashAdvancedOptions.h"

class QObject;
class QPushButton;
class QVBoxLayout;

namespace quarvel {

class DisclosureGroup;
class Localizer;
struct TrashPickingPanelState;

// The Trash part of the exploration panel: the scope note, the advanced
// review's exceptions, Review selection for Trash, the backup options, and
// the preparation's progress and failure. Its two groups are made anew at
// each rebuild of the panel and stay open across them; what is picked and
// the busy state only turn its controls on or off.
class ExplorationTrashGroup {
 public:
  struct Actions {
    std::function<void(TrashAdvancedOptions options)> optionsChosen;
    std::function<void(bool forBackup, bool permanent)> reviewRequested;
  };

  // Notes whether the groups last added are open, before a rebuild drops
  // them.
  void keepOpenState();
  // Adds the group's rows to `column`; `receiver` holds the connections.
  void add(QVBoxLayout* column, QObject* receiver, const Localizer& localizer,
           const TrashPickingPanelState& trash, const Actions& actions);
  // Turns the group's controls on or off: the advanced review while a walk
  // runs or a review is prepared, the reviews until something is picked.
  void update(const TrashPickingPanelState& trash, bool busy);

 private:
  QPointer<DisclosureGroup> advancedGroup_;
  QPointer<DisclosureGroup> backupGroup_;
  QPointer<QPushButton> review_;
  QPointer<QPushButton> backUp_;
  QPointer<QPushButton> remove_;
  bool advancedOpen_ = false;
  bool backupOpen_ = false;
};

}  // namespace quarvel
