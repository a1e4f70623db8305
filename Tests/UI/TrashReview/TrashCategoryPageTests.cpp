/*
 * Fills a freedesktop Trash inside a temporary home by running trash-put, then opens Trash pages
 * made by DashboardFeatures and checks what they show before and after an analysis. The fixture
 * points HOME and XDG_DATA_HOME at that home before a test body runs, so the command and the page
 * work on the same folder. Pages from one DashboardFeatures object share its inventory model, so
 * that object is declared first in a test and outlives them. Files must be trashed before analyze
 * is clicked for the report to list them.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <filesystem>
#include <memory>
#include <string>

#include "Support/HangDeadline.h"
#include "Support/ScopedVariable.h"
#include "Support/TemporaryFolder.h"
#include "UI/CacheCleanup/StorageAreaView.h"
#include "UI/StorageAreas/StorageAreaRowCard.h"
#include "UI/TrashReview/TrashRecoveryView.h"
#include "UI/Window/DashboardFeatures.h"

namespace quarvel {
namespace {

using testing::ScopedVariable;
using testing::TemporaryFolder;

// A home of the test's own whose freedesktop Trash is filled by trash-put,
// as a file manager would.
class TrashCategoryPageTest : public ::testing::Test {
 protected:
  // Fields are initialized in the order of their declaration, not of this list: home has to exist
  // before data takes its path, and data before dataVariable exports it.
  TrashCategoryPageTest()
      : data(home.path().string() + "/.local/share"),
        homeVariable("HOME", home.path().string()),
        dataVariable("XDG_DATA_HOME", data) {
    home.folder(".local/share", 0700);
  }
  // Runs before the fields are destroyed, so no task left in the global pool is still working in
  // the home when it goes away.
  ~TrashCategoryPageTest() override { QThreadPool::globalInstance()->waitForDone(); }

  // A failed ASSERT here returns from this helper only; the calling test is marked as failed but
  // goes on.
  void trashPut(const std::string& relative) {
    const testing::UnguardedScope setUp("the test's own move with trash-put");
    const std::string path = home.file(relative, "contents").string();
    QProcess put;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(data));
    put.setProcessEnvironment(environment);
    put.start(QStringLiteral("trash-put"), {QString::fromStdString(path)});
    // False both when the command could not start and when it ran past 20 seconds, so the exit
    // code below is read only after a real end.
    ASSERT_TRUE(put.waitForFinished(20000));
    ASSERT_EQ(put.exitCode(), 0) << put.readAllStandardError().toStdString();
    ASSERT_FALSE(testing::pathExists(path));
  }

  TemporaryFolder home;
  std::string data;
  ScopedVariable homeVariable;
  ScopedVariable dataVariable;
};

StorageAreaModel::Services withoutSandbox() {
  StorageAreaModel::Services services;
  services.sandboxOptions = [] { return std::nullopt; };
  return services;
}

// Gives null when the widget is of another type. With no parent passed in, the returned pointer is
// the page's owner.
std::unique_ptr<StorageAreaView> trashPage(DashboardFeatures& features, bool english) {
  return std::unique_ptr<StorageAreaView>(
      qobject_cast<StorageAreaView*>(features.makeTrashPage(english, nullptr)));
}

TEST_F(TrashCategoryPageTest, ShowsTheRecoveryGuideAboveTheInventoryAndReadsNothingOnOpening) {
  trashPut("kept.txt");
  DashboardFeatures features(withoutSandbox());
  auto page = trashPage(features, true);
  ASSERT_NE(page, nullptr);
  page->resize(1000, 900);
  page->show();

  StorageAreaScreen* inventory = page->inventory();
  ASSERT_NE(inventory, nullptr);
  EXPECT_EQ(page->model()->kind(), StorageAreaKind::trash);
  EXPECT_EQ(page->model(), &features.trashInventory());
  auto* guide = qobject_cast<TrashRecoveryView*>(inventory->guide());
  ASSERT_NE(guide, nullptr);
  EXPECT_TRUE(guide->isVisible());
  // The guide sits above the inventory's read buttons.
  auto* analyze = page->findChild<QPushButton*>(QStringLiteral("analyze"));
  ASSERT_NE(analyze, nullptr);
  // The two widgets may have different parents, so both positions are converted to page
  // coordinates before they are compared; the smaller y is higher up.
  EXPECT_LT(guide->mapTo(page.get(), QPoint(0, 0)).y(), analyze->mapTo(page.get(), QPoint()).y());
  // One title on the page: the guide's.
  EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("heading"))->isVisible());
  EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("emptyState"))->isVisible());
  // Lets the event loop run for 20 ms, so a read queued by opening the page would show up in the
  // next two checks.
  QTest::qWait(20);
  EXPECT_FALSE(page->model()->busy());
  EXPECT_FALSE(page->model()->report().has_value());

  // A block added below follows the footer, with no gap on a tall page.
  auto* below = new QLabel(QStringLiteral("below"));
  inventory->addBelow(below);
  page->resize(1000, 1600);
  // Delivers the pending layout requests; without this the positions measured below could date
  // from before the resize.
  QCoreApplication::sendPostedEvents();
  auto* empty = page->findChild<QWidget*>(QStringLiteral("emptyState"));
  const int emptyBottom = empty->mapTo(page.get(), QPoint(0, empty->height())).y();
  // The page grew by 700 pixels, from 900 to 1600. Had that space opened up between the two
  // widgets, the distance would exceed 250.
  EXPECT_LT(below->mapTo(page.get(), QPoint(0, 0)).y() - emptyBottom, 250);

  // The window keeps one Trash model: a second page shares it.
  auto again = trashPage(features, false);
  EXPECT_EQ(again->model(), page->model());
}

TEST_F(TrashCategoryPageTest, AnalyzeListsWhatTrashPutPutInTheRealTrash) {
  trashPut("Documents/informe.pdf");
  trashPut("notas.txt");
  DashboardFeatures features(withoutSandbox());
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    auto page = trashPage(features, english);
    page->resize(1000, 900);
    page->show();
    page->findChild<QPushButton*>(QStringLiteral("analyze"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->model()->report().has_value(); },
                                quarvel::testing::hangMilliseconds));

    const auto cards = page->findChildren<StorageAreaRowCard*>();
    QStringList ids;
    for (const auto* card : cards) ids << QString::fromStdString(card->rowID());
    const std::string files = data + "/Trash/files/";
    // The Trash keeps a file under its base name: Documents/informe.pdf is expected as
    // Trash/files/informe.pdf, without the Documents folder.
    EXPECT_TRUE(ids.contains(QString::fromStdString(files + "informe.pdf")))
        << ids.join(' ').toStdString();
    EXPECT_TRUE(ids.contains(QString::fromStdString(files + "notas.txt")));
    EXPECT_EQ(cards.size(), 2);

    // Every row is protected: the detail says so and offers no action.
    cards.front()->click();
    auto* detail = page->findChild<QWidget*>(QStringLiteral("detail"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return detail->isVisible(); }, quarvel::testing::hangMilliseconds));
    QStringList texts;
    for (const auto* label : detail->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(english ? QStringLiteral("Removal protected")
                                       : QStringLiteral("Retirada protegida")));
    EXPECT_TRUE(detail->findChildren<QPushButton*>().isEmpty());
  }
}

}  // namespace
}  // namespace quarvel
