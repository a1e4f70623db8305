#pragma once

class QWidget;

namespace quarvel {

class ApplicationRemovalState;
class ApplicationsInventoryModel;

// How the main window makes the applications page and its removal state,
// kept apart from the window's own headers.

// The removal state of the window's model, owned by that model; moves go
// to the user's Trash.
ApplicationRemovalState* makeApplicationRemovalState(ApplicationsInventoryModel& model);

// The page for the user's computer: the policy of the user's own folders
// (and of the sandbox of a local test build) and the system's formats.
QWidget* makeApplicationsInventoryPage(bool english, ApplicationsInventoryModel& model,
                                       ApplicationRemovalState& removal, QWidget* parent);

}  // namespace quarvel
