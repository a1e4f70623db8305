/*
 * Runs project cleanup end to end in the real dashboard window, with real Git, process lookup,
 * Trash and move journal, inside a temporary home. `CodexWindow` prepares a committed project,
 * points the environment at that home and then opens the window; its `moved()` clicks through
 * search, review, selection and confirmation. The first test checks the result on disk and that
 * the category and the module page keep separate sessions. The second blocks the journal, then
 * kills a move in a child process and looks for its traces on the Trash page.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Platform/UserLocations.h"
#include "QuarvelCodex/CodexCleanupCommand.h"
#include "QuarvelCodex/CodexProcessReferences.h"
#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "QuarvelSystem/PrivateFolder.h"
#include "QuarvelTrash/MoveRecovery.h"
#include "QuarvelTrash/TrashMover.h"
#include "Support/KilledMoveChecks.h"
#include "Support/ScopedVariable.h"
#include "Support/TemporaryFolder.h"
#include "UI/Codex/CodexInventoryView.h"
#include "UI/Codex/CodexProjectCleanupFixture.h"
#include "UI/Codex/CodexProjectCleanupView.h"
#include "UI/History/HistoryFakes.h"
#include "UI/Modules/OptionalModulesView.h"
#include "UI/Pages/MoveJournalText.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/Shell/ModuleNavigation.h"
#include "UI/Window/DashboardFakes.h"
#include "UI/Window/InformationPage.h"

namespace quarvel {
namespace {

using testing::settle;
using testing::statusTexts;

// Real Git, /proc and Trash work on a busy machine.
constexpr qint64 realWork = 120'000;
using testing::TemporaryFolder;

using testing::ScopedVariable;

// Runs the command through the shell and collects its standard output until end of file. The exit
// status is dropped, so callers judge by the text; it is empty when the pipe cannot be opened.
std::string output(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, read);
    ::pclose(pipe);
  }
  return text;
}

// Rows share one object name, so the project is told apart by the row's `root` property. Hidden
// rows are passed over, and null means the project is not listed, which the tests poll for while a
// search runs.
QWidget* rowOf(const QWidget& page, const std::string& root) {
  for (QWidget* row : page.findChildren<QWidget*>("projectRow")) {
    if (row->property("root").toString().toStdString() == root && row->isVisibleTo(&page)) {
      return row;
    }
  }
  return nullptr;
}

QAbstractButton* buttonIn(const QWidget& parent, const QString& name) {
  for (auto* button : parent.findChildren<QAbstractButton*>(name)) {
    if (button->isVisibleTo(&parent)) return button;
  }
  return nullptr;
}

// The real window over a fresh home with one committed project in
// ~/Projects, moved with the real Git, process check and Trash.
struct CodexWindow {
  // The project path is taken from `home`, and the environment variables are set before the body
  // runs, so both Git and the window already see the temporary home.
  explicit CodexWindow(AppLanguage language, const std::function<void(TemporaryFolder&)>& prepare = {})
      : project((home / "Projects/app").string()),
        homeVariable("HOME", home.path().string()),
        temporary("TMPDIR", (home / "tmp").string()),
        data("XDG_DATA_HOME", std::nullopt),
        config("XDG_CONFIG_HOME", std::nullopt),
        codexHome("CODEX_HOME", std::nullopt) {
    home.folder("tmp", 0700);
    // Ignoring `node_modules/` keeps it out of the commit below although everything is added. The
    // manifest and lock file are committed, which leaves the dependencies as the only untracked
    // content.
    home.file("Projects/app/.gitignore", "node_modules/\n");
    home.file("Projects/app/package.json", "{\"name\":\"app\"}\n");
    home.file("Projects/app/package-lock.json", "{}\n");
    home.file("Projects/app/node_modules/left/index.js", "module.exports = 1;\n");
    // The identity is given on the command line because the fresh home holds no Git configuration,
    // and a commit needs a name and an address.
    const std::string git =
        "git -C '" + project + "' -c user.name=T -c user.email=t@e.invalid ";
    testing::run(git + "init -q -b main >/dev/null 2>&1");
    testing::run(git + "add -A >/dev/null 2>&1");
    testing::run(git + "commit -q -m first >/dev/null 2>&1");
    // Runs after the commit and before the window exists, so a test can arrange the home as the
    // application will find it at start.
    if (prepare) prepare(home);

    DashboardView::Options options;
    options.model = std::make_unique<testing::FakeDashboardModel>();
    options.languages = testing::fixedLanguages(language);
    // Turns on the switch that lets the modules host lead to the project page; the first test
    // follows that route.
    options.appInfo = AppInfo::fromPropertyList(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        "<key>QuarvelCodexProjectCleanupEnabled</key><true/></dict></plist>");
    options.scopeProvider = [](const std::optional<QString>&) { return std::nullopt; };
    options.history = testing::unusedHistory();
    options.assistant = testing::offlineAssistant();
    window = std::make_unique<DashboardView>(std::move(options));
    window->resize(1200, 900);
    window->show();
  }

  // Null when the information page currently shows something other than the cleanup page.
  CodexProjectCleanupView* page() const {
    return qobject_cast<CodexProjectCleanupView*>(window->informationPage()->content());
  }

  // From the category: the project found, analysed, its node_modules picked
  // and moved, confirmed; the page once the move has ended.
  CodexProjectCleanupView* moved() {
    window->selectCategory(CleaningCategory::codex, false);
    CodexProjectCleanupView* shown = page();
    EXPECT_NE(shown, nullptr);
    if (shown == nullptr) return nullptr;
    EXPECT_EQ(buttonIn(*shown, "close"), nullptr);
    buttonIn(*shown, "discover")->click();
    if (!settle([&] { return rowOf(*shown, project) != nullptr; }, realWork)) return nullptr;
    buttonIn(*rowOf(*shown, project), "analyze")->click();
    // Waits for the review to leave its two early phases rather than for success. A refused review
    // therefore ends the wait at once, and the next check prints the session's error.
    EXPECT_TRUE(settle(
        [&] {
          return shown->session().phase() != CodexCleanupPhase::reviewing &&
                 shown->session().phase() != CodexCleanupPhase::selected;
        },
        realWork));
    EXPECT_EQ(shown->session().phase(), CodexCleanupPhase::reviewed)
        << shown->session().error().toStdString();
    auto* toggle = shown->findChild<QCheckBox*>("itemToggle");
    if (toggle == nullptr) return nullptr;
    toggle->click();
    buttonIn(*shown, "moveToTrash")->click();
    auto* alert = shown->findChild<QMessageBox*>("confirmation");
    if (alert == nullptr) return nullptr;
    alert->findChild<QPushButton*>("confirmMove")->click();
    // The function returns a value, so it cannot use `ASSERT` macros and hands back null at the
    // steps it cannot pass. A finished batch may still contain a folder that did not move; callers
    // check the outcome themselves.
    EXPECT_TRUE(
        settle([&] { return shown->session().phase() == CodexCleanupPhase::finished; }, realWork));
    return shown;
  }

  // Declared first, so it is destroyed last: the window closes, then the variables are restored,
  // and only then does the folder go. `project` also needs it to exist during construction.
  TemporaryFolder home;
  const std::string project;
  ScopedVariable homeVariable;
  ScopedVariable temporary;
  // The XDG variables are given no value, so data falls under `.local/share` in the temporary
  // home, which is where the tests look for the Trash and the journal.
  ScopedVariable data;
  ScopedVariable config;
  ScopedVariable codexHome;
  std::unique_ptr<DashboardView> window;
};

TEST(CodexProjectCleanupWindowTest, MovesAProjectsDependenciesToTheTrashFromTheCategory) {
  CodexWindow codex(AppLanguage::english);
  const TemporaryFolder& home = codex.home;
  const std::string& project = codex.project;
  DashboardView& window = *codex.window;
  CodexProjectCleanupView* page = codex.moved();
  ASSERT_NE(page, nullptr);

  const QStringList shown = statusTexts(*page);
  EXPECT_TRUE(shown.contains("node_modules · Moved to Trash")) << shown.join(" | ").toStdString();
  EXPECT_FALSE(testing::pathExists(project + "/node_modules"));
  EXPECT_TRUE(testing::pathExists(home / ".local/share/Trash/files/node_modules/left"));
  // A separate tool reads the Trash here, which shows that the entry records its original path in
  // a form other programs understand, not just that the files arrived.
  const std::string listed = output("HOME='" + home.path().string() + "' trash-list 2>&1");
  EXPECT_NE(listed.find(project + "/node_modules"), std::string::npos) << listed;

  // The same session when the category is opened again.
  window.state().setPrimaryPage(DashboardPage::categories);
  window.selectCategory(CleaningCategory::codex, false);
  page = qobject_cast<CodexProjectCleanupView*>(window.informationPage()->content());
  ASSERT_NE(page, nullptr);
  // The category page is opened a second time, and the finished phase shows that its session
  // outlived the first visit. Its address is kept to compare with the module page's session below.
  EXPECT_EQ(page->session().phase(), CodexCleanupPhase::finished);
  const CodexCleanupSession* windowSession = &page->session();

  // With the switch on, the modules host leads to the module page, which
  // finds the project on its own.
  window.openModules();
  window.moduleNavigation().go(ModulePage::codex);
  auto* host = qobject_cast<OptionalModulesView*>(window.modulesHost());
  ASSERT_NE(host, nullptr);
  auto* inventory = qobject_cast<CodexInventoryView*>(host->page(ModulePage::codex));
  ASSERT_NE(inventory, nullptr);
  QAbstractButton* projects = buttonIn(*inventory, "projects");
  ASSERT_NE(projects, nullptr);
  EXPECT_EQ(projects->text(), "Review project generated folders…");
  projects->click();
  EXPECT_EQ(window.moduleNavigation().current(), ModulePage::codexProjects);
  auto* module = qobject_cast<CodexProjectCleanupView*>(host->page(ModulePage::codexProjects));
  ASSERT_NE(module, nullptr);
  // No search button is pressed on this page: the row has to appear through the module's own
  // discovery. It offers `selectProject`, where the category's row offers `analyze`.
  ASSERT_TRUE(settle([&] { return rowOf(*module, project) != nullptr; }, realWork));
  EXPECT_NE(buttonIn(*rowOf(*module, project), "selectProject"), nullptr);
  EXPECT_EQ(buttonIn(*module, "close"), nullptr);
  EXPECT_NE(&module->session(), windowSession);
}

// The page's mover records in the user's journal: with that folder open to
// others, nothing moves and the page says why; a project move killed in a
// child with its folder staged is then listed on the window's Trash page.
TEST(CodexProjectCleanupWindowTest, MovesThroughTheUsersJournalAndItsKilledMoveIsOnTheTrashPage) {
  for (const AppLanguage language : {AppLanguage::english, AppLanguage::spanish}) {
    const bool english = language == AppLanguage::english;
    SCOPED_TRACE(english ? "English" : "Spanish");
    const auto journal = [](const TemporaryFolder& home) {
      return home.path().string() + "/.local/share/Quarvel/Moves";
    };
    CodexWindow codex(language, [&](TemporaryFolder& home) {
      // Created open to everyone before the window starts. The mover must then refuse to record in
      // it, and without a record the folder must stay where it is.
      home.folder(".local/share/Quarvel/Moves", 0777);
    });
    // The sightings are static and would carry over between languages and tests, so each round
    // clears them at both ends.
    RecoverySightings::clear();
    CodexProjectCleanupView* page = codex.moved();
    ASSERT_NE(page, nullptr);
    const QStringList shown = statusTexts(*page);
    EXPECT_TRUE(shown.contains("node_modules · " + notRecordedText(false, english)))
        << shown.join(" | ").toStdString();
    EXPECT_TRUE(testing::pathExists(codex.project + "/node_modules/left/index.js"));
    // A refused move must not leave a half-done state either: the dependencies are still in place
    // and no staging folder was created beside them.
    EXPECT_TRUE(testing::stagingFoldersIn(codex.project).empty());

    // Makes the journal private again, so the second move can be recorded and leave something for
    // the Trash page to find.
    ASSERT_EQ(::chmod(journal(codex.home).c_str(), 0700), 0);
    const std::string trash = codex.home.path().string() + "/.local/share/Trash";
    // The move runs in a child so that the kill does not take the test down with it. It stops
    // right after the folder has been staged, when it is no longer in place but has not reached
    // the Trash.
    ASSERT_TRUE(testing::killedAt(TrashMoveStep::staged, [&](const TrashMoveStepHook& hook) {
      PrivateFolderPlaces places;
      places.temporary = (codex.home / "tmp").string();
      const CodexCommandRunner runner =
          CodexCleanupCommand::runner(CodexCommandSettings::standard(places));
      InMemoryPreferenceStore decisions;
      CodexCleanupContext context;
      context.decisions = &decisions;
      context.protectedRoots = [] { return std::vector<std::string>{}; };
      context.processes = CodexProcessFiles::reader(::geteuid(), ::getpid());
      // The same hook goes to the cleanup context and to the mover below, so the staged step is
      // reported wherever it happens.
      context.steps = hook;
      const auto plan = CodexProjectCleanup::review(codex.project, runner, context);
      // Leaves the child at once, without running the test program's exit handlers a second time.
      // The kill point is then never reached.
      if (!plan) ::_exit(1);
      const TrashMover mover(trash, hook);
      const CodexInventoryCancellation cancellation;
      // Uses the journal found through the current environment, which is the one in the temporary
      // home and the same one the window reads.
      CodexProjectCleanup::batch(*plan, {"node_modules"}, cancellation, runner, context,
                                 mover.itemMover(), UserLocations::current().locations.moveJournal());
    }));

    codex.window->selectCategory(CleaningCategory::trash, false);
    QWidget* trashPage = codex.window->informationPage()->content();
    ASSERT_NE(trashPage, nullptr);
    // Searches again on every call, because the card appears only once the Trash page has finished
    // looking for interrupted moves.
    const auto card = [&]() -> QWidget* {
      for (QWidget* row : trashPage->findChildren<QWidget*>("interruptedMove")) {
        if (row->isVisibleTo(trashPage)) return row;
      }
      return nullptr;
    };
    ASSERT_TRUE(settle([&] { return card() != nullptr; }, realWork));
    EXPECT_EQ(card()->findChild<QLabel*>("itemName")->text(), "node_modules");
    QStringList texts;
    for (QLabel* label : card()->findChildren<QLabel*>()) texts << label->text();
    // The card has to name the place the folder came from, not only the folder, so the user can
    // tell which project it belongs to.
    EXPECT_TRUE(texts.join("\n").contains(QString::fromStdString(codex.project + "/node_modules")))
        << texts.join(" | ").toStdString();
    // Pool tasks must end before the sightings are cleared and the window and its home are
    // destroyed, since a late task could still be working with them.
    QThreadPool::globalInstance()->waitForDone();
    RecoverySightings::clear();
  }
}

}  // namespace
}  // namespace quarvel
