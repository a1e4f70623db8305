#pragma once

#include <QString>
#include <QWidget>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanupBatchPlan.h"
#include "QuarvelCacheCleanup/MavenMarkerPlan.h"
#include "QuarvelLocalization/Localizer.h"
#include "UI/CacheCleanup/CleanupScreenRules.h"
#include "UI/Shell/CleaningCategory.h"

class QCheckBox;
class QPushButton;

namespace quarvel {

// What a read found: the panel that offers every ready cache plan and the
// Maven marker line, with their total and the move button, or the one
// message that says why nothing can be moved. It holds no selection: the
// screen hands it the selection and whether a move runs, and hears which
// line the user ticks or unticks and when the move is asked for.
class CleanupFindingsView : public QWidget {
  Q_OBJECT

 public:
  // `review` may be null (no review); `sizes` writes file-style byte counts.
  // `mavenHolders`: the processes that kept the markers from being checked.
  CleanupFindingsView(bool english, CleaningCategory category, const Localizer& sizes,
                      const CacheCleanupBatchPlan* review,
                      const std::vector<MavenMarkerPlan>& markers, int mavenUnverified,
                      bool incomplete, QWidget* parent = nullptr,
                      const std::vector<ProcessHolder>& mavenHolders = {});

  const cleanup_screen::Findings& findings() const { return findings_; }
  // The checkbox of a plan's row id or of the marker line; null when absent.
  QCheckBox* checkbox(const std::string& id) const;
  // None unless the panel is shown.
  QPushButton* moveButton() const { return move_; }

  // Ticks the lines of `selected`; while `moving` every line and the move
  // button are disabled.
  void setSelection(const std::set<std::string>& selected, bool moving);

 signals:
  void toggled(const QString& id, bool on);
  void moveRequested();

 private:
  void buildPanel(const Localizer& sizes, const CacheCleanupBatchPlan* review,
                  const std::vector<MavenMarkerPlan>& markers, bool incomplete);
  void buildMessage(CleaningCategory category);
  QWidget* makeLine(const std::string& id, const QString& title, const QString& size);

  bool english_;
  cleanup_screen::Findings findings_;
  std::map<std::string, QCheckBox*> lines_;
  QPushButton* move_ = nullptr;
};

}  // namespace quarvel
