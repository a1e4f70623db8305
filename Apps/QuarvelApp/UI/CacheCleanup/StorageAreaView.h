#pragma once

#include <QPointer>
#include <QWidget>

#include "UI/Shell/CleaningCategory.h"
#include "UI/StorageAreas/StorageAreaModel.h"
#include "UI/StorageAreas/StorageAreaScreen.h"

namespace quarvel {

class CacheCleanupRun;
class SimpleCacheCleanupView;

// The page of a storage category. Its body follows the model's kind, which
// never changes: the Trash gets the read-only inventory screen; every cache
// kind gets the clean-up screen on the window's run of the same model (built
// without a run, its slot shows "In preparation"). The view keeps no state
// of its own; the model, with its last report, and the run outlive it.
class StorageAreaView : public QWidget {
  Q_OBJECT

 public:
  StorageAreaView(bool english, CleaningCategory category, StorageAreaModel& model,
                  QWidget* parent = nullptr);
  StorageAreaView(bool english, CleaningCategory category, StorageAreaModel& model,
                  StorageAreaFormats formats, QWidget* parent = nullptr);
  // `cleanup` is the run of `model`.
  StorageAreaView(bool english, CleaningCategory category, StorageAreaModel& model,
                  CacheCleanupRun* cleanup, StorageAreaFormats formats, QWidget* parent = nullptr);

  CleaningCategory category() const { return category_; }
  StorageAreaModel* model() const { return model_; }
  QWidget* body() const { return body_; }
  // None for the cache kinds.
  StorageAreaScreen* inventory() const { return inventory_; }
  // None for the Trash, and without a run.
  SimpleCacheCleanupView* cleanup() const { return cleanup_; }

 private:
  CleaningCategory category_;
  QPointer<StorageAreaModel> model_;
  QWidget* body_;
  StorageAreaScreen* inventory_ = nullptr;
  SimpleCacheCleanupView* cleanup_ = nullptr;
};

}  // namespace quarvel
