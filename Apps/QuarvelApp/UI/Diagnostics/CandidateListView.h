#pragma once

#include <QWidget>

#include <cstddef>

#include "QuarvelCore/FileCandidatePresentation.h"
#include "QuarvelCore/FileCandidatesReport.h"
#include "QuarvelLocalization/Localizer.h"

class QVBoxLayout;

namespace quarvel {

// What the candidate block of a files result draws. Filter, order and page
// belong to the diagnostics model; the block only asks it to change them. The
// report is the caller's (an exploration's holds up to 10,000 candidates) and
// must outlive the call to display.
struct CandidateListState {
  const FileCandidatesReport* report = nullptr;
  FileCandidatePresentation presentation;
  std::size_t page = 0;
  bool exploration = false;  // the result came from a large-folder exploration
};

// The candidates of a files result with their filter, order and pages of 50.
class CandidateListView : public QWidget {
  Q_OBJECT

 public:
  explicit CandidateListView(QWidget* parent = nullptr);

  // Rebuilds the block. Safe to call from a handler of one of its signals.
  void display(const Localizer& localizer, const CandidateListState& state);

 signals:
  void filterChosen(quarvel::CandidateFilter filter);
  void orderChosen(quarvel::CandidateOrder order);
  void pageChosen(std::size_t page);

 private:
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
};

}  // namespace quarvel
