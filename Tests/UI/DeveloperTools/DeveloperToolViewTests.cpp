/*
 * Checks what the Python and Java category pages show for each state of their models, in English
 * and Spanish. The fixture builds a model on recording readers, a clean-up run on that model's
 * clean-up part and a view on both, then shows the view. Tests press the inspect button, settle
 * the model, let the event loop run and read the labels back through small helpers. The last test
 * goes through the window's own features object instead, with a temporary home holding a Maven
 * marker.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanupPolicy.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "Support/TemporaryFolder.h"
#include "UI/CacheCleanup/CacheCleanupRun.h"
#include "UI/CacheCleanup/CleanupFindingsView.h"
#include "UI/CacheCleanup/SimpleCacheCleanupView.h"
#include "UI/DeveloperTools/DeveloperToolFakes.h"
#include "UI/DeveloperTools/InstallationListBlock.h"
#include "UI/DeveloperTools/JavaCategoryView.h"
#include "UI/DeveloperTools/PythonCategoryView.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Window/DashboardFeatures.h"

namespace quarvel {
namespace {

using testing::ReaderLog;
using testing::recordingReaders;
using testing::settle;

// Returns a label's own text, or the texts of all labels inside another widget joined by spaces.
// Empty labels are skipped so they add no stray spaces. The widget must not be null.
QString textOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  QStringList parts;
  for (const QLabel* label : widget->findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) parts << label->text();
  }
  return parts.join(QLatin1Char(' '));
}

struct RowText {
  QString title;
  QString path;
  bool operator==(const RowText&) const = default;
};

// A block that was never read has no rows widget and gives an empty list, the same as a read that
// found nothing. Tests that must tell the two apart check rows() as well.
std::vector<RowText> rowsOf(const InstallationListBlock& block) {
  std::vector<RowText> rows;
  if (block.rows() == nullptr) return rows;
  for (QWidget* row : block.rows()->findChildren<QWidget*>("installation")) {
    rows.push_back(
        {textOf(row->findChild<QWidget*>("title")), row->findChild<QLabel*>("path")->text()});
  }
  return rows;
}

// One category page on its own model, run and readers, shown.
class DeveloperToolPage : public ::testing::Test {
 protected:
  // The page goes first because it refers to the run and the model. Draining the pool then lets
  // workers finish before the models are destroyed, which also means that a test must release its
  // holds before it ends.
  ~DeveloperToolPage() override {
    page.reset();
    QThreadPool::globalInstance()->waitForDone();
  }

  // Set the sandbox before calling this: the readers and services take a copy of it, so a later
  // change would not reach them. The same goes for makeJava.
  void makePython(bool english, std::optional<PythonInventoryReport> initial = std::nullopt) {
    python = std::make_unique<PythonCategoryModel>(
        std::move(initial), std::nullopt, false,
        std::make_unique<StorageAreaModel>(
            StorageAreaKind::python, StorageAreaModel::standardTimeout, nullptr, std::nullopt,
            std::nullopt, testing::quietCleanupServices(cleanupHold, sandbox)),
        recordingReaders(log, "/home/someone", sandbox));
    run = std::make_unique<CacheCleanupRun>(python->cleanup());
    auto* view = new PythonCategoryView(english, *python, *run);
    show(view, view->installations(), view->cleanup());
  }

  void makeJava(bool english) {
    java = std::make_unique<JavaCategoryModel>(std::make_shared<InMemoryPreferenceStore>(),
                                               recordingReaders(log, "/home/someone", sandbox),
                                               testing::quietCleanupServices(cleanupHold, sandbox));
    // The run works on the model's own clean-up part, so the clean-up screen and the inspect block
    // act on one shared state.
    run = std::make_unique<CacheCleanupRun>(java->cleanup());
    auto* view = new JavaCategoryView(english, *java, *run);
    show(view, view->installations(), view->cleanup());
  }

  // Takes ownership of the view. The block and the clean-up screen are only borrowed from it, so
  // both pointers are invalid once the page is reset.
  void show(QWidget* view, InstallationListBlock* shownBlock, SimpleCacheCleanupView* screen) {
    page.reset(view);
    block = shownBlock;
    cleanup = screen;
    cleanup->details()->setOpen(true);
    page->resize(900, 1200);
    page->show();
  }

  // Asks whether the widget would be visible when the page is, so the result does not hang on the
  // page's own window. Null counts as not shown.
  bool shown(const QWidget* widget) const {
    return widget != nullptr && widget->isVisibleTo(page.get());
  }

  std::shared_ptr<ReaderLog> log = std::make_shared<ReaderLog>();
  // Separate from the log's hold, so the clean-up read and the category read can be held
  // independently.
  std::shared_ptr<std::atomic<bool>> cleanupHold = std::make_shared<std::atomic<bool>>(false);
  std::optional<StorageAreaOptions> sandbox;
  // Declaration order matters from here on: the page uses the run and the run uses a model, and
  // members are destroyed in reverse.
  std::unique_ptr<PythonCategoryModel> python;
  std::unique_ptr<JavaCategoryModel> java;
  std::unique_ptr<CacheCleanupRun> run;
  std::unique_ptr<QWidget> page;
  InstallationListBlock* block = nullptr;
  SimpleCacheCleanupView* cleanup = nullptr;
};

TEST_F(DeveloperToolPage, EveryTextOfTheBlockFollowsTheLanguage) {
  struct Case {
    bool java;
    bool english;
    const char* kept;
    const char* inspect;
    const char* partial;
    const char* checking;
  };
  const Case cases[] = {
      {false, true, "Code, installations and environments are kept.",
       "Inspect installations and environments",
       "Partial inventory; missing locations do not mean zero.", "Checking\u2026"},
      {false, false, "C\u00F3digo, instalaciones y entornos se conservan.",
       "Consultar instalaciones y entornos",
       "Inventario parcial; las ubicaciones ausentes no equivalen a cero.", "Consultando\u2026"},
      {true, true, "JDKs, dependencies and projects are kept.", "Inspect Java installations",
       "Partial inventory; other installations may exist.", "Checking\u2026"},
      {true, false, "JDK, dependencias y proyectos se conservan.", "Consultar instalaciones Java",
       "Inventario parcial; no prueba ausencia de otras instalaciones.", "Consultando\u2026"},
  };
  log->answer.items = {{"/usr/lib/jvm/java-17-openjdk-amd64", false}};
  // Forces the partial note in each case, so its wording can be checked too.
  log->answer.limited = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.java ? "java " : "python ") + (c.english ? "en" : "es"));
    c.java ? makeJava(c.english) : makePython(c.english);
    EXPECT_EQ(block->findChild<QLabel*>("keptNote")->text(), QString::fromUtf8(c.kept));
    EXPECT_EQ(block->inspectButton()->text(), QString::fromUtf8(c.inspect));
    // Never read: the note and an enabled button only.
    EXPECT_TRUE(block->inspectButton()->isEnabled());
    // Null progress and null rows are how the block says that nothing was read yet.
    EXPECT_EQ(block->progress(), nullptr);
    EXPECT_EQ(block->rows(), nullptr);

    log->hold = true;
    QTest::mouseClick(block->inspectButton(), Qt::LeftButton);
    // Widgets added to a shown page appear with the next event loop pass.
    QCoreApplication::processEvents();
    ASSERT_NE(block->progress(), nullptr);
    EXPECT_TRUE(shown(block->progress()));
    EXPECT_EQ(textOf(block->progress()), QString::fromUtf8(c.checking));
    EXPECT_FALSE(block->inspectButton()->isEnabled());
    log->hold = false;
    ASSERT_TRUE(c.java ? settle(*java) : settle(*python));
    // The model is idle by now, but the block's changed widgets need one more pass of the event
    // loop.
    QCoreApplication::processEvents();

    EXPECT_EQ(block->progress(), nullptr);
    EXPECT_TRUE(block->inspectButton()->isEnabled());
    // Paths and folder names stay as they are in both languages.
    EXPECT_EQ(
        rowsOf(*block),
        (std::vector<RowText>{{"java-17-openjdk-amd64", "/usr/lib/jvm/java-17-openjdk-amd64"}}));
    ASSERT_NE(block->partialNote(), nullptr);
    EXPECT_TRUE(shown(block->partialNote()));
    EXPECT_EQ(block->partialNote()->text(), QString::fromUtf8(c.partial));
    // The next case replaces the model this page was built on, so the page must be gone before
    // that.
    page.reset();
  }
}

TEST_F(DeveloperToolPage, OnlyOmissionsOrAnEarlyStopShowThePartialNote) {
  struct Case {
    int missing;
    int omissions;
    bool limited;
    bool note;
  };
  // Missing locations alone never bring up the note, even three of them; one omission or an early
  // stop is enough.
  const Case cases[] = {
      {0, 0, false, false}, {3, 0, false, false}, {0, 1, false, true},
      {0, 0, true, true},   {2, 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.missing << " missing, " << c.omissions
                                      << " omissions, limited " << c.limited);
    PythonInventoryReport report;
    // A version folder under two roots: the same title on two rows.
    report.items = {{"/home/someone/.pyenv/versions/3.12", false},
                    {"/home/linuxbrew/.linuxbrew/Cellar/python@3.12/3.12", false}};
    report.missing = c.missing;
    report.omissions = c.omissions;
    report.limited = c.limited;
    // The report is handed in as the model's initial state, so the rows appear without any read.
    makePython(true, report);
    EXPECT_EQ(rowsOf(*block), (std::vector<RowText>{
                                  {"3.12", "/home/someone/.pyenv/versions/3.12"},
                                  {"3.12", "/home/linuxbrew/.linuxbrew/Cellar/python@3.12/3.12"}}));
    for (QLabel* path : block->findChildren<QLabel*>("path")) {
      // The user must be able to select and copy the path. Plain text keeps characters that look
      // like markup from being interpreted.
      EXPECT_TRUE(path->textInteractionFlags() & Qt::TextSelectableByMouse);
      EXPECT_EQ(path->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(block->partialNote() != nullptr, c.note);
    page.reset();
  }
}

TEST_F(DeveloperToolPage, AReadThatFindsNothingShowsNoRowsAndNoMessage) {
  makeJava(true);
  block->inspectButton()->click();
  ASSERT_TRUE(settle(*java));
  // The log's answer was left empty. The rows widget exists after the read but holds no label,
  // unlike a block that was never read, where it is null.
  ASSERT_NE(block->rows(), nullptr);
  EXPECT_TRUE(rowsOf(*block).empty());
  EXPECT_EQ(block->partialNote(), nullptr);
  EXPECT_TRUE(block->rows()->findChildren<QLabel*>().isEmpty());
}

TEST_F(DeveloperToolPage, TwoQuickPressesOfInspectStartOneRead) {
  makePython(true);
  log->hold = true;
  block->inspectButton()->click();
  // No event loop pass lies between the two presses, so the second one must be refused at once and
  // not after a later repaint.
  block->inspectButton()->click();
  log->hold = false;
  ASSERT_TRUE(settle(*python));
  EXPECT_EQ(log->inventoryCount(), 1);
}

TEST_F(DeveloperToolPage, InspectWaitsForTheCleanupScreensReadAndFollowsItsSource) {
  sandbox = StorageAreaOptions("/sandbox/Home", "/sandbox/Temporary");
  makeJava(false);
  cleanupHold->store(true);
  cleanup->analyzeButton()->click();
  ASSERT_TRUE(java->cleanup().busy());
  // Only the clean-up model is busy, not the category model, and still the inspect button has to
  // be disabled.
  EXPECT_FALSE(java->busy());
  EXPECT_FALSE(block->inspectButton()->isEnabled());
  // Clicking a disabled button does nothing in Qt, which is why no inventory was asked for after
  // the clean-up read ends.
  block->inspectButton()->click();
  cleanupHold->store(false);
  ASSERT_TRUE(settle(java->cleanup()));
  EXPECT_TRUE(block->inspectButton()->isEnabled());
  EXPECT_EQ(log->inventoryCount(), 0);

  // The source the clean-up screen chose is the one inspected.
  java->cleanup().selectSource(true);
  // No source is named on this page; the inspection takes it from the clean-up model, so the root
  // lies in the sandbox.
  block->inspectButton()->click();
  ASSERT_TRUE(settle(*java));
  EXPECT_TRUE(java->isDemo());
  ASSERT_EQ(log->inventoryCount(), 1);
  EXPECT_EQ(log->inventories[0].front().root, "/sandbox/Home/JavaInstallations");
}

// The window's Java page over a temporary home holding one Maven
// failed-download marker: the clean-up screen's read, review and marker
// preparation are the real ones.
TEST(DeveloperToolWindowPages, TheJavaPageShowsTheMavenMarkersOfTheWindowsRead) {
  testing::TemporaryFolder folder;
  folder.folder("home", 0700);
  folder.folder("proc", 0755);
  const std::string home = (folder.path() / "home").string();
  for (const char* path :
       {".m2", ".m2/repository", ".m2/repository/org", ".m2/repository/org/example",
        ".m2/repository/org/example/lib", ".m2/repository/org/example/lib/1.0"}) {
    folder.folder("home/" + std::string(path), 0700);
  }
  // Maven leaves such a file when a download fails. It is the only file in this home, hence the
  // single prepared entry and the count of 1 below.
  const std::string marker =
      folder
          .file("home/.m2/repository/org/example/lib/1.0/lib-1.0.jar.lastUpdated",
                "#NOTE: failed download\n", 0600)
          .string();

  StorageAreaModel::Services services;
  services.userOptions = [home] { return StorageAreaOptions(home, ""); };
  services.sandboxOptions = [] { return std::nullopt; };
  // The policy is built for the temporary home and the current user, so the clean-up rules apply
  // to the fixture and not to the real home.
  services.cleanupPolicy = [home](bool) -> std::optional<CacheCleanupPolicy> {
    return CacheCleanupPolicy::forLocations(PlatformLocations::current(home, {}, ::geteuid()));
  };
  // No process of this machine holds the fixture.
  services.activity =
      [](CacheProvider, const std::vector<std::string>&) -> std::expected<void, CacheCleanupError> {
    // An empty expected<void> is the success value, so the activity check lets the preparation go
    // on.
    return {};
  };
  DashboardFeatures features(services);
  auto defaults = std::make_shared<InMemoryPreferenceStore>();
  DeveloperToolReaders readers;
  readers.userOptions = [home] { return StorageAreaOptions(home, ""); };
  readers.demoOptions = [] { return std::nullopt; };
  features.setDeveloperToolReaders(readers, defaults);

  // The category pages show the window's models; their clean-up models are
  // the window's python and java storage-area models.
  std::unique_ptr<QWidget> pythonPage(
      features.makeCategoryPage(CleaningCategory::python, true, nullptr));
  auto* pythonView = qobject_cast<PythonCategoryView*>(pythonPage.get());
  ASSERT_NE(pythonView, nullptr);
  EXPECT_EQ(pythonView->model(), &features.pythonModel());
  // Compares addresses: page, run and category model must share one clean-up model, or a read
  // started through one would not show in the others.
  EXPECT_EQ(features.cleanupRun(CleaningCategory::python).model(),
            &features.pythonModel().cleanup());
  EXPECT_EQ(features.cleanupRun(CleaningCategory::java).model(), &features.javaModel().cleanup());

  // Opening the category reads the clean-up model, never the category model.
  features.rescanJavaCaches();
  StorageAreaModel& cleanupModel = features.javaModel().cleanup();
  EXPECT_TRUE(cleanupModel.busy());
  EXPECT_FALSE(features.javaModel().busy());
  ASSERT_TRUE(settle(cleanupModel));
  // The marker has already been prepared when the read settles, before a page exists.
  ASSERT_EQ(cleanupModel.preparedMaven().size(), 1u);
  // The installations stay unread, since opening the category must not start that inventory.
  EXPECT_FALSE(features.javaModel().jdks());

  // Both pages are built from the result already in the model, with no further read in between.
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english);
    std::unique_ptr<QWidget> page(
        features.makeCategoryPage(CleaningCategory::java, english, nullptr));
    auto* view = qobject_cast<JavaCategoryView*>(page.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model(), &features.javaModel());
    page->resize(900, 1400);
    page->show();
    QCoreApplication::processEvents();
    ASSERT_NE(view->cleanup()->findings(), nullptr);
    // The line is found by an identifier that is the same in both languages; only its text is
    // translated.
    QCheckBox* line = view->cleanup()->findings()->checkbox("maven-markers");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), english ? QStringLiteral("Incomplete Java downloads (1)")
                                    : QStringLiteral("Descargas Java incompletas (1)"));
    QStringList paths;
    for (QLabel* path : view->cleanup()->findChildren<QLabel*>("markerPath")) {
      paths << path->text();
    }
    // Comparing the whole list also proves that there is exactly one marker label, showing the
    // full path.
    EXPECT_EQ(paths, QStringList{QString::fromStdString(marker)});
    EXPECT_NE(view->cleanup()->findChild<DisclosureGroup*>("javaFiles"), nullptr);
  }
  // Neither the clean-up read nor showing the pages counts as choosing a source, so nothing may be
  // stored.
  EXPECT_EQ(defaults->get(std::string(StorageAreaModel::javaSourceKey)), std::nullopt);
}

}  // namespace
}  // namespace quarvel
