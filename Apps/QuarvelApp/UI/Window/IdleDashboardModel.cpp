/*
 * Keeps the chosen folder and signals only when it really changes.
 */
#include "UI/Window/IdleDashboardModel.h"

namespace quarvel {

void IdleDashboardModel::chooseFolder(const QString& folder) {
  if (folder_ == folder) return;
  folder_ = folder;
  emit folderChanged();
}

}  // namespace quarvel
