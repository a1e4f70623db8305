/*
 * Drives the storage area page through its own widgets while real inventory scans run on small
 * folders made for each test. GatedInventory stands between the model and the scan, so a test can
 * hold a read on its worker thread, look at the page halfway, and then let it go. Results reach
 * the page only once the event loop has run, so tests call waitForIdle() before they look at rows
 * or totals. A gate has to be set before the click that starts the read, or a fast scan could
 * finish first. The fixture's destructor opens both gates and drains the thread pool before the
 * data used by the worker goes away.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "QuarvelStorageAreas/StorageAreaInventory.h"
#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "UI/CacheCleanup/SimpleCacheCleanupView.h"
#include "UI/CacheCleanup/StorageAreaView.h"
#include "UI/Shell/CategoryPreparationView.h"
#include "UI/Shell/ModulePresentation.h"
#include "UI/Shell/PlannedCategoryRow.h"
#include "UI/StorageAreas/StorageAreaDetails.h"
#include "UI/StorageAreas/StorageAreaRowCard.h"
#include "UI/Window/DashboardFeatures.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;

// The real inventory, held at the start of a read while the test asks, and
// after a cancellation while the test asks, recording the options of every
// read.
class GatedInventory {
 public:
  // The returned function keeps a pointer to this object, which must therefore outlive the reads
  // started through it. Each call records its options first, then passes the gates, then scans, so
  // a growing reads() tells a test that the worker has arrived even while it is held.
  StorageAreaModel::Scanner scanner() {
    return [this](StorageAreaKind kind, const StorageAreaOptions& options,
                  const DiagnosticCancellation& token) {
      {
        // The lock covers only the recording. Holding it through the waits below would block
        // reads() on the test thread for as long as a gate is closed.
        std::lock_guard lock(mutex_);
        reads_.push_back(options);
      }
      while (hold && !token.isCancelled()) std::this_thread::sleep_for(1ms);
      while (holdAfterCancel) std::this_thread::sleep_for(1ms);
      // A cancelled token is still handed to the real scan, so a stopped read ends with the
      // inventory's own cancelled report and not one made up here.
      return StorageAreaInventory().scan(kind, options, token);
    };
  }

  // Returns a copy taken under the lock, because a worker may append while the test looks at the
  // list.
  std::vector<StorageAreaOptions> reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }

  // Atomic because the test thread writes these while a worker polls them. A cancellation releases
  // hold, but holdAfterCancel ignores the token and opens only when the flag is cleared.
  std::atomic<bool> hold{false};
  std::atomic<bool> holdAfterCancel{false};

 private:
  mutable std::mutex mutex_;
  std::vector<StorageAreaOptions> reads_;
};

// A user home (relative to the folder) whose Trash holds a 3,000-byte file,
// a folder of 1,500 bytes and a 10-byte file.
void fillTrash(const testing::TemporaryFolder& folder, const std::string& home) {
  const std::string files = home + "/.local/share/Trash/files/";
  folder.folder(files + "photos", 0700);
  folder.file(files + "report.pdf", std::string(3000, 'x'), 0600);
  folder.file(files + "photos/a.jpg", std::string(1000, 'x'), 0600);
  folder.file(files + "photos/b.jpg", std::string(500, 'x'), 0600);
  folder.file(files + "notes.txt", std::string(10, 'x'), 0600);
}

// Fixed formats keep sizes and times the same on any machine. They stay US English for the Spanish
// page too, whose wording is chosen by the page's own language argument.
StorageAreaFormats testFormats() {
  return {Localizer(AppLanguage::english, {"en-US"}, "US"), "UTC"};
}

QString labelText(const QWidget& root, const char* name) {
  auto* label = root.findChild<QLabel*>(QString::fromLatin1(name));
  // A missing label gives a marker text, so the comparison fails with a readable message instead
  // of crashing on a null pointer.
  return label != nullptr ? label->text() : QStringLiteral("<absent>");
}

bool shown(const QWidget& root, const char* name) {
  auto* widget = root.findChild<QWidget*>(QString::fromLatin1(name));
  // False both for a hidden widget and for one that does not exist, and also when a parent is
  // hidden. Tests that need to know a part was never built search for it and compare with null.
  return widget != nullptr && widget->isVisible();
}

QPushButton* button(const QWidget& root, const char* name) {
  return root.findChild<QPushButton*>(QString::fromLatin1(name));
}

// Cards come back in the order of the object tree, which the tests use as the order on screen.
QList<StorageAreaRowCard*> cards(const QWidget& root) {
  return root.findChildren<StorageAreaRowCard*>();
}

QStringList labelTexts(const QWidget& root, const char* name) {
  QStringList found;
  for (auto* label : root.findChildren<QLabel*>(QString::fromLatin1(name))) {
    found << label->text();
  }
  return found;
}

class StorageAreaViewTest : public ::testing::Test {
 protected:
  StorageAreaViewTest() {
    fillTrash(folder, "home");
    home = (folder.path() / "home").string();
  }
  // The gates must open before the wait, or a worker still held would keep the pool from ever
  // finishing. The wait must happen here, while the members that the scanner and option functions
  // refer to still exist.
  ~StorageAreaViewTest() override {
    inventory.hold = false;
    inventory.holdAfterCancel = false;
    QThreadPool::globalInstance()->waitForDone();
  }

  std::unique_ptr<StorageAreaModel> makeModel(StorageAreaKind kind = StorageAreaKind::trash) {
    StorageAreaModel::Services services;
    services.scanner = inventory.scanner();
    // Home and sandbox are looked up when the model asks for options, not when it is built. A test
    // can therefore point them elsewhere before a read starts.
    services.userOptions = [this] { return StorageAreaOptions(home, ""); };
    services.sandboxOptions = [this] { return sandbox; };
    return std::make_unique<StorageAreaModel>(kind, 10s, nullptr, std::nullopt, std::nullopt,
                                              std::move(services));
  }

  // A shown page inside a host that records what the page reports.
  std::unique_ptr<QWidget> makeHost() {
    auto host = std::make_unique<QWidget>();
    host->resize(1000, 760);
    // The busy callback appends to busyReports, so a test can check both the values a page
    // reported and how many times it did so.
    ModulePresentation::install(
        *host, {[](ModulePage) {}, [this](bool busy) { busyReports.push_back(busy); }});
    return host;
  }

  // Both conditions are needed: after a cancellation busy() turns false at once, while
  // waitingForSystem() stays true until the stopped read has returned. qWaitFor keeps the event
  // loop running meanwhile, so queued results can be delivered. Returns false on timeout, which
  // callers turn into a failure.
  static bool waitForIdle(const StorageAreaModel& model) {
    return QTest::qWaitFor([&] { return !model.busy() && !model.waitingForSystem(); },
                           quarvel::testing::hangMilliseconds);
  }

  testing::TemporaryFolder folder;
  std::string home;
  GatedInventory inventory;
  std::optional<StorageAreaOptions> sandbox;
  std::vector<bool> busyReports;
};

TEST_F(StorageAreaViewTest, OpensOnTheEmptyStateAndReadsNothing) {
  auto model = makeModel();
  StorageAreaView view(true, CleaningCategory::trash, *model, testFormats());
  view.resize(1000, 760);
  view.show();

  ASSERT_NE(view.inventory(), nullptr);
  EXPECT_EQ(view.body(), view.inventory());
  EXPECT_TRUE(shown(view, "emptyState"));
  EXPECT_TRUE(button(view, "analyze")->isVisible());
  EXPECT_TRUE(button(view, "analyze")->isEnabled());
  EXPECT_FALSE(button(view, "cancel")->isVisible());
  // No storage sandbox: no demo.
  EXPECT_FALSE(button(view, "tryDemo")->isVisible());
  EXPECT_FALSE(shown(view, "progress"));
  EXPECT_FALSE(shown(view, "waitingNotice"));
  EXPECT_FALSE(shown(view, "interruptionNotice"));
  EXPECT_FALSE(shown(view, "demoNote"));
  // The results area is not merely hidden before the first read, it has not been created.
  EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("results")), nullptr);
  // Standalone, it can close its own window.
  EXPECT_TRUE(button(view, "close")->isVisible());
  // Gives the event loop time to run anything the page might have queued on opening, so that a
  // read started late would be recorded before the check.
  QTest::qWait(20);
  EXPECT_TRUE(inventory.reads().empty());
  EXPECT_FALSE(model->busy());
}

struct LanguageCase {
  bool english;
  const char* owner;
  const char* stateRead;
  const char* status;
  const char* items;
  const char* timePrefix;
  const char* location;
  const char* notice;
  const char* selected;
};

// GoogleTest calls this to describe the parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const LanguageCase& language, std::ostream* out) {
  *out << (language.english ? "English" : "Spanish");
}

class StorageAreaViewReadTest : public StorageAreaViewTest,
                                public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(StorageAreaViewReadTest, ShowsRowsTotalsDetailAndCoverage) {
  const LanguageCase& language = GetParam();
  auto model = makeModel();
  StorageAreaView view(language.english, CleaningCategory::trash, *model, testFormats());
  view.resize(1000, 760);
  view.show();

  // Closed before the click, so the busy page can be examined for certain; these four files could
  // otherwise be read before the next check.
  inventory.hold = true;
  button(view, "analyze")->click();
  EXPECT_TRUE(model->busy());
  EXPECT_TRUE(button(view, "cancel")->isVisible());
  EXPECT_FALSE(button(view, "analyze")->isVisible());
  EXPECT_TRUE(shown(view, "progress"));
  EXPECT_FALSE(shown(view, "emptyState"));
  inventory.hold = false;
  ASSERT_TRUE(waitForIdle(*model));

  ASSERT_TRUE(shown(view, "results"));
  EXPECT_FALSE(shown(view, "emptyState"));
  EXPECT_FALSE(shown(view, "progress"));
  EXPECT_FALSE(shown(view, "interruptionNotice"));
  // Largest first, sizes in the file manager's decimal units.
  EXPECT_EQ(labelTexts(view, "rowName"), (QStringList{"report.pdf", "photos", "notes.txt"}));
  // Kilobytes are rounded to whole numbers: the 1,500-byte folder shows as 2 KB and the total of
  // 4,510 bytes as 5 KB. The total is thus rounded from the bytes and not added up from the
  // rounded rows.
  EXPECT_EQ(labelTexts(view, "rowSize"), (QStringList{"3 KB", "2 KB", "10 B"}));
  EXPECT_EQ(labelTexts(view, "rowState"), QStringList(3, QString::fromUtf8(language.stateRead)));
  EXPECT_EQ(labelTexts(view, "rowOwner"), QStringList(3, QString::fromUtf8(language.owner)));
  EXPECT_EQ(labelText(view, "observedSize"), QStringLiteral("5 KB"));
  EXPECT_EQ(labelText(view, "status"), QString::fromUtf8(language.status));
  EXPECT_EQ(labelText(view, "observedItems"), QString::fromUtf8(language.items));
  EXPECT_TRUE(labelText(view, "readingTime").startsWith(QString::fromUtf8(language.timePrefix)));

  // Coverage: collapsed at first, then the Trash folder and the counters.
  auto* toggle = view.findChild<QToolButton*>(QStringLiteral("coverageToggle"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(shown(view, "coverage"));
  toggle->click();
  EXPECT_TRUE(shown(view, "coverage"));
  EXPECT_EQ(labelTexts(view, "locationLine"), QStringList{QString::fromUtf8(language.location)});
  EXPECT_EQ(labelTexts(view, "locationPath"),
            QStringList{QString::fromStdString(home + "/.local/share/Trash/files")});
  // Only the end of the line is compared, which leaves the number of entries reviewed unpinned.
  EXPECT_TRUE(labelText(view, "counters")
                  .endsWith(language.english ? QStringLiteral("Omissions: 0 · Exclusions: 0")
                                             : QStringLiteral("Omisiones: 0 · Exclusiones: 0")));

  // Picking a row shows its detail, ending with the protected-removal note.
  EXPECT_FALSE(shown(view, "detailPanel"));
  auto rowCards = cards(view);
  ASSERT_EQ(rowCards.size(), 3u);
  // Index 1 is the photos folder, second by size. The checks on card 0 below make sure the
  // selection marks just the pressed card, for screen readers too.
  rowCards[1]->click();
  EXPECT_EQ(model->selectedID(), home + "/.local/share/Trash/files/photos");
  ASSERT_TRUE(shown(view, "detailPanel"));
  EXPECT_EQ(labelText(view, "detailName"), QStringLiteral("photos"));
  EXPECT_EQ(labelText(view, "detailOwner"), QString::fromUtf8(language.owner));
  EXPECT_EQ(labelText(view, "detailPath"),
            QString::fromStdString(home + "/.local/share/Trash/files/photos"));
  auto* notice = view.findChild<QWidget*>(QStringLiteral("cleanupNotice"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->findChild<QLabel*>(QStringLiteral("text"))->text(),
            QString::fromUtf8(language.notice));
  EXPECT_TRUE(rowCards[1]->selected());
  EXPECT_EQ(rowCards[1]->accessibleDescription(), QString::fromUtf8(language.selected));
  EXPECT_FALSE(rowCards[0]->selected());
  EXPECT_TRUE(rowCards[0]->accessibleDescription().isEmpty());
  // Nothing on the screen offers to act on an item.
  for (auto* control : view.findChildren<QAbstractButton*>()) {
    // Goes through each button in the page, hidden ones included, and accepts only known names. A
    // new button has to be added to this list on purpose, which keeps a control that acts on files
    // from slipping in unnoticed.
    const QString name = control->objectName();
    EXPECT_TRUE(name == "rowCard" || name == "analyze" || name == "cancel" || name == "tryDemo" ||
                name == "close" || name == "coverageToggle")
        << name.toStdString();
  }

  // Pressing it again keeps it; a row-only change keeps the coverage open.
  rowCards[1]->click();
  // Compares pointers, not contents: the same card objects must survive the second press.
  // Rebuilding them would lose keyboard focus and leave rowCards dangling.
  EXPECT_EQ(cards(view), rowCards);
  EXPECT_TRUE(shown(view, "detailPanel"));
  EXPECT_TRUE(shown(view, "coverage"));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, StorageAreaViewReadTest,
    ::testing::Values(LanguageCase{true, "User Trash", "Read", "Reading finished within scope",
                                   "3 observed items", "Manual reading · ", "User Trash · Read",
                                   "Removal protected", "Selected"},
                      LanguageCase{false, "Papelera del usuario", "Leído",
                                   "Lectura terminada dentro del alcance", "3 elementos observados",
                                   "Consulta manual · ", "Papelera del usuario · Leído",
                                   "Retirada protegida", "Seleccionado"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) {
      // Becomes the suffix of the test name, so it must differ for each case and hold only
      // letters, digits or underscores.
      return std::string(info.param.english ? "English" : "Spanish");
    });

TEST_F(StorageAreaViewTest, AHomeWithoutTrashShowsNoRowsAndItsMissingLocation) {
  // Changed before the model is built and read. The folder exists but holds no Trash, so the
  // location is reported as missing, which still counts as a finished reading and not a partial
  // one.
  home = (folder.path() / "bare").string();
  folder.folder("bare", 0700);
  auto model = makeModel();
  StorageAreaView view(true, CleaningCategory::trash, *model, testFormats());
  view.resize(1000, 760);
  view.show();
  button(view, "analyze")->click();
  ASSERT_TRUE(waitForIdle(*model));

  EXPECT_TRUE(cards(view).empty());
  EXPECT_TRUE(shown(view, "noRows"));
  EXPECT_EQ(labelText(view, "observedSize"), QStringLiteral("No measurable data"));
  EXPECT_EQ(labelText(view, "status"), QStringLiteral("Reading finished within scope"));
  EXPECT_EQ(labelText(view, "observedItems"), QStringLiteral("0 observed items"));
  view.findChild<QToolButton*>(QStringLiteral("coverageToggle"))->click();
  EXPECT_EQ(labelTexts(view, "locationLine"),
            QStringList{QStringLiteral("User Trash · Not present at this location")});
}

TEST_F(StorageAreaViewTest, LeavingDuringAReadCancelsItAndTheNextVisitWaitsForIt) {
  auto model = makeModel();
  auto host = makeHost();
  // The host owns the page as its parent. The page is created before the host is shown, so it
  // becomes visible together with it.
  auto* view =
      new StorageAreaView(true, CleaningCategory::trash, *model, testFormats(), host.get());
  host->show();
  // Hosted: no close button, and it tells the host it holds nothing.
  EXPECT_FALSE(button(*view, "close")->isVisible());
  EXPECT_EQ(busyReports, std::vector<bool>{false});

  // Both gates close before the click: the first keeps the read running until the page is left,
  // the second keeps the cancelled read from returning, which is the state the next visit must
  // find.
  inventory.hold = true;
  inventory.holdAfterCancel = true;
  button(*view, "analyze")->click();
  ASSERT_TRUE(model->busy());
  // Waits until the worker is inside the scanner. Leaving earlier could cancel a read that had not
  // begun, and the later count of one read would then prove nothing.
  QTRY_COMPARE_WITH_TIMEOUT(inventory.reads().size(), std::size_t{1},
                            quarvel::testing::hangMilliseconds);

  view->hide();
  EXPECT_FALSE(model->busy());
  EXPECT_TRUE(model->waitingForSystem());
  EXPECT_EQ(model->interruption(), StorageAreaModel::ScanInterruption::cancelled);
  // Still only false values: a running read is not reported to the host as something that should
  // hold the user on this page.
  EXPECT_EQ(busyReports, (std::vector<bool>{false, false}));
  delete view;

  // Back on the page while the stopped read has not returned.
  view = new StorageAreaView(true, CleaningCategory::trash, *model, testFormats(), host.get());
  // Needed because a child added to a window that is already visible stays hidden until it is
  // shown itself.
  view->show();
  EXPECT_TRUE(shown(*view, "waitingNotice"));
  EXPECT_FALSE(shown(*view, "interruptionNotice"));
  EXPECT_TRUE(button(*view, "analyze")->isVisible());
  EXPECT_FALSE(button(*view, "analyze")->isEnabled());
  EXPECT_FALSE(shown(*view, "emptyState"));
  EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("results")), nullptr);
  // A click on a disabled button does nothing. The final count of one read confirms that it was
  // not queued for later either.
  button(*view, "analyze")->click();
  EXPECT_TRUE(model->waitingForSystem());

  // Lets the stopped read return. Only then does the waiting notice give way to the interruption
  // notice and the partial results, on a page that did not start that read.
  inventory.holdAfterCancel = false;
  ASSERT_TRUE(waitForIdle(*model));
  EXPECT_FALSE(shown(*view, "waitingNotice"));
  EXPECT_TRUE(shown(*view, "interruptionNotice"));
  ASSERT_TRUE(shown(*view, "results"));
  EXPECT_EQ(labelText(*view, "status"), QStringLiteral("Cancelled · partial"));
  EXPECT_TRUE(button(*view, "analyze")->isEnabled());
  EXPECT_EQ(inventory.reads().size(), 1u);
}

TEST_F(StorageAreaViewTest, CancelStopsTheReadAndDestroyingThePageDoesToo) {
  auto model = makeModel();
  {
    StorageAreaView view(true, CleaningCategory::trash, *model, testFormats());
    view.show();
    // Stays closed for the rest of the test. Cancelling releases the first read through its token,
    // and the second is still held when the page is destroyed.
    inventory.hold = true;
    button(view, "analyze")->click();
    button(view, "cancel")->click();
    EXPECT_TRUE(model->waitingForSystem());
    ASSERT_TRUE(waitForIdle(*model));
    EXPECT_TRUE(shown(view, "interruptionNotice"));

    button(view, "analyze")->click();
    ASSERT_TRUE(model->busy());
  }
  // Torn down without a hide.
  EXPECT_FALSE(model->busy());
  EXPECT_EQ(model->interruption(), StorageAreaModel::ScanInterruption::cancelled);
}

TEST_F(StorageAreaViewTest, TryDemoReadsTheSandboxAndAnalyzeReadsTheUser) {
  fillTrash(folder, "sandbox/Home");
  const std::string sandboxRoot = (folder.path() / "sandbox").string();
  // Gives the sandbox four items against the user's three, so the number of cards alone tells
  // which of the two was read.
  folder.file("sandbox/Home/.local/share/Trash/files/extra.log", "12345", 0600);
  sandbox = StorageAreaOptions(sandboxRoot + "/Home", sandboxRoot + "/Temporary");
  auto model = makeModel();
  StorageAreaView view(false, CleaningCategory::trash, *model, testFormats());
  view.resize(1000, 760);
  view.show();

  ASSERT_TRUE(button(view, "tryDemo")->isVisible());
  EXPECT_EQ(button(view, "tryDemo")->text(), QStringLiteral("Probar con Demo"));
  // Holds the demo read so that the disabled button can be seen before the read ends.
  inventory.hold = true;
  button(view, "tryDemo")->click();
  EXPECT_FALSE(button(view, "tryDemo")->isEnabled());
  inventory.hold = false;
  ASSERT_TRUE(waitForIdle(*model));
  EXPECT_TRUE(shown(view, "demoNote"));
  EXPECT_EQ(cards(view).size(), 4u);
  ASSERT_EQ(inventory.reads().size(), 1u);
  EXPECT_EQ(inventory.reads()[0].home, sandbox->home);

  button(view, "analyze")->click();
  ASSERT_TRUE(waitForIdle(*model));
  EXPECT_FALSE(shown(view, "demoNote"));
  EXPECT_EQ(cards(view).size(), 3u);
  ASSERT_EQ(inventory.reads().size(), 2u);
  EXPECT_EQ(inventory.reads()[1].home, std::filesystem::path(home));
}

TEST_F(StorageAreaViewTest, CacheKindsShowTheCleanupSlotBeforeAndAfterAnyRead) {
  for (StorageAreaKind kind : {StorageAreaKind::temporary, StorageAreaKind::browsers}) {
    SCOPED_TRACE(std::string(toString(kind)));
    auto model = makeModel(kind);
    const CleaningCategory category = kind == StorageAreaKind::browsers
                                          ? CleaningCategory::browsers
                                          : CleaningCategory::temporary;
    // The model is kept across both passes while the page is new in each. The first page opens
    // before any read, the second on a model that already has one, and both must show the same
    // slot.
    for (int pass = 0; pass < 2; ++pass) {
      StorageAreaView view(true, category, *model, testFormats());
      view.show();
      EXPECT_EQ(view.inventory(), nullptr);
      EXPECT_EQ(view.findChild<StorageAreaScreen*>(), nullptr);
      auto* slot = qobject_cast<PreparationSlotView*>(view.body());
      ASSERT_NE(slot, nullptr);
      QStringList slotTexts;
      for (auto* label : slot->findChildren<QLabel*>()) slotTexts << label->text();
      EXPECT_TRUE(slotTexts.contains(inPreparationText(true)));
      EXPECT_TRUE(slotTexts.contains(title(category, true)));
      EXPECT_EQ(button(view, "analyze"), nullptr);
      // Called on the model directly because this page has no analyze button. Without given
      // options the model falls back to the user's.
      model->scan(std::nullopt, false);
      ASSERT_TRUE(waitForIdle(*model));
    }
  }
}

TEST(StorageAreaCoverage, GrowsWithItsLocationsUpToItsBoundThenScrolls) {
  // Builds a panel with the given number of locations and returns its height after layout. The
  // stretch below it takes up the spare room in the 900-pixel host; without it the panel could be
  // pulled taller than its content asks for. Adding the panel to the layout makes the host its
  // owner, so it is destroyed with the host.
  const auto shownHeight = [](int locations) {
    StorageAreaReport report;
    report.kind = StorageAreaKind::trash;
    for (int index = 0; index < locations; ++index) {
      report.locations.push_back({"/home/someone/.local/share/Trash/files/" + std::to_string(index),
                                  "User Trash", StorageReadState::complete});
    }
    QWidget host;
    host.resize(600, 900);
    auto* column = new QVBoxLayout(&host);
    QWidget* panel = storage_area_details::coverage(report, true);
    column->addWidget(panel);
    column->addStretch(1);
    host.show();
    QCoreApplication::processEvents();
    return panel->height();
  };
  const int one = shownHeight(1);
  EXPECT_GT(one, 0);
  EXPECT_LT(one, storage_area_details::coverageMaximumHeight);
  // Forty locations must land exactly on the bound, while one stays below it, so the panel is
  // neither fixed in height nor unlimited.
  EXPECT_EQ(shownHeight(40), storage_area_details::coverageMaximumHeight);
}

// The production features hand the window its storage pages and readings.
TEST_F(StorageAreaViewTest, WindowFeaturesKeepOneModelPerCategoryAndRescanWithItsLastSource) {
  StorageAreaModel::Services services;
  services.scanner = inventory.scanner();
  services.userOptions = [this] { return StorageAreaOptions(home, ""); };
  services.sandboxOptions = [] { return std::nullopt; };
  // Declared before the pages below, so it is destroyed after them.
  DashboardFeatures features(services);

  const auto page = [&](CleaningCategory category) {
    // No parent is passed, so the unique_ptr is the page's only owner. The cast gives null for any
    // other widget type, which the assertion below catches.
    return std::unique_ptr<StorageAreaView>(
        qobject_cast<StorageAreaView*>(features.makeStorageAreaPage(category, true, nullptr)));
  };
  auto temporary = page(CleaningCategory::temporary);
  auto browsers = page(CleaningCategory::browsers);
  ASSERT_TRUE(temporary && browsers);
  EXPECT_EQ(temporary->model()->kind(), StorageAreaKind::temporary);
  EXPECT_EQ(browsers->model()->kind(), StorageAreaKind::browsers);
  EXPECT_EQ(temporary->category(), CleaningCategory::temporary);
  // The window's pages of the cache kinds are its clean-up screens.
  ASSERT_NE(browsers->cleanup(), nullptr);
  EXPECT_EQ(browsers->body(), browsers->cleanup());
  EXPECT_NE(temporary->cleanup(), nullptr);
  auto again = page(CleaningCategory::browsers);
  // The same pointer from two pages: a reading belongs to the category and carries over when its
  // page is built again.
  EXPECT_EQ(again->model(), browsers->model());

  // The browsers model last read a sandbox: opening it reads that again.
  StorageAreaModel& browserModel = *browsers->model();
  // Nothing creates this folder here. The test looks only at the options each read was given, so
  // an empty result is enough.
  const StorageAreaOptions given((folder.path() / "sandbox/Home").string(), "");
  browserModel.scan(given, true);
  ASSERT_TRUE(waitForIdle(browserModel));
  features.rescanStorageArea(CleaningCategory::browsers);
  EXPECT_TRUE(browserModel.busy());
  EXPECT_FALSE(temporary->model()->busy());
  ASSERT_TRUE(waitForIdle(browserModel));
  ASSERT_EQ(inventory.reads().size(), 2u);
  // Entry 0 is the explicit scan and entry 1 the rescan, which repeats the sandbox home and keeps
  // the demo mark even though the service offers no sandbox.
  EXPECT_EQ(inventory.reads()[1].home, given.home);
  EXPECT_TRUE(browserModel.isDemo());

  features.rescanStorageArea(CleaningCategory::temporary);
  EXPECT_TRUE(temporary->model()->busy());
  ASSERT_TRUE(waitForIdle(*temporary->model()));
  ASSERT_EQ(inventory.reads().size(), 3u);
  // This model had not read anything yet, so its rescan has no earlier source to repeat and takes
  // the user's home.
  EXPECT_EQ(inventory.reads()[2].home, std::filesystem::path(home));

  // The Trash reads nothing from here.
  features.rescanStorageArea(CleaningCategory::trash);
  QTest::qWait(20);
  EXPECT_EQ(inventory.reads().size(), 3u);
}

}  // namespace
}  // namespace quarvel
