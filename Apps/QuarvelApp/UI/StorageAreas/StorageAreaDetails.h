#pragma once

#include "QuarvelStorageAreas/StorageAreaReport.h"
#include "QuarvelStorageAreas/StorageAreaRow.h"

class QWidget;

// The detail and coverage panels of the storage-area screen. Read-only:
// nothing here acts on an item.
namespace quarvel::storage_area_details {

// The end of every row's detail on this screen: its removal is protected,
// and nothing offers to clean it.
QWidget* cleanupControls(bool english);

// The selected row's name, owner, path, state and notes.
QWidget* detail(const StorageAreaRow& row, bool english);

// Every location of the read with its state, the read's counters and its
// budgets, scrolling inside its own bounded height.
QWidget* coverage(const StorageAreaReport& report, bool english);

// The most the coverage panel grows before it scrolls.
inline constexpr int coverageMaximumHeight = 145;

}  // namespace quarvel::storage_area_details
