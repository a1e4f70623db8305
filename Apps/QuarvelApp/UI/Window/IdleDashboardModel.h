#pragma once

#include "UI/Window/DashboardModel.h"

namespace quarvel {

// The diagnostics model while the diagnostics page is not part of the app:
// it keeps the chosen folder and never runs or publishes a reading.
class IdleDashboardModel final : public DashboardModel {
  Q_OBJECT

 public:
  using DashboardModel::DashboardModel;

  std::optional<QString> folder() const override { return folder_; }
  std::optional<QUuid> readingID() const override { return std::nullopt; }
  bool isBusy() const override { return false; }
  void select(DiagnosticSection) override {}
  void chooseFolder(const QString& folder) override;
  std::optional<QString> compatibilityNotice(const Localizer&) const override {
    return std::nullopt;
  }

 private:
  std::optional<QString> folder_;
};

}  // namespace quarvel
