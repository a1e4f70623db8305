#pragma once

#include <QPointer>
#include <QWidget>

#include "UI/DeveloperTools/PythonCategoryModel.h"

namespace quarvel {

class CacheCleanupRun;
class InstallationListBlock;
class SimpleCacheCleanupView;

// The page of the Python category: the clean-up screen of the model's
// clean-up model, with a read-only block of the installed folders in its
// details. The model and the run belong to the window and outlive the page.
class PythonCategoryView : public QWidget {
  Q_OBJECT

 public:
  // `run` is the window's run of `model.cleanup()`.
  PythonCategoryView(bool english, PythonCategoryModel& model, CacheCleanupRun& run,
                     QWidget* parent = nullptr);

  PythonCategoryModel* model() const { return model_; }
  SimpleCacheCleanupView* cleanup() const { return cleanup_; }
  InstallationListBlock* installations() const { return installations_; }

 private:
  QPointer<PythonCategoryModel> model_;
  InstallationListBlock* installations_ = nullptr;
  SimpleCacheCleanupView* cleanup_ = nullptr;
};

}  // namespace quarvel
