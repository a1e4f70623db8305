#pragma once

#include <QString>

#include <string>
#include <utility>
#include <vector>

#include "QuarvelHistory/ReadingComparison.h"
#include "QuarvelLocalization/Localizer.h"
#include "UI/Pages/RoundedPanel.h"

class QCheckBox;
class QLabel;

namespace quarvel {

// Two saved readings side by side on the history page: the time between
// them, the caveat of the pair, both readings' stored values, and, once the
// user confirms that both measure the same volume or machine, the one change
// that may be computed. The confirmation starts off and is never saved; a
// new pair gets a new panel.
class ReadingComparisonView : public RoundedPanel {
  Q_OBJECT

 public:
  ReadingComparisonView(ReadingComparison comparison, const Localizer& localizer,
                        QWidget* parent = nullptr);

  const ReadingComparison& comparison() const { return comparison_; }
  // The earlier reading's id text followed by the later one's.
  QString identity() const;
  static QString identity(const ReadingComparison& comparison);

  QLabel* windowLine() const { return window_; }
  QLabel* caveat() const { return caveat_; }
  // Only when the scope may be confirmed.
  QCheckBox* scopeToggle() const { return scope_; }
  // The change lines now shown.
  QStringList changeLines() const;

 private:
  void updateChanges();

  ReadingComparison comparison_;
  Localizer localizer_;
  QLabel* window_;
  QLabel* caveat_;
  QCheckBox* scope_ = nullptr;
  // Metric key and its change line, in ascending key order.
  std::vector<std::pair<std::string, QLabel*>> changes_;
};

}  // namespace quarvel
