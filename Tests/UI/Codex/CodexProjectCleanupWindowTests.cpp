#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Support/ScopedVariable.h"
#include "Support/TemporaryFolder.h"
#include "UI/Codex/CodexInventoryView.h"
#include "UI/Codex/CodexProjectCleanupFixture.h"
#include "UI/Codex/CodexProjectCleanupView.h"
#include "UI/History/HistoryFakes.h"
#include "UI/Modules/OptionalModulesView.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/Shell/ModuleNavigation.h"
#include "UI/Window/DashboardFakes.h"
#include "UI/Window/InformationPage.h"

namespace quarvel {
namespace {

using testing::settle;

// Real Git, /proc and Trash work on a busy machine.
constexpr qint64 realWork = 120'000;
using testing::TemporaryFolder;

using testing::ScopedVariable;

std::string output(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, read);
    ::pclose(pipe);
  }
  return text;
}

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
TEST(CodexProjectCleanupWindowTest, MovesAProjectsDependenciesToTheTrashFromTheCategory) {
  TemporaryFolder home;
  const std::string project = (home / "Projects/app").string();
  home.folder("tmp", 0700);
  ScopedVariable homeVariable("HOME", home.path().string());
  ScopedVariable temporary("TMPDIR", (home / "tmp").string());
  ScopedVariable data("XDG_DATA_HOME", std::nullopt);
  ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
  ScopedVariable codexHome("CODEX_HOME", std::nullopt);
  home.file("Projects/app/.gitignore", "node_modules/\n");
  home.file("Projects/app/package.json", "{\"name\":\"app\"}\n");
  home.file("Projects/app/package-lock.json", "{}\n");
  home.file("Projects/app/node_modules/left/index.js", "module.exports = 1;\n");
  const std::string git = "git -C '" + project + "' -c user.name=T -c user.email=t@e.invalid ";
  testing::run(git + "init -q -b main >/dev/null 2>&1");
  testing::run(git + "add -A >/dev/null 2>&1");
  testing::run(git + "commit -q -m first >/dev/null 2>&1");

  DashboardView::Options options;
  options.model = std::make_unique<testing::FakeDashboardModel>();
  options.languages = testing::fixedLanguages(AppLanguage::english);
  options.appInfo = AppInfo::fromPropertyList(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
      "<key>QuarvelCodexProjectCleanupEnabled</key><true/></dict></plist>");
  options.scopeProvider = [](const std::optional<QString>&) { return std::nullopt; };
  options.history = testing::unusedHistory();
  options.assistant = testing::offlineAssistant();
  DashboardView window(std::move(options));
  window.resize(1200, 900);
  window.show();

  window.selectCategory(CleaningCategory::codex, false);
  auto* page = qobject_cast<CodexProjectCleanupView*>(window.informationPage()->content());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(buttonIn(*page, "close"), nullptr);
  buttonIn(*page, "discover")->click();
  ASSERT_TRUE(settle([&] { return rowOf(*page, project) != nullptr; }, realWork));
  buttonIn(*rowOf(*page, project), "analyze")->click();
  ASSERT_TRUE(settle(
      [&] {
        return page->session().phase() != CodexCleanupPhase::reviewing &&
               page->session().phase() != CodexCleanupPhase::selected;
      },
      realWork));
  ASSERT_EQ(page->session().phase(), CodexCleanupPhase::reviewed)
      << page->session().error().toStdString();
  auto* toggle = page->findChild<QCheckBox*>("itemToggle");
  ASSERT_NE(toggle, nullptr);
  toggle->click();
  buttonIn(*page, "moveToTrash")->click();
  auto* alert = page->findChild<QMessageBox*>("confirmation");
  ASSERT_NE(alert, nullptr);
  alert->findChild<QPushButton*>("confirmMove")->click();
  ASSERT_TRUE(
      settle([&] { return page->session().phase() == CodexCleanupPhase::finished; }, realWork));

  QStringList shown;
  for (QLabel* label : page->findChildren<QLabel*>("statusText")) shown << label->text();
  EXPECT_TRUE(shown.contains("node_modules · Moved to Trash")) << shown.join(" | ").toStdString();
  EXPECT_FALSE(testing::pathExists(project + "/node_modules"));
  EXPECT_TRUE(testing::pathExists(home / ".local/share/Trash/files/node_modules/left"));
  const std::string listed = output("HOME='" + home.path().string() + "' trash-list 2>&1");
  EXPECT_NE(listed.find(project + "/node_modules"), std::string::npos) << listed;

  // The same session when the category is opened again.
  window.state().setPrimaryPage(DashboardPage::categories);
  window.selectCategory(CleaningCategory::codex, false);
  page = qobject_cast<CodexProjectCleanupView*>(window.informationPage()->content());
  ASSERT_NE(page, nullptr);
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
  ASSERT_TRUE(settle([&] { return rowOf(*module, project) != nullptr; }, realWork));
  EXPECT_NE(buttonIn(*rowOf(*module, project), "selectProject"), nullptr);
  EXPECT_EQ(buttonIn(*module, "close"), nullptr);
  EXPECT_NE(&module->session(), windowSession);
}

}  // namespace
}  // namespace quarvel
