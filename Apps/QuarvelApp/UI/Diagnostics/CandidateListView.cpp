/*
 * Draws the candidates of a files result: counts, scope note, filter and order pickers, page bar
 * and the rows of one page. Each display() builds the block anew from the given state and keeps
 * none of it. A choice by the user only emits a signal; nothing here changes until the owner
 * updates its state and calls display() again.
 */
#include "UI/Diagnostics/CandidateListView.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/Diagnostics/CandidateRow.h"
#include "UI/Diagnostics/DiagnosticsBlock.h"
#include "UI/Diagnostics/ResultPaging.h"
#include "UI/Diagnostics/ResultTexts.h"
#include "UI/Pages/ModuleWidgets.h"
#include "UI/Shell/SymbolIcons.h"

namespace quarvel {

using namespace diagnosticsBlock;
using namespace moduleWidgets;

namespace {

// The row receives converted strings, so it does not depend on the report after display() returns.
QWidget* candidateRow(const Localizer& localizer, const FileCandidate& candidate) {
  return new CandidateRow(qt(candidate.relativePath), qt(candidateDetail(localizer, candidate)),
                          qt(candidateReasons(localizer, candidate)));
}

}  // namespace

// Stays empty until the first display(); the zero margins let the block align with its
// surroundings.
CandidateListView::CandidateListView(QWidget* parent) : QWidget(parent) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
}

