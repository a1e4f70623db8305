#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "QuarvelCacheCleanup/PythonInventoryReport.h"
#include "UI/DeveloperTools/DeveloperToolTexts.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quarvel {

class StorageAreaModel;

// The read-only block the Python and Java pages put into their clean-up
// screen's details: what is always kept, a button that reads the installed
// folders, and the folders found. It never moves anything. Its owner calls
// refresh() whenever the category model or the clean-up model changes.
class InstallationListBlock : public QWidget {
  Q_OBJECT

 public:
  // What the block reads of its category model.
  struct Source {
    std::function<bool()> busy;
    std::function<const std::optional<PythonInventoryReport>&()> report;
    std::function<void(bool demo)> scan;
  };

  // The source over a category model that the block may outlive, reading
  // the report `report` names.
  template <typename Model>
  static Source sourceOf(Model& model,
                         const std::optional<PythonInventoryReport>& (Model::*report)() const) {
    QPointer<Model> owner(&model);
    return {[owner] { return owner && owner->busy(); },
            [owner, report]() -> const std::optional<PythonInventoryReport>& {
              static const std::optional<PythonInventoryReport> none;
              return owner ? (owner.data()->*report)() : none;
            },
            [owner](bool demo) {
              if (owner) owner->scan(demo);
            }};
  }

  InstallationListBlock(bool english, developer_texts::InventoryTexts texts, Source source,
                        StorageAreaModel& cleanup, QWidget* parent = nullptr);

  void refresh();

  QPushButton* inspectButton() const { return inspect_; }
  // None unless a read runs.
  QWidget* progress() const { return progress_; }
  // None unless the shown list may be incomplete.
  QLabel* partialNote() const { return partial_; }
  // The rows, one per folder found, in the report's order.
  QWidget* rows() const { return rows_; }

 private:
  void rebuildRows();

  bool english_;
  developer_texts::InventoryTexts texts_;
  Source source_;
  QPointer<StorageAreaModel> cleanup_;
  // The report the rows were built from.
  std::optional<PythonInventoryReport> shown_;

  QVBoxLayout* column_ = nullptr;
  QPushButton* inspect_ = nullptr;
  QWidget* progress_ = nullptr;
  QWidget* rows_ = nullptr;
  QLabel* partial_ = nullptr;
};

}  // namespace quarvel
