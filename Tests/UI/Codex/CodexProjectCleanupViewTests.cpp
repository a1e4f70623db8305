/*
 * Drives the project cleanup page over fake engines and checks what it shows in category and
 * module mode, in English and Spanish. Each test builds a `Page`, sets the fakes to the result it
 * wants, then moves the shared session from choosing a project through review and confirmation to
 * the outcomes. Assertions read widgets by object name and compare their text, accessible name or
 * enabled state with the session and controller. Fakes must be filled before the step that
 * consumes them, and a `hold` flag must be set before the work it is meant to freeze. The last
 * tests cover a reveal over stalled mounts and the wrapping of long paths at the default window
 * size.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "Support/LayoutFaults.h"
#include "UI/Codex/CodexProjectCleanupFixture.h"
#include "UI/Codex/CodexProjectCleanupTexts.h"
#include "UI/Codex/CodexProjectCleanupView.h"
#include "UI/Pages/RecoveryFolderText.h"
#include "UI/RevealClick.h"
#include "UI/Shell/AppNotifications.h"
#include "UI/StalledReveal.h"
#include "UI/Shell/ModulePresentation.h"

namespace quarvel {
namespace {

using testing::discovered;
using testing::FakeCodexEngines;
using testing::reviewItem;
using testing::settle;
using testing::statusTexts;

using testing::noSwitches;

// Looks through all descendants by object name and returns the first one not hidden relative to
// `parent`, or null. Because visibility is judged against `parent`, the answer does not depend on
// the window itself being on screen, and a widget that exists but is hidden counts as absent.
template <class Widget = QWidget>
Widget* find(const QWidget& parent, const QString& name) {
  for (Widget* found : parent.findChildren<Widget*>(name)) {
    if (found->isVisibleTo(&parent)) return found;
  }
  return nullptr;
}

QString labelText(const QWidget& parent, const QString& name) {
  auto* label = find<QLabel>(parent, name);
  return label != nullptr ? label->text() : QString("<none: %1>").arg(name);
}

// A page over fake engines; a module page sits in a host that hands it a
// presentation, a category page gets its session from the test.
struct Page {
  // `reveal`: the page's own reveal through these calls.
  Page(bool category, bool english, std::optional<CodexDiscoveryReport> report = {},
       bool hosted = true, std::optional<FileManagerCalls> reveal = std::nullopt) {
    // The callbacks below capture `this`, so a `Page` has to stay at one address for its whole
    // life. They read `engines` and `revealFinds` when called, which lets a test change the answer
    // after the page is built.
    CodexProjectCleanupView::Services services;
    services.controller = engines.controllerServices();
    services.session = engines.sessionServices();
    services.chooseFolder = [this](QWidget*, bool) { return engines.chosen; };
    // Stands in for the file manager: it notes the folder asked for and answers with
    // `revealFinds`, so a test can check both the path and the page's reaction to a folder that is
    // gone.
    services.reveal = [this](const std::string& folder, const RevealFailed&) {
      revealed.push_back(folder);
      return revealFinds;
    };
    // Replaces the recorder above with the production reveal service running on the given calls;
    // `revealed` then stays empty.
    if (reveal) {
      services.reveal = fileManagerService(RevealTarget::folder, RevealStyle::openFolder, *reveal);
    }
    services.appInfo = &noSwitches;
    // Only category mode gets a session from outside. In module mode the pointer passed to the
    // view is null, and the test reaches the view's session through `session()` either way.
    if (category) {
      windowSession = std::make_unique<CodexCleanupSession>(
          std::nullopt, std::nullopt, std::vector<TrashMoveOutcome>{}, engines.sessionServices());
    }
    host = std::make_unique<QWidget>();
    // The presentation is installed on the host before the view is created and placed inside it.
    // Without a host the view gets neither a parent nor a presentation and is shown as its own
    // window.
    if (hosted) {
      ModulePresentation::install(
          *host, {[](ModulePage) {}, [this](bool busy) { busyReports.push_back(busy); }});
    }
    auto* layout = new QVBoxLayout(host.get());
    view = new CodexProjectCleanupView(english, std::nullopt, std::nullopt, {}, std::move(report),
                                       false, windowSession.get(), category,
                                       engines.decisions.get(), services);
    if (hosted) {
      layout->addWidget(view);
      host->resize(900, 900);
      host->show();
    } else {
      view->show();
    }
    settle();
  }
  // Order matters here. The holds are released first, since a worker still held would keep
  // `waitForDone` waiting; then pending events are delivered while the view, session and engines
  // all still exist.
  ~Page() {
    engines.holdBatch = false;
    engines.holdReview = false;
    engines.holdDiscovery = false;
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // A hosted view belongs to the host through its layout and dies with it. A view shown alone
    // has no parent, so it is deleted here, before the members it uses go away.
    if (!host->isAncestorOf(view)) delete view;
  }

  CodexProjectCleanupController& controller() const { return view->controller(); }
  CodexCleanupSession& session() const { return view->session(); }
  // Returns void because the `ASSERT` macros need it. A failed assertion leaves only this helper,
  // so the calling test carries on with its next statement.
  void click(const QString& name) const {
    auto* button = find<QAbstractButton>(*view, name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    ASSERT_TRUE(button->isEnabled()) << name.toStdString();
    button->click();
  }
  // Brings the session to `reviewed`. In category mode choosing the project is enough to start the
  // review, while in module mode it has to be requested. Anything the review should find must
  // already be in `engines`.
  void reviewed(const std::string& root = "/home/u/Projects/app") {
    controller().chooseProject(root);
    if (!controller().categoryMode()) controller().review();
    ASSERT_TRUE(settle([&] { return session().phase() == CodexCleanupPhase::reviewed; }));
  }

  // Declared first so that it is destroyed last: the session and the view are built on services
  // taken from it. For the same reason `windowSession` stands before `host`, whose destruction
  // takes a hosted view along.
  FakeCodexEngines engines;
  std::vector<std::string> revealed;
  bool revealFinds = true;  // false: the folder failed the reveal's check
  std::vector<bool> busyReports;
  std::unique_ptr<CodexCleanupSession> windowSession;
  std::unique_ptr<QWidget> host;
  CodexProjectCleanupView* view = nullptr;
};

// Builds a finished discovery with a single project. Passing it to `Page` gives the page a project
// row without running a search.
CodexDiscoveryReport oneProject(const std::string& root) {
  CodexDiscoveryReport report;
  report.projects = {discovered(root)};
  report.locations = {"/home/u/Projects"};
  return report;
}

// Every stage gets a fresh `Page`, so no state leaks from one to the next. Nine stages in two
// modes and two languages make 36 combinations; the manual stage is skipped in category mode for
// both languages, which leaves 34.
TEST(CodexProjectCleanupViewTest, EachStageIsDrawnInBothModesAndLanguages) {
  struct Stage {
    const char* name;
    // Takes a new page to the stage and leaves it there. Stages that would pass by on their own
    // are frozen with a `hold` flag, which `~Page` releases.
    std::function<void(Page&)> drive;
    const char* shown;  // a widget the stage's content must show
    bool moduleOnly = false;
  };
  const Stage stages[] = {
      {"list", [](Page&) {}, "projectRow"},
      {"discovering",
       [](Page& page) {
         // Set before the search starts; set afterwards, the search could already be over and the
         // progress widget gone.
         page.engines.holdDiscovery = true;
         page.controller().discover();
       },
       "discoveryProgress"},
      {"manual", [](Page& page) { page.controller().setManual(true); }, "manualNote", true},
      {"selected", [](Page& page) { page.session().select("/home/u/Projects/app"); }, "invitation"},
      {"reviewing",
       [](Page& page) {
         page.engines.holdReview = true;
         page.session().select("/home/u/Projects/app");
         page.controller().review();
       },
       "reviewProgress"},
      {"reviewed", [](Page& page) { page.reviewed(); }, "reviewContent"},
      {"moving",
       [](Page& page) {
         // Selection comes before acknowledgement because a changed selection withdraws an earlier
         // acknowledgement. The batch is held only after the review has ended, so the page stays
         // on its Stop button.
         page.reviewed();
         page.controller().setAllSelected(true);
         page.controller().setAcknowledged(true);
         page.engines.holdBatch = true;
         page.controller().requestMove();
         page.controller().confirmMove();
       },
       "stop"},
      {"finished",
       [](Page& page) {
         page.reviewed();
         page.controller().setAllSelected(true);
         page.controller().setAcknowledged(true);
         page.controller().requestMove();
         page.controller().confirmMove();
         // The result is not checked here. If the stage is not reached, the search for its widget
         // in the loop below fails instead.
         settle([&] { return page.session().phase() == CodexCleanupPhase::finished; });
       },
       "outcomes"},
      {"failed",
       [](Page& page) {
         page.engines.reviewFailure = CodexCleanupError::of(CodexCleanupFailure::active);
         page.session().select("/home/u/Projects/app");
         page.controller().review();
         settle([&] { return page.session().phase() == CodexCleanupPhase::failed; });
       },
       "failure"},
  };
  for (bool category : {true, false}) {
    for (bool english : {true, false}) {
      for (const Stage& stage : stages) {
        if (stage.moduleOnly && category) continue;
        SCOPED_TRACE(std::string(stage.name) + (category ? " category" : " module") +
                     (english ? " en" : " es"));
        Page page(category, english, oneProject("/home/u/Projects/app"));
        stage.drive(page);
        // Compared with the controller's own title rather than a literal, so this shows that the
        // label follows the controller in each mode and language; exact wording is pinned by other
        // tests.
        EXPECT_EQ(labelText(*page.view, "stageTitle"), page.controller().stageTitle());
        EXPECT_NE(find(*page.view, stage.shown), nullptr);
        EXPECT_NE(find(*page.view, category ? "categoryHeader" : "legacyHeader"), nullptr);
        // Inside a host there is no Close button.
        EXPECT_EQ(find(*page.view, "close"), nullptr);
      }
    }
  }
}

// A review refused because the project is in use names, below the refusal,
// the processes found, in both languages and as plain text.
TEST(CodexProjectCleanupViewTest, AProjectInUseNamesTheProcessesFound) {
  for (bool english : {true, false}) {
    Page page(true, english, oneProject("/home/u/Projects/app"));
    CodexCleanupError refusal = CodexCleanupError::of(CodexCleanupFailure::active);
    // Each holder is a process name and its number. The two entries are expected as `code (PID
    // 977), node (PID 1200)`, in the order given, with only the words before them translated.
    refusal.holders = {{"code", 977}, {"node", 1200}};
    page.engines.reviewFailure = refusal;
    page.session().select("/home/u/Projects/app");
    page.controller().review();
    ASSERT_TRUE(settle([&] { return page.session().phase() == CodexCleanupPhase::failed; }));
    EXPECT_TRUE(statusTexts(*page.view)
                    .contains(QString::fromUtf8(message(CodexCleanupFailure::active, english))));
    EXPECT_EQ(labelText(*page.view, "holders"),
              english ? QString::fromUtf8("In use by: code (PID 977), node (PID 1200).")
                      : QString::fromUtf8("En uso por: code (PID 977), node (PID 1200)."));
    auto* holders = page.view->findChild<QLabel*>("holders");
    ASSERT_NE(holders, nullptr);
    // Process names come from outside the app, so the label must not interpret them as rich text.
    EXPECT_EQ(holders->textFormat(), Qt::PlainText);
  }
}

// Reviews the project and moves its node_modules, as a person would; true
// once the move has finished.
bool moveNodeModules(Page& page) {
  // Follows the order the page demands: review, select, acknowledge, request, confirm. A finished
  // phase only means that the batch ended; the folder itself may have failed to move, which two
  // tests here rely on.
  page.reviewed();
  page.controller().setItemSelected("node_modules", true);
  page.controller().setAcknowledged(true);
  page.controller().requestMove();
  page.controller().confirmMove();
  return settle([&] { return page.session().phase() == CodexCleanupPhase::finished; });
}

TEST(CodexProjectCleanupViewTest, FinishedMoveShowsItsOutcomesAndTheStopNotice) {
  Page page(false, true, CodexDiscoveryReport{});
  // Together these make the fake batch report a folder that was not moved and now lies in a
  // recovery folder, so the page has to show the failure line, the warning and the path.
  page.engines.moveFails = true;
  page.engines.recoveryFolder = "/home/u/Projects/app/.Quarvel-Trash-7/node_modules";
  ASSERT_TRUE(moveNodeModules(page));
  const QStringList texts = statusTexts(*page.view);
  EXPECT_TRUE(texts.contains("node_modules · Not moved. Review again."));
  EXPECT_EQ(labelText(*page.view, "recoveryWarning"),
            "Preserved for recovery. Do not delete this folder:");
  EXPECT_EQ(labelText(*page.view, "recoveryPath"),
            QString::fromStdString(*page.engines.recoveryFolder));
  EXPECT_EQ(find(*page.view, "stopped"), nullptr);  // not stopped: no orange notice
  ASSERT_TRUE(testing::clickReveal(find<QPushButton>(*page.view, "revealRecovery")));
  // Exactly one entry, so the click revealed the recovery folder once and nothing else. The same
  // button is pressed again below with the folder reported as gone, and only then may the message
  // box appear.
  EXPECT_EQ(page.revealed, std::vector<std::string>{*page.engines.recoveryFolder});
  EXPECT_EQ(page.view->findChild<QMessageBox*>("locationUnavailable"), nullptr);
  page.revealFinds = false;
  ASSERT_TRUE(testing::clickReveal(find<QPushButton>(*page.view, "revealRecovery")));
  auto* gone = page.view->findChild<QMessageBox*>("locationUnavailable");
  ASSERT_NE(gone, nullptr);
  // The message ends with a blank line and the full path, so the user can still read where the
  // folder was expected.
  EXPECT_TRUE(gone->text().endsWith(QString::fromStdString("\n\n" + *page.engines.recoveryFolder)));
  gone->close();

  // A moved folder shows only its green line; a stopped move its notice.
  page.session().setOutcomes({{"node_modules", true, std::nullopt, std::nullopt}});
  // The outcomes just set replace the failed one and carry no recovery folder, so the path must
  // vanish. The error text is the stop message in English, which the notice exposes as its
  // accessible name.
  page.session().setError(CodexCleanupSession::stoppedText(true));
  EXPECT_TRUE(statusTexts(*page.view).contains("node_modules · Moved to Trash"));
  EXPECT_EQ(find(*page.view, "recoveryPath"), nullptr);
  EXPECT_EQ(find<QWidget>(*page.view, "stopped")->accessibleName(),
            "Stopped. Pending items remain in the project. Review again to continue.");
}

TEST(CodexProjectCleanupViewTest, NamesPathsAndNotesAreShownAsPlainText) {
  // The markup avoids a closing tag on purpose of the path: `</b>` would contain a slash and split
  // the name. As written, the last path component is the whole of `<b>x<br>`.
  const std::string root = "/home/u/code/<b>x<br>";
  Page page(true, true, oneProject(root));
  // Stored after the page was built, so the note's appearance also shows that the page follows
  // changes to the decisions.
  page.engines.decisions->set(root, CodexProjectDisposition::later, "<i>note</i>");
  auto* name = find<QLabel>(*page.view, "projectName");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "<b>x<br>");
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  auto* note = find<QLabel>(*page.view, "note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), "<i>note</i>");
  EXPECT_EQ(note->textFormat(), Qt::PlainText);
  page.click("analyze");
  settle([&] { return page.session().phase() == CodexCleanupPhase::reviewed; });
  EXPECT_EQ(labelText(*page.view, "selectedName"), "Selected project: <b>x<br>");
  EXPECT_EQ(find<QLabel>(*page.view, "selectedName")->textFormat(), Qt::PlainText);
}

// Walks one page through three states of the header: no project, a project free to analyze, and a
// project blocked by a mark. A second page then covers a running review.
TEST(CodexProjectCleanupViewTest, CategoryHeaderShowsWhyCleanupIsBlocked) {
  Page page(true, true);
  EXPECT_EQ(find<QPushButton>(*page.view, "discover")->text(), "Analyze");
  page.session().select("/home/u/code/app");
  EXPECT_EQ(find<QPushButton>(*page.view, "discover")->text(), "Change project");
  EXPECT_EQ(find(*page.view, "blockedNotice"), nullptr);
  EXPECT_TRUE(find(*page.view, "analyzeAgain")->isEnabled());

  // The mark is put on the parent folder, not on the selected project. `/home/u/code` being kept
  // must also block `/home/u/code/app`.
  page.engines.keep("/home/u/code");
  EXPECT_EQ(find(*page.view, "blockedNotice")->accessibleName(), "Kept · cleanup blocked");
  EXPECT_FALSE(find(*page.view, "analyzeAgain")->isEnabled());
  EXPECT_EQ(labelText(*page.view, "blockedNote"),
            "Change the status if you want to review it again. No files were moved.");
  // Damaged marks count as a block of their own: when they cannot be read, cleanup stays blocked
  // instead of being treated as unmarked. The language is switched on the live page, so its texts
  // have to be redrawn in place.
  page.engines.damageDecisions();
  page.view->setEnglish(false);
  EXPECT_EQ(find(*page.view, "blockedNotice")->accessibleName(),
            "Tus marcas no se pudieron verificar · limpieza bloqueada");

  // While a review runs "Analyze again" is gone and the note is locked.
  Page running(true, true);
  running.engines.holdReview = true;
  running.session().select("/home/u/code/app");
  running.controller().review();
  EXPECT_EQ(find(*running.view, "analyzeAgain"), nullptr);
  EXPECT_FALSE(find(*running.view, "discover")->isEnabled());
  // Looked up with `findChild`, so the check concerns the field's enabled state whether or not it
  // is visible at that moment.
  EXPECT_FALSE(running.view->findChild<QLineEdit*>("reminder")->isEnabled());
}

TEST(CodexProjectCleanupViewTest, ReviewContentFollowsTheModeAndTheItemCount) {
  struct Case {
    bool category;
    std::size_t items;
    bool selectAll;
  };
  // The "select all" box depends on both values: category mode shows it with three items but not
  // with two, and module mode does without it even with three.
  const Case cases[] = {{true, 2, false}, {true, 3, true}, {false, 3, false}};
  for (const Case& item : cases) {
    SCOPED_TRACE(std::to_string(item.items) + (item.category ? " category" : " module"));
    Page page(item.category, true, CodexDiscoveryReport{});
    // The fakes are refilled before `reviewed()`, because the review copies what they hold at that
    // point into the page. The blocked folder is listed apart and never counts among the item
    // titles.
    page.engines.items = {reviewItem(".build", 1'500'000, 12), reviewItem("node_modules", 2'000)};
    if (item.items == 3) page.engines.items.push_back(reviewItem("node_modules-b", 500));
    page.engines.blocked = {{"node_modules-c", CodexCleanupFailure::tracked}};
    page.reviewed();
    EXPECT_EQ(find(*page.view, "selectAll") != nullptr, item.selectAll);
    EXPECT_EQ(find(*page.view, "total") != nullptr, item.category);
    const auto titles = page.view->findChildren<QLabel*>("itemTitle");
    ASSERT_EQ(titles.size(), static_cast<qsizetype>(item.items));
    // The same folder is titled by its kind in category mode and by its name in module mode:
    // `.build` becomes "Temporary builds" in the first and stays `.build` in the second.
    EXPECT_TRUE(titles[0]->text().startsWith(item.category ? "Temporary builds · " : ".build · "));
    EXPECT_TRUE(titles[1]->text().startsWith(item.category ? "Regenerable dependencies · "
                                                           : "node_modules · "));
    EXPECT_TRUE(statusTexts(*page.view)
                    .contains("node_modules-c · " + QString::fromStdString(std::string(message(
                                                        CodexCleanupFailure::tracked, true)))));
    if (item.category) {
      // The total counts every eligible item, selected or not.
      std::int64_t total = 0;
      // With two items the sum is 1,500,000 + 2,000 = 1,502,000 bytes, and the third adds 500. The
      // blocked folder adds nothing.
      for (const auto& reviewed : page.engines.items) total += reviewed.logicalBytes;
      EXPECT_EQ(labelText(*page.view, "total"),
                "You can clean " + codex_project_texts::fileBytes(total));
      // Nothing has been selected yet, so the move button must be off although there is something
      // to clean.
      EXPECT_FALSE(find(*page.view, "moveToTrash")->isEnabled());
    } else {
      auto* acknowledge = find<QCheckBox>(*page.view, "acknowledge");
      // Acknowledging makes sense only for a selection, so the box starts disabled and is used
      // only after a first item has been toggled.
      EXPECT_FALSE(acknowledge->isEnabled());
      EXPECT_FALSE(find(*page.view, "continue")->isEnabled());
      // One card, acknowledged, then another: acknowledge again.
      page.view->findChildren<QCheckBox*>("itemToggle")[0]->click();
      // Widgets are searched for again after each click instead of being kept in a variable, so
      // the checks hold whether the page updates its widgets or replaces them.
      find<QCheckBox>(*page.view, "acknowledge")->click();
      EXPECT_TRUE(find(*page.view, "continue")->isEnabled());
      page.view->findChildren<QCheckBox*>("itemToggle")[1]->click();
      // The acknowledgement covers the exact selection it was given for. Adding a second folder
      // must clear it, or the user could move something never confirmed.
      EXPECT_FALSE(page.session().acknowledged());
      EXPECT_FALSE(find(*page.view, "continue")->isEnabled());
      EXPECT_NE(page.view->findChildren<QLabel*>().end(),
                std::find_if(page.view->findChildren<QLabel*>().begin(),
                             page.view->findChildren<QLabel*>().end(), [](QLabel* label) {
                               return label->text() == "Package.swift + Package.resolved";
                             }));
    }
    if (item.selectAll) {
      find<QCheckBox>(*page.view, "selectAll")->click();
      // One click selects all three items. Clearing any one of them must then clear the "select
      // all" box too, since it stands for the complete selection.
      EXPECT_EQ(page.session().selected().size(), 3u);
      EXPECT_TRUE(find<QCheckBox>(*page.view, "selectAll")->isChecked());
      page.view->findChildren<QCheckBox*>("itemToggle")[0]->click();
      EXPECT_FALSE(find<QCheckBox>(*page.view, "selectAll")->isChecked());
    }
  }
}

TEST(CodexProjectCleanupViewTest, AFolderBlockedByARecoveryFolderNamesIt) {
  Page page(true, true, CodexDiscoveryReport{});
  page.engines.items = {};
  page.engines.blocked = {{".build", CodexCleanupFailure::recoveryFolder}};
  // The block reason alone carries no path. The page has to take it from the stranded recovery
  // folders and put it into the sentence for `.build`.
  page.engines.stranded.recoveryFolders = {"/p/app/.Quarvel-Trash-1"};
  page.reviewed();
  const QStringList texts = statusTexts(*page.view);
  EXPECT_TRUE(texts.contains(
      ".build · An interrupted move to Trash left the hidden recovery folder "
      "/p/app/.Quarvel-Trash-1, which "
      "may hold your data. Check it on the Trash page. Until then nothing beside that folder "
      "can be selected, so nothing else moves before your data is safe."))
      << texts.join('\n').toStdString();
}

// An interrupted move took the project's only generated folder: above the
// notice that nothing is left to clean, a line names the move and leads to
// the Trash page.
TEST(CodexProjectCleanupViewTest, AnInterruptedMoveInTheProjectIsNamedAboveTheEmptyNotice) {
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    Page page(true, english, CodexDiscoveryReport{});
    // Neither an item nor a blocked folder is left, so the stranded recovery folder is the only
    // trace of the interrupted move.
    page.engines.items = {};
    page.engines.blocked = {};
    page.engines.stranded.recoveryFolders = {"/p/app/.Quarvel-Trash-1"};
    page.reviewed();
    const QStringList texts = statusTexts(*page.view);
    const QString line = recoveryInProjectText("/p/app/.Quarvel-Trash-1", english);
    const QString empty = english ? "This project has no supported generated files to clean."
                                  : "Este proyecto no tiene generados compatibles para limpiar.";
    // Both presence checks must come before the order check: `indexOf` gives -1 for a missing
    // text, which would compare as "above" and let the order check pass.
    ASSERT_TRUE(texts.contains(line)) << texts.join('\n').toStdString();
    ASSERT_TRUE(texts.contains(empty)) << texts.join('\n').toStdString();
    EXPECT_LT(texts.indexOf(line), texts.indexOf(empty));
    // The spy watches the shared notifications object. It is created anew in each round, so the
    // count expected is one per language.
    QSignalSpy opened(&AppNotifications::shared(), &AppNotifications::openTrashPage);
    auto* open = find<QPushButton>(*page.view, "openTrashPage");
    EXPECT_EQ(open->text(), openTrashPageButton(english));
    open->click();
    EXPECT_EQ(opened.count(), 1);
  }
}

TEST(CodexProjectCleanupViewTest, TheAlertMovesOnlyOnItsDestructiveButton) {
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    Page page(true, false);
    page.reviewed();
    // Toggles the second item of the default review, which is `node_modules`, as the outcome line
    // at the end shows.
    page.view->findChildren<QCheckBox*>("itemToggle")[1]->click();
    page.click("moveToTrash");
    auto* alert = page.view->findChild<QMessageBox*>("confirmation");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "¿Mover la selección a Papelera?");
    EXPECT_EQ(alert->informativeText(), page.controller().confirmationMessage());
    alert->findChild<QPushButton*>(confirm ? "confirmMove" : "cancelMove")->click();
    // After a cancel the phase never becomes finished, so this waits until `settle` gives up. That
    // leaves time for an unwanted move to start and be counted in `batches`.
    settle([&] { return page.session().phase() == CodexCleanupPhase::finished; });
    // The pending confirmation has to be withdrawn on both paths, or the alert could return after
    // a cancel.
    EXPECT_FALSE(page.controller().confirm());
    EXPECT_EQ(page.engines.batches, confirm ? 1 : 0);
    if (confirm) {
      EXPECT_TRUE(statusTexts(*page.view).contains("node_modules · Movido a Papelera"));
    }
  }
}

TEST(CodexProjectCleanupViewTest, AloneThePageIsAFixedWindowWithClose) {
  Page page(false, true, CodexDiscoveryReport{}, /*hosted=*/false);
  EXPECT_EQ(page.view->size(), CodexProjectCleanupView::standaloneSize);
  ASSERT_NE(find(*page.view, "close"), nullptr);
  EXPECT_EQ(find<QPushButton>(*page.view, "close")->text(), "Close");
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// The finished stage's title warns unless every folder moved, and its hint
// names the buttons that the page's own header shows.
TEST(CodexProjectCleanupViewTest, TheFinishedStageWarnsOnFailuresAndNamesItsOwnButtons) {
  // One finished page per mode serves all three cases. The real batch brings the session to its
  // finished phase, and afterwards only the list of outcomes is replaced.
  struct Mode {
    bool category;
    bool english;
    const char* hint;
  };
  const Mode modes[] = {
      {true, true,
       "To check remaining or restored folders, press Analyze again. Change project runs a new "
       "search; it does not reuse the previous inventory."},
      {true, false,
       "Para comprobar lo que queda o una carpeta recuperada, pulsa Volver a analizar. Cambiar "
       "proyecto hace una búsqueda nueva; no reutiliza el inventario anterior."},
      {false, true,
       "To check remaining or restored folders, press Review now. Back to projects runs a new "
       "search; it does not reuse the previous inventory."},
  };
  struct Case {
    const char* name;
    // One flag per folder, in the order `.build`, `node_modules`. For example `{true, false}`
    // means that `.build` moved and `node_modules` did not, which gives the headline "some" and
    // the warning symbol.
    std::vector<bool> moved;
    const char* outcome;
    const char* symbol;
  };
  const Case cases[] = {
      {"all", {true, true}, "all", "checkmark.circle"},
      {"some", {true, false}, "some", "exclamationmark.triangle"},
      {"none", {false, false}, "none", "exclamationmark.triangle"},
  };
  const QColor orange(255, 149, 0);
  for (const Mode& mode : modes) {
    SCOPED_TRACE(std::string(mode.category ? "category " : "module ") +
                 (mode.english ? "en" : "es"));
    Page page(mode.category, mode.english, oneProject("/home/u/Projects/app"));
    page.reviewed();
    page.controller().setAllSelected(true);
    page.controller().setAcknowledged(true);
    page.controller().requestMove();
    page.controller().confirmMove();
    ASSERT_TRUE(settle([&] { return page.session().phase() == CodexCleanupPhase::finished; }));
    EXPECT_EQ(find<QWidget>(*page.view, "afterMove")->accessibleName(),
              QString::fromUtf8(mode.hint));
    // Every button a hint names is on the page.
    if (mode.category) {
      EXPECT_NE(find(*page.view, "analyzeAgain"), nullptr);
      EXPECT_EQ(find(*page.view, "reviewNow"), nullptr);
    }
    for (const Case& testCase : cases) {
      SCOPED_TRACE(testCase.name);
      std::vector<TrashMoveOutcome> outcomes;
      for (std::size_t index = 0; index < testCase.moved.size(); ++index) {
        outcomes.push_back({index == 0 ? ".build" : "node_modules",
                            static_cast<bool>(testCase.moved[index]), std::nullopt, std::nullopt});
      }
      page.session().setOutcomes(outcomes);
      settle();
      // The headline publishes its state as dynamic properties, which lets the test tell the icon
      // and the case apart without looking at pixels.
      auto* headline = find<QWidget>(*page.view, "outcomeHeadline");
      ASSERT_NE(headline, nullptr);
      EXPECT_EQ(headline->property("outcome").toString(), QString::fromLatin1(testCase.outcome));
      EXPECT_EQ(headline->property("symbol").toString(), QString::fromLatin1(testCase.symbol));
      auto* title = find<QLabel>(*page.view, "stageTitle");
      // Checks both directions at once: the title must be orange for "some" and "none", and must
      // not be orange for "all".
      EXPECT_EQ(title->palette().color(QPalette::WindowText) == orange,
                std::string(testCase.outcome) != "all");
    }
  }
}

