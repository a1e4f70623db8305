/*
 * Turns one finished reading into a column of widgets: heading, summary and message first, then
 * the figures of whichever report the result holds, then the next step and the glossary. The
 * helpers build rows without a parent, and each row gets its owner when it is added to a layout.
 * Wording comes from the guidance, the localizer and the shared text functions, so this code
 * decides only layout and order. The state kept between redraws is whether the glossary is open;
 * the filter, order and page come in with the context each time.
 */
#include "UI/Diagnostics/ReadingResultView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "QuarvelDiagnostics/DashboardResultMessage.h"
#include "QuarvelDiagnostics/ResultGuidance.h"
#include "UI/Diagnostics/CandidateListView.h"
#include "UI/Diagnostics/DiagnosticsBlock.h"
#include "UI/Diagnostics/ResultTexts.h"
#include "UI/Pages/ModuleWidgets.h"
#include "UI/Shell/SymbolIcons.h"

namespace quarvel {

using namespace diagnosticsBlock;
using namespace moduleWidgets;

namespace {

// Takes over the given label: adding it to the row's layout makes the row its parent. The icon is
// aligned to the top so that it stays beside the first line when the text wraps, and the stretch
// of 1 gives the text the remaining width.
QWidget* symbolRow(std::string_view symbol, QLabel* text) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* icon = new QLabel;
  icon->setPixmap(SymbolIcons::icon(symbol).pixmap(16, 16));
  line->addWidget(icon, 0, Qt::AlignTop);
  line->addWidget(text, 1);
  return row;
}

// The label hands out a copy of its font, so the changed copy has to be set back. Digits of equal
// width keep figures in neighbouring rows comparable.
QLabel* monospacedDigits(const std::string& text) {
  QLabel* label = plainLabel(qt(text));
  QFont font = label->font();
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  label->setFont(font);
  return label;
}

void addMetrics(QVBoxLayout* column, const Localizer& localizer, const DiagnosticReport& report) {
  // The map keeps its keys in plain string order, the order of the rows.
  for (const auto& [key, value] : report.metrics) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("metricRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // The reading's id goes along because the same key can have two titles: "freeBytes" is free
    // memory in the memory reading and free space elsewhere.
    const std::string title = metricTitle(localizer, key, report.diagnosticID);
    const std::string shown = metricValue(localizer, key, value);
    QLabel* titleLabel = secondaryText(title);
    titleLabel->setObjectName(QStringLiteral("metricTitle"));
    // The title takes the room the value leaves: a wrapping label beside a
    // stretch is squeezed to a few words a line.
    line->addWidget(titleLabel, 1);
    QLabel* valueLabel = monospacedDigits(shown);
    valueLabel->setObjectName(QStringLiteral("metricValue"));
    line->addWidget(valueLabel);
    // Title and value are separate labels, so the row joins them into one name, such as "Title:
    // value", to be announced together.
    row->setAccessibleName(qt(title + ": " + shown));
    column->addWidget(row);
  }
}

// The short name (at most two lines) over its process id.
QWidget* processLabel(const Localizer& localizer, const ProcessUsage& usage) {
  auto* label = new QWidget;
  auto* lines = new QVBoxLayout(label);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(3);
  QLabel* name = wrappedLabel();
  name->setObjectName(QStringLiteral("processName"));
  name->setText(qt(processName(localizer, usage)));
  // Caps the label at two line spacings: with a spacing of 17 pixels it gets at most 34. A longer
  // name is cut off there instead of making the row taller.
  name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2);
  lines->addWidget(name);
  lines->addWidget(secondaryCaption(processIdLine(usage)));
  return label;
}

// One builder serves both lists. The flag picks the object name, the figure (CPU share or resident
// bytes) and the accessible sentence, which must all change together so that the spoken row
// matches the visible one.
QWidget* processRow(const Localizer& localizer, const ProcessUsage& usage, bool cpu) {
  auto* row = new QWidget;
  row->setObjectName(cpu ? QStringLiteral("cpuRow") : QStringLiteral("memoryRow"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(processLabel(localizer, usage), 1);
  if (cpu) {
    line->addWidget(monospacedDigits(processCPUValue(localizer, usage)));
    // The mark depends on the sustained flag and not on the figure beside it, so a high momentary
    // value alone does not bring it up. The accessible sentence tests the same flag.
    if (usage.sustainedHighCPU) {
      QLabel* high = captionLabel();
      high->setText(qt(localizer.text("cpu.high")));
      line->addWidget(high);
    }
    row->setAccessibleName(qt(processCPUAccessibility(localizer, usage)));
  } else {
    line->addWidget(monospacedDigits(localizer.bytes(usage.residentBytes)));
    row->setAccessibleName(qt(processResidentAccessibility(localizer, usage)));
  }
  return row;
}

// Lays out the counts and scope notes, then the CPU list with its sample count, then the memory
// list with its help text. Rows keep the order of the report; nothing is sorted or cut here.
void addProcesses(QVBoxLayout* column, const Localizer& localizer, const ProcessReport& report) {
  const auto count = [&](std::int64_t value) {
    return localizer.number(static_cast<double>(value), 0);
  };
  column->addWidget(secondaryCaption(localizer.text(
      "processes.count", {count(report.observedCount), count(report.omittedReadCount)})));
  if (report.truncated) {
    QLabel* limit = wrappedLabel();
    limit->setObjectName(QStringLiteral("processesLimit"));
    limit->setText(qt(localizer.text("processes.limit")));
    column->addWidget(symbolRow("info.circle", limit));
  }
  column->addWidget(secondaryCaption(localizer.text("process.name.scope")));
  column->addWidget(headlineLabel(localizer.text("cpu.title")));
  for (const ProcessUsage& usage : report.topCPU) {
    column->addWidget(processRow(localizer, usage, true));
  }
  // Without this text an empty list would leave the CPU headline directly above the sample count.
  if (report.topCPU.empty()) {
    QLabel* empty = secondaryText(localizer.text("cpu.empty"));
    empty->setObjectName(QStringLiteral("cpuEmpty"));
    column->addWidget(empty);
  }
  column->addWidget(secondaryCaption(localizer.text("samples", {count(report.sampleCount)})));
  column->addWidget(headlineLabel(localizer.text("resident.title")));
  for (const ProcessUsage& usage : report.topMemory) {
    column->addWidget(processRow(localizer, usage, false));
  }
  column->addWidget(secondaryCaption(localizer.text("resident.help")));
}

}  // namespace

ReadingResultView::ReadingResultView(QWidget* parent) : QWidget(parent) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(20, 20, 20, 20);
}

