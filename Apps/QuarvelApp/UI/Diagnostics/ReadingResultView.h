#pragma once

#include <QWidget>

#include <cstddef>
#include <optional>

#include "QuarvelCore/FileCandidatePresentation.h"
#include "QuarvelDiagnostics/DashboardResult.h"
#include "QuarvelDiagnostics/DiagnosticSection.h"
#include "QuarvelEngine/FolderScanProgress.h"
#include "QuarvelLocalization/Localizer.h"

class QVBoxLayout;

namespace quarvel {

// What the result view reads of the diagnostics model besides the result.
struct ReadingResultContext {
  DiagnosticSection section = DiagnosticSection::storage;
  std::optional<FolderScanProgress> progress;  // the model's exploration progress
  FileCandidatePresentation presentation;
  std::size_t candidatePage = 0;
};

// One finished reading: how to read it, its message, its figures (metrics,
// the busiest processes, or the file candidates with their filter, order and
// pages), what to review next and a glossary. It only reads; the candidate
// choices go back to the model through its signals.
class ReadingResultView : public QWidget {
  Q_OBJECT

 public:
  explicit ReadingResultView(QWidget* parent = nullptr);

  // Rebuilds the view. Safe to call from a handler of one of its signals.
  void display(const Localizer& localizer, const DashboardResult& result,
               const ReadingResultContext& context);

 signals:
  void filterChosen(quarvel::CandidateFilter filter);
  void orderChosen(quarvel::CandidateOrder order);
  void pageChosen(std::size_t page);

 private:
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  bool glossaryOpen_ = false;  // the disclosure's own state, across redraws
};

}  // namespace quarvel
