#pragma once

#include <QWidget>

#include <optional>

#include "UI/Shell/CategoryTheme.h"

namespace quarvel {

// A block clipped to a rectangle with rounded corners: by default on the
// control background with radius 8; the cleaning screens give their own
// theme colour and radius.
class RoundedPanel : public QWidget {
 public:
  explicit RoundedPanel(QWidget* parent = nullptr) : QWidget(parent) {}
  RoundedPanel(qreal radius, const AdaptiveColor& fill, QWidget* parent = nullptr)
      : QWidget(parent), radius_(radius), fill_(fill) {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal radius_ = 8;
  std::optional<AdaptiveColor> fill_;
};

}  // namespace quarvel