// In category mode the invitation names the page's Analyze again.
TEST(CodexProjectCleanupViewTest, TheCategoryInvitationNamesAnalyzeAgain) {
  Page page(true, true, oneProject("/home/u/Projects/app"));
  page.session().select("/home/u/Projects/app");
  settle();
  // Only the beginning is fixed, so the rest of the invitation may change. The button it names
  // must be on the page, as the last check demands.
  EXPECT_TRUE(find<QWidget>(*page.view, "invitation")
                  ->accessibleName()
                  .startsWith("Press Analyze again to check this project."));
  EXPECT_NE(find(*page.view, "analyzeAgain"), nullptr);
}

// A recovery folder on a mount that never answers, or answers late: the
// page checks it in a task while the window goes on.
TEST(CodexProjectCleanupViewTest, ARecoveryFolderOnAStalledMountIsCheckedInATask) {
  // Kept outside the callback because the returned button belongs to this page and is used after
  // the callback has returned.
  std::unique_ptr<Page> page;
  testing::expectRevealOverStalledMounts(
      [&](const std::string& folder, const FileManagerCalls& calls) -> testing::RevealPage {
        // Passing `calls` makes the page use the production reveal service, so the stalled mount
        // is met by the page's own code and not by the recorder in `Page`.
        page = std::make_unique<Page>(false, true, CodexDiscoveryReport{}, true, calls);
        page->engines.moveFails = true;
        page->engines.recoveryFolder = folder;
        page->reviewed();
        page->controller().setItemSelected("node_modules", true);
        page->controller().setAcknowledged(true);
        page->controller().requestMove();
        page->controller().confirmMove();
        if (!settle([&] { return page->session().phase() == CodexCleanupPhase::finished; })) {
          // An empty result tells the caller that the page never reached the stage with the reveal
          // button.
          return {};
        }
        return {find<QPushButton>(*page->view, "revealRecovery"), folder};
      },
      "ShowFolders");
}