void ReadingResultView::display(const Localizer& localizer, const DashboardResult& result,
                                const ReadingResultContext& context) {
  QVBoxLayout* column = replaceContent(layout_, content_, 16);
  const ResultGuidance guidance(result, context.section, localizer);
  // Non-null only for a files reading that has progress; progress given with another section is
  // ignored. It points into the caller's context, so it must not be kept beyond this call.
  const FolderScanProgress* exploration =
      context.section == DiagnosticSection::files && context.progress ? &*context.progress
                                                                      : nullptr;
  const ResultHeading heading = resultHeading(localizer, guidance, exploration);

  QLabel* title = headlineLabel(heading.title);
  title->setObjectName(QStringLiteral("resultTitle"));
  title->setAccessibleDescription(QStringLiteral("heading"));
  QWidget* titleRow = symbolRow(heading.symbol, title);
  titleRow->setObjectName(QStringLiteral("resultHeading"));
  // A pixmap does not tell which symbol it was made from, so the name is kept as a property where
  // it can be read back.
  titleRow->setProperty("symbol", qt(heading.symbol));
  column->addWidget(titleRow);
  QLabel* summary = wrappedLabel();
  summary->setObjectName(QStringLiteral("resultSummary"));
  summary->setText(qt(heading.summary));
  column->addWidget(summary);
  QLabel* message = wrappedLabel();
  message->setObjectName(QStringLiteral("resultMessage"));
  message->setText(qt(localizedMessage(result, localizer)));
  column->addWidget(message);

  // At most one branch runs, the first whose report is present. A result without a report shows no
  // figures, and the column goes on from the message to the next step.
  if (const DiagnosticReport* report = result.systemReport()) {
    addMetrics(column, localizer, *report);
  } else if (const ProcessReport* report = result.processReport()) {
    addProcesses(column, localizer, *report);
  } else if (const FileCandidatesReport* report = result.filesReport()) {
    auto* candidates = new CandidateListView;
    candidates->display(
        localizer, {report, context.presentation, context.candidatePage, exploration != nullptr});
    // The choices are passed on unchanged and not applied here. The list changes when display is
    // called again with a context that holds the new choice.
    connect(candidates, &CandidateListView::filterChosen, this, &ReadingResultView::filterChosen);
    connect(candidates, &CandidateListView::orderChosen, this, &ReadingResultView::orderChosen);
    connect(candidates, &CandidateListView::pageChosen, this, &ReadingResultView::pageChosen);
    column->addWidget(candidates);
  }

  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  QLabel* nextTitle = headlineLabel(localizer.text("next.title"));
  nextTitle->setAccessibleDescription(QStringLiteral("heading"));
  column->addWidget(nextTitle);
  QLabel* nextStep = wrappedLabel();
  nextStep->setObjectName(QStringLiteral("nextStep"));
  nextStep->setText(qt(guidance.nextStep));
  column->addWidget(nextStep);

  auto* disclosure = new QToolButton;
  disclosure->setObjectName(QStringLiteral("glossaryDisclosure"));
  disclosure->setText(qt(localizer.text("glossary.title")));
  disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  disclosure->setAutoRaise(true);
  disclosure->setCheckable(true);
  // The stored state is set before the toggled handler is connected, so building the button does
  // not run the handler. The arrow and the glossary's visibility are therefore set by hand.
  disclosure->setChecked(glossaryOpen_);
  disclosure->setArrowType(glossaryOpen_ ? Qt::DownArrow : Qt::RightArrow);
  QLabel* glossary = secondaryText(guidance.glossary);
  glossary->setObjectName(QStringLiteral("glossary"));
  glossary->setContentsMargins(0, 6, 0, 0);
  // Toggling works on the widgets already shown and needs no redraw; the member is updated so that
  // the next redraw starts from the same state. The connection ends with the button, so the
  // handler does not run for a replaced one.
  connect(disclosure, &QToolButton::toggled, this, [this, disclosure, glossary](bool open) {
    glossaryOpen_ = open;
    disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    glossary->setVisible(open);
  });
  column->addWidget(disclosure, 0, Qt::AlignLeft);
  column->addWidget(glossary);
  // Comes after the label has joined the column, because showing a widget that has no parent opens
  // it as a window of its own.
  glossary->setVisible(glossaryOpen_);
  showContent(content_);
}

}  // namespace quarvel
