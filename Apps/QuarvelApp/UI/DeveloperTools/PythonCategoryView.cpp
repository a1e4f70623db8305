/*
 * Builds the Python page: the clean-up screen fills the widget and shows the installation list
 * among its details. The list reads the model's inventory and refreshes on changes of the category
 * model or of its clean-up model.
 */
#include "UI/DeveloperTools/PythonCategoryView.h"

#include <QVBoxLayout>

#include "UI/CacheCleanup/CacheCleanupRun.h"
#include "UI/CacheCleanup/SimpleCacheCleanupView.h"
#include "UI/DeveloperTools/InstallationListBlock.h"

namespace quarvel {

PythonCategoryView::PythonCategoryView(bool english, PythonCategoryModel& model,
                                       CacheCleanupRun& run, QWidget* parent)
    : QWidget(parent), model_(&model) {
  // The screen acts through the run while the block follows model.cleanup(), so both must concern
  // the same clean-up model.
  Q_ASSERT(run.model() == &model.cleanup());
  installations_ = new InstallationListBlock(
      english, developer_texts::python(english),
      InstallationListBlock::sourceOf(model, &PythonCategoryModel::inventory), model.cleanup());
  cleanup_ =
      new SimpleCacheCleanupView(english, run, CleaningCategory::python, installations_, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(cleanup_);

  InstallationListBlock* block = installations_;
  connect(&model, &PythonCategoryModel::changed, block, &InstallationListBlock::refresh);
  connect(&model.cleanup(), &StorageAreaModel::changed, block, &InstallationListBlock::refresh);
}

}  // namespace quarvel