// In the window's default 900×600, beside the sidebar and below the module
// header, the page's longest lines wrap: a recovery folder to keep after a
// move, and a folder held back by one, in either language.
TEST(CodexProjectCleanupViewTest, ARecoveryFolderFitsTheDefaultWindow) {
  const std::string recovery =
      "/home/usuario/Proyectos/aplicacion-de-escritorio/.Quarvel-Trash-"
      "6F9619FF-8B86-D011-B42D-00C04FC964FF/node_modules";
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    {
      Page page(false, english, CodexDiscoveryReport{});
      // Leaves 672×544 for the page. The host is resized before the long path appears, so the text
      // is laid out at the width being tested.
      page.host->resize(900 - 228, 600 - 56);
      page.engines.moveFails = true;
      page.engines.recoveryFolder = recovery;
      ASSERT_TRUE(moveNodeModules(page));
      ASSERT_NE(find(*page.view, "recoveryPath"), nullptr);
      settle();  // the scroll area takes the new content's height
      const QStringList faults = testing::layoutFaults(*page.host);
      EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }
    {
      Page page(true, english, CodexDiscoveryReport{});
      page.host->resize(900 - 228, 600 - 56);
      page.engines.items = {};
      page.engines.blocked = {{".build", CodexCleanupFailure::recoveryFolder}};
      // Cuts off the last component, `/node_modules`, because here the recovery folder itself is
      // named, whereas the failed move above names the folder kept inside it.
      page.engines.stranded.recoveryFolders = {recovery.substr(0, recovery.rfind('/'))};
      page.reviewed();
      settle();  // the scroll area takes the new content's height
      const QStringList faults = testing::layoutFaults(*page.host);
      EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }
  }
}

}  // namespace
}  // namespace quarvel
