/*
 * Chooses the single widget that fills a storage category's page, edge to edge. The shorter
 * constructors supply defaults, first the system formats and then a null run, and delegate to the
 * last one, which checks the model's kind once and builds the matching body. Nothing here listens
 * for later changes, so the choice holds for the life of the view.
 */
#include "UI/CacheCleanup/StorageAreaView.h"

#include <QVBoxLayout>

#include <utility>

#include "UI/CacheCleanup/SimpleCacheCleanupView.h"
#include "UI/Shell/CategoryPreparationView.h"

namespace quarvel {

StorageAreaView::StorageAreaView(bool english, CleaningCategory category, StorageAreaModel& model,
                                 QWidget* parent)
    : StorageAreaView(english, category, model, StorageAreaFormats::system(), parent) {}

StorageAreaView::StorageAreaView(bool english, CleaningCategory category, StorageAreaModel& model,
                                 StorageAreaFormats formats, QWidget* parent)
    : StorageAreaView(english, category, model, nullptr, std::move(formats), parent) {}

StorageAreaView::StorageAreaView(bool english, CleaningCategory category, StorageAreaModel& model,
                                 CacheCleanupRun* cleanup, StorageAreaFormats formats,
                                 QWidget* parent)
    : QWidget(parent), category_(category), model_(&model) {
  setObjectName(QStringLiteral("storageAreaView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  if (model.kind() == StorageAreaKind::trash) {
    inventory_ = new StorageAreaScreen(english, category, model, std::move(formats), this);
    body_ = inventory_;
  } else if (cleanup != nullptr) {
    // The clean-up screen takes only the sizes part of the formats. Moving from it is fine because
    // just one branch runs per construction.
    cleanup_ = new SimpleCacheCleanupView(english, *cleanup, category, nullptr,
                                          std::move(formats.sizes), this);
    body_ = cleanup_;
  } else {
    body_ = new PreparationSlotView(english, icon(category), title(category, english), this);
  }
  column->addWidget(body_);
}

}  // namespace quarvel
