#pragma once

#include <QPointer>
#include <QWidget>

#include "UI/DeveloperTools/JavaCategoryModel.h"

namespace quarvel {

class CacheCleanupRun;
class InstallationListBlock;
class SimpleCacheCleanupView;

// The page of the Java category: the clean-up screen of the model's
// clean-up model, with a read-only block of the installed folders in its
// details. The model and the run belong to the window and outlive the page.
class JavaCategoryView : public QWidget {
  Q_OBJECT

 public:
  // `run` is the window's run of `model.cleanup()`.
  JavaCategoryView(bool english, JavaCategoryModel& model, CacheCleanupRun& run,
                   QWidget* parent = nullptr);

  JavaCategoryModel* model() const { return model_; }
  SimpleCacheCleanupView* cleanup() const { return cleanup_; }
  InstallationListBlock* installations() const { return installations_; }

 private:
  QPointer<JavaCategoryModel> model_;
  InstallationListBlock* installations_ = nullptr;
  SimpleCacheCleanupView* cleanup_ = nullptr;
};

}  // namespace quarvel
