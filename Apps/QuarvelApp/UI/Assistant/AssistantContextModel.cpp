/*
 * Holds the panel's context state and emits changed when the path choice flips or everything is
 * cleared, so that a view can read the accessors again.
 */
#include "UI/Assistant/AssistantContextModel.h"

namespace quarvel {

AssistantContextModel::AssistantContextModel(std::shared_ptr<const AssistantContextReading> reader,
                                             QObject* parent)
    : QObject(parent), reader_(std::move(reader)) {}

AssistantContextModel::~AssistantContextModel() {
  if (request_) request_->cancel();
}

void AssistantContextModel::setIncludePaths(bool include) {
  if (includePaths_ == include) return;
  includePaths_ = include;
  emit changed();
}

void AssistantContextModel::clear() {
  generation_ = QUuid::createUuid();
  // Cancelled before the pointer is dropped, because another holder may still be using the token.
  if (request_) request_->cancel();
  request_.reset();
  loading_ = false;
  snapshot_.reset();
  failure_.reset();
  emit changed();
}

}  // namespace quarvel