void CandidateListView::display(const Localizer& localizer, const CandidateListState& state) {
  QVBoxLayout* column = replaceContent(layout_, content_, 16);

  // The report pointer must be set: it is read without a null test, and its default is null.
  const FileCandidatesReport& report = *state.report;
  const auto pair = [&](const char* spanish, const char* english) {
    return spanishOrEnglish(localizer, spanish, english);
  };

  column->addWidget(secondaryCaption(localizer.text(
      "files.count", {localizer.number(static_cast<double>(report.visitedEntries), 0),
                      localizer.number(static_cast<double>(report.omittedEntries), 0),
                      localizer.number(static_cast<double>(report.matchingCount), 0)})));
  // An exploration skips this note even when truncated, because the caption that follows already
  // states its own retention limits.
  if (report.truncated && !state.exploration) {
    auto* limit = new QWidget;
    auto* limitRow = new QHBoxLayout(limit);
    limitRow->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    icon->setPixmap(SymbolIcons::icon("info.circle").pixmap(16, 16));
    limitRow->addWidget(icon);
    QLabel* text = wrappedLabel();
    text->setObjectName(QStringLiteral("filesLimit"));
    text->setText(qt(localizer.text("files.limit")));
    limitRow->addWidget(text, 1);
    column->addWidget(limit);
  }
  column->addWidget(secondaryCaption(
      state.exploration
          ? pair("Filtro y orden sobre candidatos retenidos, sin volver a analizar. Se muestran "
                 "50 por página; la sesión conserva hasta 10,000 candidatos, 50,000 carpetas o "
                 "16 MiB de rutas. No es una lista de archivos innecesarios.",
                 "Filter and sort retained candidates without rescanning. 50 per page; the "
                 "session retains up to 10,000 candidates, 50,000 directories or 16 MiB of "
                 "paths. This is not a list of unnecessary files.")
          : localizer.text("candidates.scope")));

  auto* pickers = new QWidget;
  pickers->setToolTip(qt(state.exploration ? pair("Filtrar u ordenar no repite el análisis.",
                                                  "Filtering or sorting does not rescan.")
                                           : localizer.text("candidates.help")));
  auto* form = new QFormLayout(pickers);
  form->setContentsMargins(0, 0, 0, 0);
  form->setVerticalSpacing(8);
  auto* filter = new QComboBox;
  filter->setObjectName(QStringLiteral("candidateFilter"));
  // Items are added in the order of allCandidateFilters, so an item's index is also its index in
  // that array. The item just added sits at count() - 1, which is how the current filter gets
  // selected.
  for (CandidateFilter option : allCandidateFilters) {
    filter->addItem(qt(localizer.text(titleKey(option))));
    if (option == state.presentation.filter) filter->setCurrentIndex(filter->count() - 1);
  }
  form->addRow(qt(localizer.text("candidates.filter")), filter);
  auto* order = new QComboBox;
  order->setObjectName(QStringLiteral("candidateOrder"));
  for (CandidateOrder option : allCandidateOrders) {
    order->addItem(qt(localizer.text(titleKey(option))));
    if (option == state.presentation.order) order->setCurrentIndex(order->count() - 1);
  }
  form->addRow(qt(localizer.text("candidates.order")), order);
  // activated fires on a user's choice and not on setCurrentIndex, so rebuilding the pickers
  // cannot emit a signal and loop back into display(). It also fires when the same item is chosen
  // again. The index maps straight back to the option array, so filling the pickers in another
  // order would report the wrong choice.
  connect(filter, &QComboBox::activated, this,
          [this](int index) { emit filterChosen(allCandidateFilters.at(index)); });
  connect(order, &QComboBox::activated, this,
          [this](int index) { emit orderChosen(allCandidateOrders.at(index)); });
  column->addWidget(pickers);

  // Filter and order are applied here, before paging, so page numbers count filtered candidates.
  // The vector holds pointers, not copies of the candidates.
  const std::vector<const FileCandidate*> visible = state.presentation.ordered(report);
  // Three different totals: matches found, candidates retained and candidates left by the filter.
  // For example, 12,000 matches may leave 10,000 retained and 300 visible.
  column->addWidget(secondaryCaption(localizer.text(
      "candidates.count", {localizer.number(static_cast<double>(report.matchingCount), 0),
                           localizer.number(static_cast<double>(report.candidates.size()), 0),
                           localizer.number(static_cast<double>(visible.size()), 0)})));

  // Built from the filtered count as well as the requested page. The label uses shownPage, which
  // is zero-based, hence the + 1.
  const CandidatePaging paging = CandidatePaging::of(visible.size(), state.page);
  auto* bar = new QWidget;
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(0, 0, 0, 0);
  auto* previous = new QPushButton(qt(pair("Anterior", "Previous")));
  previous->setObjectName(QStringLiteral("candidatePrevious"));
  previous->setEnabled(paging.previousEnabled);
  auto* label = plainLabel(qt(pair("Página", "Page") + " " + std::to_string(paging.shownPage + 1) +
                              " / " + std::to_string(paging.pageCount)));
  label->setObjectName(QStringLiteral("candidatePage"));
  auto* next = new QPushButton(qt(pair("Siguiente", "Next")));
  next->setObjectName(QStringLiteral("candidateNext"));
  next->setEnabled(paging.nextEnabled);
  // The target page is captured by value when the bar is built. A click therefore asks for a page
  // relative to the one on screen, and the owner decides whether to go there.
  connect(previous, &QPushButton::clicked, this,
          [this, page = paging.previousPage] { emit pageChosen(page); });
  connect(next, &QPushButton::clicked, this,
          [this, page = paging.nextPage] { emit pageChosen(page); });
  barRow->addWidget(previous);
  barRow->addWidget(label);
  barRow->addWidget(next);
  barRow->addStretch(1);
  column->addWidget(bar);

  // first and count must stay within visible, since the index is unchecked. With 120 visible
  // candidates, first 100 and count 20 draw indexes 100 to 119.
  for (std::size_t index = paging.first; index < paging.first + paging.count; ++index) {
    column->addWidget(candidateRow(localizer, *visible[index]));
  }
  // Two reasons for having no rows: the filter hides what was retained, or nothing was retained.
  // In the second case only a status of ok allows the plain "empty" text; any other status uses
  // the partial one.
  if (visible.empty() && !report.candidates.empty()) {
    column->addWidget(secondaryCaption(localizer.text("candidates.noMatches")));
  } else if (report.candidates.empty()) {
    column->addWidget(secondaryCaption(localizer.text(
        report.status == DiagnosticStatus::ok ? "files.empty" : "files.partialEmpty")));
  }
  // Comes last, once the new content is complete.
  showContent(content_);
}

}  // namespace quarvel
