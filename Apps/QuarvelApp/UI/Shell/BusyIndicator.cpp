/*
 * Draws a sliding block from a single step counter. Showing the widget starts a timer, each tick
 * adds a step and asks for a repaint, and painting works out the block's place from the count.
 * Hiding stops the timer but keeps the count, so the block goes on from where it was.
 */
#include "UI/Shell/BusyIndicator.h"

#include <QPainter>
#include <QTimerEvent>

namespace quarvel {

namespace {

constexpr int stepMilliseconds = 100;
constexpr int stepsAcross = 12;  // from one end to the other

}  // namespace

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
  setFixedSize(sizeHint());
  setFocusPolicy(Qt::NoFocus);
}

QSize BusyIndicator::sizeHint() const {
  return {48, 10};
}

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = track.height() / 2;
  painter.setBrush(palette().color(QPalette::Mid));
  painter.drawRoundedRect(track, radius, radius);
  // Back and forth: steps 0..stepsAcross go right, the next ones left.
  const int phase = steps_ % (2 * stepsAcross);
  // The cycle has 24 steps: phase 15 gives 24 - 15 = 9, the place phase 9 had on the way right.
  const int at = phase <= stepsAcross ? phase : 2 * stepsAcross - phase;
  const qreal block = track.width() / 3;
  // Only the width the block leaves free is divided, so at step 12 its right edge meets the
  // track's.
  const qreal left = track.left() + (track.width() - block) * at / stepsAcross;
  painter.setBrush(palette().color(QPalette::Highlight));
  painter.drawRoundedRect(QRectF(left, track.top(), block, track.height()), radius, radius);
}

void BusyIndicator::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  ++steps_;
  update();
}

void BusyIndicator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_.start(stepMilliseconds, Qt::CoarseTimer, this);
}

void BusyIndicator::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_.stop();
}

}  // namespace quarvel
