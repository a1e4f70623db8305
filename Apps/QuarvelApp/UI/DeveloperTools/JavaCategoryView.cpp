/*
 * Builds the Java page: the clean-up screen fills the widget and takes the installation list as
 * its details block, which refreshes when either the category model or its clean-up model changes.
 */
#include "UI/DeveloperTools/JavaCategoryView.h"

#include <QVBoxLayout>

#include "UI/CacheCleanup/CacheCleanupRun.h"
#include "UI/CacheCleanup/SimpleCacheCleanupView.h"
#include "UI/DeveloperTools/InstallationListBlock.h"

namespace quarvel {

JavaCategoryView::JavaCategoryView(bool english, JavaCategoryModel& model, CacheCleanupRun& run,
                                   QWidget* parent)
    : QWidget(parent), model_(&model) {
  Q_ASSERT(run.model() == &model.cleanup());
  // Built first because the clean-up screen takes the block as a constructor argument.
  installations_ = new InstallationListBlock(
      english, developer_texts::java(english),
      InstallationListBlock::sourceOf(model, &JavaCategoryModel::jdks), model.cleanup());
  cleanup_ = new SimpleCacheCleanupView(english, run, CleaningCategory::java, installations_, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(cleanup_);

  // With the block as receiver, both connections end when it is destroyed.
  InstallationListBlock* block = installations_;
  connect(&model, &JavaCategoryModel::changed, block, &InstallationListBlock::refresh);
  connect(&model.cleanup(), &StorageAreaModel::changed, block, &InstallationListBlock::refresh);
}

}  // namespace quarvel
