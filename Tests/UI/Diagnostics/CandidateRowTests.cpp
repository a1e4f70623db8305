#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>

#include <string>
#include <vector>

#include "Support/TestLocalizers.h"
#include "UI/Diagnostics/CandidateListView.h"
#include "UI/Diagnostics/CandidateRow.h"

namespace quarvel {
namespace {

using test_localizers::english;
using test_localizers::spanish;

FileCandidatesReport candidateReportOf(std::vector<FileCandidate> candidates) {
  FileCandidatesReport report;
  report.status = DiagnosticStatus::ok;
  report.matchingCount = static_cast<std::int64_t>(candidates.size());
  report.candidates = std::move(candidates);
  return report;
}

std::vector<CandidateRow*> candidateRowsOf(const CandidateListView& view) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QList<CandidateRow*> rows = view.findChildren<CandidateRow*>();
  return {rows.begin(), rows.end()};
}

// Each row reads, in either language, what its three lines always read: the
// path as written, size and age, the reasons; a screen reader hears the same.
TEST(CandidateRowTest, RowsCarryPathDetailAndReasonsInBothLanguages) {
  struct Case {
    const Localizer& localizer;
    const char* detail;
    const char* reasons;
  };
  const FileCandidatesReport report =
      candidateReportOf({{"Fotos/<b>viaje</b> 2019.mov", 157'286'400, 1, {"large", "oldModification"}}});
  for (const Case& testCase :
       {Case{english, "157.3 MB \u00B7 1 day since modification",
             "Size \u2265100 MiB \u00B7 Modified \u2265180 days ago"},
        Case{spanish, "157,3 MB \u00B7 1 d\u00EDa desde modificaci\u00F3n",
             "Tama\u00F1o \u2265100 MiB \u00B7 Modificaci\u00F3n hace \u2265180 d\u00EDas"}}) {
    CandidateListView view;
    CandidateListState state;
    state.report = &report;
    view.display(testCase.localizer, state);
    const std::vector<CandidateRow*> rows = candidateRowsOf(view);
    ASSERT_EQ(rows.size(), 1u);
    const CandidateRow& row = *rows.front();
    EXPECT_EQ(row.path(), QStringLiteral("Fotos/<b>viaje</b> 2019.mov"));
    EXPECT_EQ(row.detail(), QString::fromUtf8(testCase.detail));
    EXPECT_EQ(row.reasons(), QString::fromUtf8(testCase.reasons));
    EXPECT_EQ(row.accessibleName(), row.path());
    EXPECT_EQ(row.accessibleDescription(),
              QString::fromUtf8(testCase.detail) + QStringLiteral(" \u00B7 ") +
                  QString::fromUtf8(testCase.reasons));
  }
}

// Rows draw their own text, so their height must follow the width they get:
// a long path wraps in a narrow window and pushes the next row down instead
// of being cut or drawn over it, and no row gets narrower than its detail.
TEST(CandidateRowTest, NarrowWindowsWrapThePathWithoutCuttingOrOverlapping) {
  const std::string longPath =
      "Proyectos/cliente grande/entregas finales/video final version definitiva 2024.mov";
  const FileCandidatesReport report = candidateReportOf({{longPath, 900, 10, {"large"}},
                                                {"b.iso", 800, 10, {"large"}},
                                                {longPath + " copia", 700, 10, {"large"}}});
  QScrollArea area;
  area.setWidgetResizable(true);
  auto* view = new CandidateListView;
  area.setWidget(view);
  CandidateListState state;
  state.report = &report;
  view->display(english, state);

  std::vector<int> heights;
  for (int width : {900, 420}) {
    area.resize(width, 600);
    area.show();
    QCoreApplication::processEvents();
    const std::vector<CandidateRow*> rows = candidateRowsOf(*view);
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t index = 0; index < rows.size(); ++index) {
      const CandidateRow& row = *rows[index];
      EXPECT_EQ(row.height(), row.heightForWidth(row.width())) << width << " row " << index;
      EXPECT_GE(row.width(), QFontMetrics(row.font()).horizontalAdvance(row.detail()));
      if (index > 0) {
        EXPECT_GT(row.y(), rows[index - 1]->geometry().bottom()) << width;
      }
    }
    heights.push_back(rows.front()->height());
  }
  EXPECT_GT(heights[1], heights[0]) << "the long path wraps in the narrow window";
}

void dragMouseTo(QWidget& widget, QPoint to) {
  QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(widget.mapToGlobal(to)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
}

// The path stays selectable: dragging over it selects, the copy keys copy
// it, a click below the path lets go, a double click takes one word.
TEST(CandidateRowTest, ThePathIsSelectedWithTheMouseAndCopied) {
  CandidateRow row(QStringLiteral("Descargas/imagen disco.iso"), QStringLiteral("1 MB"),
                   QStringLiteral("Size"));
  row.resize(600, row.heightForWidth(600));
  row.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
  const int middle = 6 + QFontMetrics(row.font()).height() / 2;  // the path's first line

  QTest::mousePress(&row, Qt::LeftButton, Qt::NoModifier, QPoint(0, middle));
  dragMouseTo(row, QPoint(590, middle));
  QTest::mouseRelease(&row, Qt::LeftButton, Qt::NoModifier, QPoint(590, middle));
  EXPECT_EQ(row.selectedText(), row.path());
  QApplication::clipboard()->clear();
  QTest::keySequence(&row, QKeySequence::Copy);
  EXPECT_EQ(QApplication::clipboard()->text(), row.path());

  QTest::mouseClick(&row, Qt::LeftButton, Qt::NoModifier, QPoint(10, row.height() - 8));
  EXPECT_TRUE(row.selectedText().isEmpty());

  QTest::mouseDClick(&row, Qt::LeftButton, Qt::NoModifier, QPoint(2, middle));
  EXPECT_EQ(row.selectedText(), QStringLiteral("Descargas"));
}

}  // namespace
}  // namespace quarvel
