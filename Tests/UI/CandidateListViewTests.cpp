/*
 * Shows a list of file candidates in the real widget and reads back what it drew. The view reports
 * a chosen filter, order or page by signal; the harness writes that choice into the state and
 * calls display again, so each change makes a round trip from view to harness to view. The tests
 * then find the rows, labels and buttons by type or object name, which makes names such as
 * candidatePage something the view has to keep.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "Support/TestLocalizers.h"
#include "UI/Diagnostics/CandidateListView.h"
#include "UI/Diagnostics/CandidateRow.h"

namespace quarvel {
namespace {

using test_localizers::english;

// Plays the diagnostics model: keeps the choices and redraws, as the page does.
struct CandidateListHarness {
  CandidateListView view;
  FileCandidatesReport report;
  CandidateListState state;

  // The state points at the report member and the slots capture this, so a harness has to stay at
  // the address where it was built.
  explicit CandidateListHarness(FileCandidatesReport shown) : report(std::move(shown)) {
    state.report = &report;
    QObject::connect(&view, &CandidateListView::filterChosen, [this](CandidateFilter filter) {
      state.presentation.filter = filter;
      // A page kept from a longer list could lie past the end of the filtered one: page index 2 of
      // 121 rows means nothing once a single row is left.
      state.page = 0;
      view.display(english, state);
    });
    QObject::connect(&view, &CandidateListView::orderChosen, [this](CandidateOrder order) {
      state.presentation.order = order;
      state.page = 0;
      view.display(english, state);
    });
    QObject::connect(&view, &CandidateListView::pageChosen, [this](std::size_t page) {
      state.page = page;
      view.display(english, state);
    });
    view.display(english, state);
  }

  std::vector<std::string> shownPaths() const {
    // The old block of a redraw goes on the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<std::string> paths;
    // findChildren walks the children in the order they were added, so the paths come out in the
    // order in which the rows were built.
    for (CandidateRow* row : view.findChildren<CandidateRow*>()) {
      paths.push_back(row->path().toStdString());
    }
    return paths;
  }
  QString pageText() const {
    return view.findChild<QLabel*>(QStringLiteral("candidatePage"))->text();
  }
  QPushButton* button(const char* name) const {
    return view.findChild<QPushButton*>(QString::fromUtf8(name));
  }
  void choose(const char* picker, int index) {
    auto* combo = view.findChild<QComboBox*>(QString::fromUtf8(picker));
    combo->setCurrentIndex(index);
    // Qt emits activated for a person's own pick and not for setCurrentIndex, so the signal is
    // sent by hand.
    emit combo->activated(index);
  }
};

// The second value falls (900, 500, 10) while the third rises (10, 400, 900), so oldest first is
// the exact reverse of the opening order. The middle row carries both reasons.
FileCandidatesReport fixtureReport() {
  FileCandidatesReport report;
  report.status = DiagnosticStatus::ok;
  report.matchingCount = 3;
  report.candidates = {
      {"big.iso", 900, 10, {"large"}},
      {"<b>x</b>", 500, 400, {"large", "oldModification"}},
      {"old.txt", 10, 900, {"oldModification"}},
  };
  return report;
}

TEST(CandidateListViewTest, FilterAndOrderChangeTheListAndNamesStayLiteral) {
  CandidateListHarness harness(fixtureReport());
  EXPECT_EQ(harness.shownPaths(), (std::vector<std::string>{"big.iso", "<b>x</b>", "old.txt"}));

  harness.choose("candidateFilter", 1);  // large
  EXPECT_EQ(harness.shownPaths(), (std::vector<std::string>{"big.iso", "<b>x</b>"}));

  // The filter from the step before has to hold: of the two large rows, the one with 400 now comes
  // before the one with 10.
  harness.choose("candidateOrder", 1);  // oldest first
  EXPECT_EQ(harness.shownPaths(), (std::vector<std::string>{"<b>x</b>", "big.iso"}));

  // Now the order has to survive a change of filter, which gives 900, 400, 10.
  harness.choose("candidateFilter", 0);
  EXPECT_EQ(harness.shownPaths(), (std::vector<std::string>{"old.txt", "<b>x</b>", "big.iso"}));
  EXPECT_EQ(harness.pageText(), QStringLiteral("Page 1 / 1"));
  EXPECT_FALSE(harness.button("candidatePrevious")->isEnabled());
  EXPECT_FALSE(harness.button("candidateNext")->isEnabled());
}

TEST(CandidateListViewTest, PagesOfFiftyAndAFilterReturnsToTheFirstPage) {
  FileCandidatesReport report;
  report.status = DiagnosticStatus::ok;
  for (int index = 0; index < 120; ++index) {
    report.candidates.push_back(
        {"file" + std::to_string(1000 + index), 1000 - index, index, {"large"}});
  }
  // The 121st row: its value of 1 puts it last in the opening order, and it is the one row without
  // the large reason.
  report.candidates.push_back({"only-old", 1, 999, {"oldModification"}});
  CandidateListHarness harness(report);
  EXPECT_EQ(harness.shownPaths().size(), 50u);
  EXPECT_EQ(harness.pageText(), QStringLiteral("Page 1 / 3"));

  QTest::mouseClick(harness.button("candidateNext"), Qt::LeftButton);
  QTest::mouseClick(harness.button("candidateNext"), Qt::LeftButton);
  EXPECT_EQ(harness.pageText(), QStringLiteral("Page 3 / 3"));
  const auto lastPage = harness.shownPaths();
  ASSERT_EQ(lastPage.size(), 21u);
  // Page index 2 starts at row 100, hence 1000 + 100. The 21 rows are file1100 to file1119 and
  // then only-old.
  EXPECT_EQ(lastPage.front(), "file1100");
  EXPECT_FALSE(harness.button("candidateNext")->isEnabled());

  harness.choose("candidateFilter", 2);  // only the old file
  EXPECT_EQ(harness.state.page, 0u);
  EXPECT_EQ(harness.shownPaths(), (std::vector<std::string>{"only-old"}));
}

TEST(CandidateListViewTest, EmptyListsExplainWhy) {
  struct Case {
    const char* name;
    DiagnosticStatus status;
    std::vector<FileCandidate> candidates;
    CandidateFilter filter;
    QString expected;
  };
  const std::vector<Case> cases{
      {"no match",
       DiagnosticStatus::ok,
       {{"a", 1, 1, {"large"}}},
       CandidateFilter::oldModification,
       QString::fromStdString(english.text("candidates.noMatches"))},
      {"empty ok",
       DiagnosticStatus::ok,
       {},
       CandidateFilter::all,
       QString::fromStdString(english.text("files.empty"))},
      {"empty partial",
       DiagnosticStatus::warning,
       {},
       CandidateFilter::all,
       QString::fromStdString(english.text("files.partialEmpty"))},
  };
  for (const auto& testCase : cases) {
    // A new view for each case, so that a label left by an earlier case cannot satisfy the check.
    CandidateListView view;
    FileCandidatesReport report;
    report.status = testCase.status;
    report.candidates = testCase.candidates;
    CandidateListState state;
    state.report = &report;
    state.presentation.filter = testCase.filter;
    view.display(english, state);
    QStringList texts;
    for (QLabel* label : view.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(testCase.expected)) << testCase.name;
    // An empty list still counts as one page, not as 1 / 0.
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("candidatePage"))->text(),
              QStringLiteral("Page 1 / 1"))
        << testCase.name;
  }
}

// The report is truncated in both rounds, so the exploration flag alone decides. The label must be
// absent and not just hidden, since findChild returns hidden widgets too.
TEST(CandidateListViewTest, TraversalLimitNoteOnlyForAQuickReading) {
  for (bool exploration : {false, true}) {
    CandidateListView view;
    FileCandidatesReport report;
    report.truncated = true;
    CandidateListState state;
    state.report = &report;
    state.exploration = exploration;
    view.display(english, state);
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("filesLimit")) != nullptr, !exploration);
  }
}

}  // namespace
}  // namespace quarvel
