/*
 * Holds the window's state and announces changes by signals. Most setters go through assign, which
 * stores a differing value and emits changed; its result tells the setter whether to emit a
 * narrower signal such as locksChanged too. The page, the panel and the failure are compared by
 * hand, because they need further steps or hold a std::any.
 */
#include "UI/Shell/DashboardWindowState.h"

namespace quarvel {

DashboardWindowState::DashboardWindowState(DashboardPage initialPage, QObject* parent)
    : QObject(parent), primaryPage_(initialPage) {}

template <typename T>
bool DashboardWindowState::assign(T& field, T value) {
  if (field == value) return false;
  field = std::move(value);
  emit changed();
  return true;
}

void DashboardWindowState::setPrimaryPage(DashboardPage page) {
  if (primaryPage_ == page) return;
  primaryPage_ = page;
  // Updated before either signal, so listeners see the page and the focus flag agree.
  informationFocused_ = isInformationPage(page);
  emit changed();
  emit primaryPageChanged(page);
}

void DashboardWindowState::mountModules() {
  assign(modulesMounted_, true);
}

void DashboardWindowState::setSelectedCategory(CleaningCategory category) {
  assign(selectedCategory_, category);
}

void DashboardWindowState::setPanel(std::optional<DashboardPanel> panel) {
  // Compares ids because std::any has no equality. A panel with the shown id is dropped along with
  // its payload, so the open sheet keeps its record.
  const auto idOf = [](const std::optional<DashboardPanel>& value) {
    return value ? std::optional<QString>(value->id()) : std::nullopt;
  };
  if (idOf(panel_) == idOf(panel)) return;
  panel_ = std::move(panel);
  emit changed();
  emit panelChanged();
  emit locksChanged();
}

void DashboardWindowState::setChoosingFolder(bool open) {
  if (assign(choosingFolder_, open)) emit locksChanged();
}

void DashboardWindowState::setFolderError(bool shown) {
  if (assign(folderError_, shown)) emit locksChanged();
}

void DashboardWindowState::setFinderError(bool shown) {
  if (assign(finderError_, shown)) emit locksChanged();
}

void DashboardWindowState::setSelectedTrashNames(QSet<QString> names) {
  assign(selectedTrashNames_, std::move(names));
}

void DashboardWindowState::setDirectFilePage(int page) {
  assign(directFilePage_, page);
}

void DashboardWindowState::setAdvancedOptions(TrashAdvancedOptions options) {
  // Setting equal options stops here and keeps the recorded failure.
  if (!assign(advancedOptions_, options)) return;
  if (trashPreparationFailure_.has_value()) {
    trashPreparationFailure_.reset();
    emit changed();
  }
}

void DashboardWindowState::setPreparingTrash(bool preparing) {
  if (assign(preparingTrash_, preparing)) emit locksChanged();
}

void DashboardWindowState::setTrashPreparationFailure(std::any failure) {
  // Only empty over empty is skipped; a stored failure is published even if it repeats the last
  // one.
  if (!failure.has_value() && !trashPreparationFailure_.has_value()) return;
  trashPreparationFailure_ = std::move(failure);
  emit changed();
}

// Each step publishes on its own, so a listener may run while later fields still hold their old
// values.
void DashboardWindowState::resetFolderSelection() {
  setSelectedTrashNames({});
  setDirectFilePage(0);
  // Set directly: this reset is not the user switching an option.
  assign(advancedOptions_, TrashAdvancedOptions{});
  setTrashPreparationFailure({});
}

}  // namespace quarvel
