#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <filesystem>

#include "Support/TemporaryFolder.h"
#include "UI/Diagnostics/DiagnosticsPageFixture.h"
#include "UI/Shell/WheelGuard.h"

// The door a platform plugin uses to hand Qt a wheel turn. Qt exports it but
// installs its header only with its private development files; this one
// declaration lets a test turn the wheel as a mouse does, so the event is
// spontaneous and passes QApplication's own focus step before any filter.
class QWindowSystemInterface {
 public:
  static bool handleWheelEvent(QWindow* window, const QPointF& local, const QPointF& global,
                               QPoint pixelDelta, QPoint angleDelta, Qt::KeyboardModifiers mods,
                               Qt::ScrollPhase phase, Qt::MouseEventSource source);
};

namespace quarvel {
namespace {

// A tall page in a short scroll area, with a sort choice and a number at
// its top, neither focused.
struct ScrollingPage {
  QScrollArea area;
  QComboBox* combo;
  QSpinBox* spin;

  ScrollingPage() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    combo = new QComboBox;
    combo->addItems({"Size", "Name", "Date"});
    spin = new QSpinBox;
    spin->setRange(0, 100);
    spin->setValue(50);
    column->addWidget(combo);
    column->addWidget(spin);
    column->addSpacing(3000);
    area.setWidget(content);
    area.resize(300, 200);
    area.show();
  }

  static void wheel(QWidget& target) {
    const QPointF local(5, 5);
    QWheelEvent event(local, target.mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&target, &event);
  }
};

TEST(WheelGuardTest, TheWheelOverAnUnfocusedChoiceScrollsThePage) {
  WheelGuard guard;
  qApp->installEventFilter(&guard);
  ScrollingPage page;
  ASSERT_FALSE(page.combo->hasFocus());

  ScrollingPage::wheel(*page.combo);
  EXPECT_EQ(page.combo->currentIndex(), 0);
  const int scrolled = page.area.verticalScrollBar()->value();
  EXPECT_GT(scrolled, 0);

  ScrollingPage::wheel(*page.spin);
  EXPECT_EQ(page.spin->value(), 50);
  EXPECT_GT(page.area.verticalScrollBar()->value(), scrolled);
}

// One notch of a real wheel at `local` of the window `widget` lies in.
void turnWheelOver(QWidget& widget, QPoint local) {
  QWidget* top = widget.window();
  const QPoint inWindow = widget.mapTo(top, local);
  QWindowSystemInterface::handleWheelEvent(
      top->windowHandle(), inWindow, top->mapToGlobal(inWindow), QPoint(), QPoint(0, -120),
      Qt::NoModifier, Qt::NoScrollPhase, Qt::MouseEventNotSynthesized);
  QCoreApplication::processEvents();
}

// The files page's sort choice, unfocused, passes under the pointer while
// the user scrolls the page: the wheel goes on scrolling the page and the
// order stays. Qt gives a choice that takes the focus on the wheel that
// focus before any filter sees the turn, so the app's choices take it only
// by click and Tab.
TEST(WheelGuardTest, AWheelTurnOverTheFilesSortChoiceScrollsThePageAndKeepsTheOrder) {
  WheelGuard guard;
  qApp->installEventFilter(&guard);
  testing::TemporaryFolder home;
  const std::filesystem::path folder = home.folder("Projects", 0700);
  // An exploration that finds 30 large files: a page of rows below the choice.
  const auto explore =
      [](const std::string&, const LargeFolderOptions&, std::shared_ptr<DiagnosticCancellation>,
         std::shared_ptr<FolderScanControl>, LargeFolderScanner::ProgressCallback,
         const LocationContext&) -> std::expected<LargeFolderScanResult, ReaderError> {
    FolderScanProgress progress(30, 30, 1.0);
    progress.traversalFinished = true;
    FileCandidatesReport report;
    report.schemaVersion = 2;
    report.status = DiagnosticStatus::ok;
    report.visitedEntries = 30;
    report.matchingCount = 30;
    for (int index = 0; index < 30; ++index) {
      report.candidates.push_back({"video" + std::to_string(index) + ".mkv",
                                   (std::int64_t{200} + index) << 20,
                                   10,
                                   {"large"}});
    }
    return LargeFolderScanResult{report, progress};
  };
  testing::PageWindow window(home.path().string(), MacExecutionEnvironment::nativeIntel,
                             AppLanguage::spanish, {}, explore);
  window.view->resize(1100, 420);
  window.view->show();
  window.view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.view.get()));
  window.model->select(DiagnosticSection::files);
  window.model->chooseFolder(QString::fromStdString(folder.string()));
  window.button("run")->click();
  ASSERT_TRUE(testing::PageWindow::waitFor(
      [&] { return !window.model->isBusy() && window.find<QComboBox>("candidateOrder"); }));

  auto* order = window.find<QComboBox>("candidateOrder");
  auto* scroll = window.find<QScrollArea>("diagnosticsScroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(order->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(order->currentText(), QString::fromUtf8("Mayor tamaño primero"));
  // The page scrolled until the choice stands under the pointer, with the
  // focus elsewhere.
  QScrollBar* bar = scroll->verticalScrollBar();
  const QPoint pointer = order->rect().center();
  const auto underThePointer = [&] {
    return scroll->viewport()->rect().contains(order->mapTo(scroll->viewport(), pointer));
  };
  // The page lays out its rows on the next turns of the event loop.
  ASSERT_TRUE(testing::PageWindow::waitFor([&] { return bar->maximum() > 1000; }));
  ASSERT_TRUE(testing::PageWindow::waitFor([&] {
    bar->setValue(order->mapTo(scroll->widget(), QPoint()).y() - 100);
    return bar->value() > 0 && underThePointer();
  })) << "the page must scroll to reach it";
  ASSERT_LT(bar->value(), bar->maximum());
  window.button("run")->setFocus();
  ASSERT_FALSE(order->hasFocus());
  const int before = bar->value();

  turnWheelOver(*order, pointer);

  EXPECT_EQ(order->currentText(), QString::fromUtf8("Mayor tamaño primero"));
  EXPECT_EQ(window.model->candidateOrder(), CandidateOrder::size);
  EXPECT_FALSE(order->hasFocus());
  EXPECT_GT(bar->value(), before) << "the page goes on scrolling";
}

// Every choice and number of the app takes the focus by click and Tab, never
// by the wheel; one that asked for no focus keeps it so.
TEST(WheelGuardTest, ChoicesAndNumbersTakeTheFocusOnlyByClickAndTab) {
  WheelGuard guard;
  qApp->installEventFilter(&guard);
  ScrollingPage page;
  auto* quiet = new QComboBox(page.area.widget());
  quiet->setFocusPolicy(Qt::NoFocus);
  quiet->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(page.combo->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(page.spin->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(quiet->focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace quarvel
