#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace quarvel {

// A small bar whose block slides back and forth while work runs, for a place
// that shows busy for a long time: it repaints only itself, ten times a
// second and only while shown, where a busy QProgressBar restyles at the
// screen's rate.
class BusyIndicator : public QWidget {
 public:
  explicit BusyIndicator(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  // Steps taken since it was made; the block's place follows from it.
  int steps() const { return steps_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QBasicTimer timer_;
  int steps_ = 0;
};

}  // namespace quarvel
