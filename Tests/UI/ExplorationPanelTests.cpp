/*
 * Tests how the exploration panel turns a state into widgets, and which of those widgets survive
 * when another state is drawn. States come from fixture, a finished walk, or from running, the
 * same walk still busy and with entries that can be selected; tests change a few fields and hand
 * the result to display. The earlier tests look at texts, blocks, buttons and signals. The later
 * ones draw twice into one panel and compare its rebuild count, guarded widget pointers or layout
 * requests. Dropped widgets may wait for deferred deletion, so the search helpers here deliver
 * those events first.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Support/TestLocalizers.h"
#include "UI/Diagnostics/ExplorationPanel.h"
#include "UI/Diagnostics/ExplorationTexts.h"
#include "UI/Diagnostics/ExploredEntryRow.h"
#include "UI/Pages/RecoveryFolderText.h"

namespace quarvel {
namespace {

using test_localizers::english;

// Plays the window: keeps the page and redraws.
struct ExplorationPanelHarness {
  ExplorationPanel panel;
  ExplorationPanelState state;

  explicit ExplorationPanelHarness(ExplorationPanelState initial) : state(std::move(initial)) {
    // The panel only reports which page was chosen; nothing changes until the owner stores the
    // page and draws again. The lambda holds this harness by address, which is sound because the
    // panel that emits the signal is a member and dies with it.
    QObject::connect(&panel, &ExplorationPanel::directFilePageChosen, [this](std::size_t page) {
      state.directFilePage = page;
      panel.display(english, state);
    });
    panel.display(english, state);
  }
  // Deletes at once what was handed to deleteLater. Without it a search after a redraw could still
  // find a widget of the previous drawing, since no event loop runs between the steps of a test.
  void settle() const { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  template <typename T>
  T* find(const char* name) const {
    // The result is null when no such child exists, and some tests check for exactly that. Others
    // use it directly, so there the block must be present.
    settle();
    return panel.findChild<T*>(QString::fromUtf8(name));
  }
  std::vector<std::string> rowNames(const char* rowName) const {
    settle();
    std::vector<std::string> names;
    // The names come in the order findChildren yields the rows, and the tests take that as the
    // order on screen.
    for (ExploredEntryRow* row : panel.findChildren<ExploredEntryRow*>(QString::fromUtf8(rowName))) {
      names.push_back(row->name().toStdString());
    }
    return names;
  }
};

// A finished walk with two folders, one recovery folder and 120 listed files. At 50 rows a page
// the files fill pages of 50, 50 and 20, so there is a first, a middle and a short last page to
// test.
ExplorationPanelState fixture() {
  FolderScanProgress progress(812, 67, 8.9);
  progress.traversalFinished = true;
  progress.largestFolders = {{"Photos", 3'000'000, std::nullopt}, {"Empty", 0, std::nullopt}};
  progress.recoveryDirectories = {".quarvel-trash-1"};
  // Index 0 gets a name with markup; the others are named 100 above their index, so index 100 is
  // "file200". Sizes fall from 120 bytes to 1, and the last is then set to 0 to cover an empty
  // file.
  for (int index = 0; index < 120; ++index) {
    progress.directFiles.push_back(
        {index == 0 ? "<b>x</b>" : "file" + std::to_string(100 + index), 120 - index, {}});
  }
  progress.directFiles.back().logicalBytes = 0;
  // More than the 120 entries in the list, so the note has to show the observed and the listed
  // count as two different figures.
  progress.directFileCount = 130;
  ExplorationPanelState state;
  state.exploreLargeFolders = true;
  state.progress = progress;
  return state;
}

TEST(ExplorationPanelTest, FixtureShowsItsCountsAndPagesItsFiles) {
  ExplorationPanelHarness harness(fixture());
  // The elapsed 8.9 seconds are shown as 8: the fraction is cut off, not rounded.
  EXPECT_EQ(harness.find<QLabel>("progressSummary")->text(),
            QStringLiteral("Visited: 812 \u00B7 Candidates: 67 \u00B7 Elapsed seconds: 8"));
  EXPECT_EQ(harness.find<QLabel>("explorationStatus")->text(),
            QStringLiteral("Traversal coverage"));
  EXPECT_TRUE(harness.find<QLabel>("directFilesNote")
                  ->text()
                  .contains(QStringLiteral("Observed: 130 \u00B7 In list: 120.")));
  EXPECT_EQ(harness.rowNames("folderRow"), (std::vector<std::string>{"Photos", "Empty"}));
  EXPECT_NE(harness.find<QLabel>("recoveryTitle"), nullptr);

  auto files = harness.rowNames("fileRow");
  ASSERT_EQ(files.size(), 50u);
  EXPECT_EQ(files.front(), "<b>x</b>");
  // Markup in a name is part of the name: it is measured and read as written.
  const auto* markup = harness.panel.findChildren<ExploredEntryRow*>(QStringLiteral("fileRow")).front();
  EXPECT_EQ(markup->accessibleName(), QStringLiteral("<b>x</b>"));
  EXPECT_GT(markup->sizeHint().width(),
            markup->fontMetrics().horizontalAdvance(QStringLiteral("<b>x</b>")));
  EXPECT_EQ(harness.find<QLabel>("filePage")->text(), QStringLiteral("File page 1 / 3"));
  EXPECT_FALSE(harness.find<QPushButton>("previousFiles")->isEnabled());

  QTest::mouseClick(harness.find<QPushButton>("nextFiles"), Qt::LeftButton);
  // The button is looked up again because the first click has already made the harness redraw the
  // panel.
  QTest::mouseClick(harness.find<QPushButton>("nextFiles"), Qt::LeftButton);
  files = harness.rowNames("fileRow");
  ASSERT_EQ(files.size(), 20u);
  // Page 3 starts at index 2 * 50 = 100, which is "file200", and holds the remaining 120 - 100 =
  // 20 files.
  EXPECT_EQ(files.front(), "file200");
  EXPECT_EQ(harness.find<QLabel>("filePage")->text(), QStringLiteral("File page 3 / 3"));
  EXPECT_FALSE(harness.find<QPushButton>("nextFiles")->isEnabled());
  // The last file is empty: the file manager's style writes it "0 B".
  const auto rows = harness.panel.findChildren<ExploredEntryRow*>(QStringLiteral("fileRow"));
  EXPECT_EQ(rows.back()->sizeText(), QStringLiteral("0 B"));

  QTest::mouseClick(harness.find<QPushButton>("previousFiles"), Qt::LeftButton);
  EXPECT_EQ(harness.find<QLabel>("filePage")->text(), QStringLiteral("File page 2 / 3"));
}

// The recovery folder's button reports through the same signal as the folder rows. Three clicks
// therefore give two folder requests, in click order, and one file request.
TEST(ExplorationPanelTest, RevealButtonsNameTheirEntryAndAreOffWhileBusy) {
  ExplorationPanelHarness harness(fixture());
  QSignalSpy folders(&harness.panel, &ExplorationPanel::revealFolderRequested);
  QSignalSpy files(&harness.panel, &ExplorationPanel::revealFileRequested);
  QWidget* photos = harness.panel.findChildren<QWidget*>(QStringLiteral("folderRow")).front();
  QTest::mouseClick(photos->findChild<QPushButton*>(), Qt::LeftButton);
  QWidget* markup = harness.panel.findChildren<QWidget*>(QStringLiteral("fileRow")).front();
  QTest::mouseClick(markup->findChild<QPushButton*>(), Qt::LeftButton);
  QTest::mouseClick(harness.find<QPushButton>("revealRecovery"), Qt::LeftButton);
  ASSERT_EQ(folders.count(), 2);
  EXPECT_EQ(folders.at(0).at(0).toString(), QStringLiteral("Photos"));
  EXPECT_EQ(folders.at(1).at(0).toString(), QStringLiteral(".quarvel-trash-1"));
  ASSERT_EQ(files.count(), 1);
  // The signal carries the name with its markup untouched, so the receiver can find the file by
  // it.
  EXPECT_EQ(files.at(0).at(0).toString(), QStringLiteral("<b>x</b>"));

  harness.state.busy = true;
  harness.panel.display(english, harness.state);
  // Clears dropped buttons first; the loop below looks at whatever buttons are still children,
  // including any left from the drawing before.
  harness.settle();
  for (QPushButton* button : harness.panel.findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
  }
  EXPECT_FALSE(harness.find<QCheckBox>("exploreLargeFolders")->isEnabled());
}

// Each scope draws a fresh panel from its own state, so no block can be left over from the case
// before.
TEST(ExplorationPanelTest, BlocksFollowTheirConditions) {
  {
    ExplorationPanelState off;  // no exploration, no progress
    ExplorationPanelHarness harness(off);
    EXPECT_EQ(harness.find<QCheckBox>("excludeDependencies"), nullptr);
    EXPECT_EQ(harness.find<QLabel>("progressSummary"), nullptr);
  }
  {
    ExplorationPanelState state = fixture();
    // The list keeps its 120 entries, yet no file row may appear: an observed count of zero is
    // enough to drop the block. The folder rows stay.
    state.progress->directFileCount = 0;
    state.progress->paused = true;
    state.progress->budgetPause = true;
    state.progress->directoryLimit = true;
    state.busy = true;
    ExplorationPanelHarness harness(state);
    EXPECT_TRUE(harness.rowNames("fileRow").empty());
    EXPECT_EQ(harness.rowNames("folderRow").size(), 2u);
    EXPECT_EQ(harness.find<QLabel>("explorationStatus")->text(),
              QStringLiteral("Paused \u00B7 continue or finish"));
    // The budget note exists even when it does not apply, so the test asks for its visibility, not
    // its presence. isVisibleTo answers relative to the panel and so works although the panel is
    // never shown.
    EXPECT_TRUE(harness.find<QLabel>("budgetNote")->isVisibleTo(&harness.panel));
    EXPECT_NE(harness.find<QLabel>("directoryLimit"), nullptr);
  }
  {
    ExplorationPanelState state = fixture();
    state.progress->paused = true;  // asked by the user: no budget note
    state.busy = true;
    ExplorationPanelHarness harness(state);
    EXPECT_FALSE(harness.find<QLabel>("budgetNote")->isVisibleTo(&harness.panel));
  }
  {
    ExplorationPanelState state = fixture();
    // Exactly one full page needs no pager. directFileCount is still 130 here, so the pager goes
    // by the files listed, not by those observed.
    state.progress->directFiles.resize(50);
    ExplorationPanelHarness harness(state);
    EXPECT_EQ(harness.find<QLabel>("filePage"), nullptr);
  }
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

TEST(ExplorationPanelTest, ARecoveryFolderNamesItsItemThePageThatPutsItBackAndWhyNothingIsPicked) {
  const Localizer spanish(AppLanguage::spanish, {}, "MX");
  for (const Localizer* localizer : {&english, &spanish}) {
    // The language is told by the address of the localizer, which is why the loop runs over
    // pointers and not over copies.
    const bool en = localizer == &english;
    SCOPED_TRACE(en ? "English" : "Spanish");
    ExplorationPanelState state = fixture();
    state.progress->recoveryDirectories = {".Quarvel-Trash-1", ".Quarvel-Trash-2"};
    // Matched to the folders by position: the first holds "report", and the empty name of the
    // second must give the sentence for an item that could not be named.
    state.progress->recoveryItems = {"report", ""};
    ExplorationPanel panel;
    panel.display(*localizer, state);
    QStringList items;
    for (const QLabel* line : panel.findChildren<QLabel*>(QStringLiteral("recoveryItem"))) {
      items << line->text();
    }
    EXPECT_EQ(items, (QStringList{en ? QStringLiteral("Holds “report”.")
                                     : QStringLiteral("Contiene «report»."),
                                  en ? QStringLiteral("Holds an item that could not be named.")
                                     : QStringLiteral("Contiene un elemento que no se pudo "
                                                      "identificar.")}));
    const QString note = panel.findChild<QLabel*>(QStringLiteral("recoveryNote"))->text();
    EXPECT_TRUE(note.contains(en ? QStringLiteral("from the Trash page")
                                 : QStringLiteral("desde la página Papelera")))
        << note.toStdString();
    EXPECT_TRUE(note.contains(en ? QStringLiteral("nothing in this folder can be selected")
                                 : QStringLiteral("no se puede seleccionar nada en esta carpeta")))
        << note.toStdString();
    // Not out of date until the Trash page deals with one of them.
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("recoveryOutOfDate")), nullptr);
    // Only this flag changes between the two drawings, so the label found afterwards is due to it
    // alone.
    state.recoveryOutOfDate = true;
    panel.display(*localizer, state);
    auto* stale = panel.findChild<QLabel*>(QStringLiteral("recoveryOutOfDate"));
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(stale->text(), recoveryResolvedNote(en));
    // The line above compares with the shared text function, so this one checks separately that
    // the text names the button to press.
    EXPECT_TRUE(stale->text().contains(en ? QStringLiteral("“Scan folder”")
                                          : QStringLiteral("«Analizar carpeta»")));
  }
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// A walk in progress in a folder whose entries can go to the Trash: toggles,
// select-all, two subfolders and a page of the folder's files.
ExplorationPanelState running() {
  ExplorationPanelState state = fixture();
  state.busy = true;
  state.progress->traversalFinished = false;
  // Left empty so that a recovery folder appearing later is a change of the panel's blocks.
  state.progress->recoveryDirectories.clear();
  // Unlike the fixture's folders, these carry a file identity. A change that reorders them has to
  // move name and identity together.
  state.progress->largestFolders = {{"Photos", 3'000'000, FileIdentity{1, 10}},
                                    {"Music", 2'000'000, FileIdentity{1, 11}}};
  state.trash.scopeExists = true;
  state.trash.supportsTrashReview = true;
  // Names the same entries as largestFolders. Changes below that bring in another folder update
  // both, to keep the rows and the selectable set in step.
  state.trash.shown = {QStringLiteral("Photos"), QStringLiteral("Music")};
  return state;
}

// Lists the panel's current widgets through guarded pointers, which turn null when their widget is
// deleted. Raw pointers would dangle, and a new widget at a reused address could pass for the old
// one. Pending deletions are delivered first, so the list holds no widget already on its way out.
std::vector<QPointer<QWidget>> widgetsOf(const ExplorationPanel& panel) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::vector<QPointer<QWidget>> widgets;
  for (QWidget* widget : panel.findChildren<QWidget*>()) widgets.emplace_back(widget);
  return widgets;
}

// The label must exist, since the result of the search is used without a check.
QString text(const ExplorationPanel& panel, const char* name) {
  return panel.findChild<QLabel*>(QString::fromUtf8(name))->text();
}

// What a walk changes between two snapshots without changing the panel's
// blocks: each is drawn in the widgets already there, a row made for each
// entry more, none deleted or made again.
TEST(ExplorationPanelTest, ChangedFiguresAndEntriesAreDrawnInTheWidgetsAlreadyThere) {
  // One case: a label for the failure trace, an edit applied to a fresh running state, and a check
  // of the panel after the second drawing.
  struct Change {
    const char* what;
    std::function<void(ExplorationPanelState&)> change;
    std::function<void(const ExplorationPanel&)> check;
  };
  const auto rowTexts = [](const ExplorationPanel& panel, const char* rowName, std::size_t index) {
    const auto rows = panel.findChildren<ExploredEntryRow*>(QString::fromUtf8(rowName));
    // A missing row gives an empty list, so the comparison fails with a readable message and
    // nothing is read out of range.
    if (index >= static_cast<std::size_t>(rows.size())) return QStringList{};
    ExploredEntryRow* row = rows[static_cast<qsizetype>(index)];
    QStringList texts{row->name(), row->sizeText(), row->findChild<QPushButton*>()->accessibleName()};
    // Added only when the row has a toggle. An expected list of four texts therefore also proves
    // that the toggle is there.
    if (auto* toggle = row->findChild<QCheckBox*>()) texts << toggle->accessibleName();
    return texts;
  };
  // Some checks hold rowTexts by reference, so this list must not outlive the function that
  // declares it.
  const std::vector<Change> changes = {
      {"counts and time",
       [](ExplorationPanelState& state) {
         state.progress->visited = 25'000;
         state.progress->matches = 70;
         state.progress->elapsed = 12.5;
       },
       [](const ExplorationPanel& panel) {
         EXPECT_EQ(text(panel, "progressSummary"),
                   QStringLiteral("Visited: 25,000 \u00B7 Candidates: 70 \u00B7 Elapsed seconds: 12"));
       }},
      {"the folders' sizes, which turns their order",
       [](ExplorationPanelState& state) {
         // Music grows past Photos, so the first row, made for Photos, must now show Music's name,
         // size and both accessible names.
         state.progress->largestFolders = {{"Music", 4'000'000, FileIdentity{1, 11}},
                                           {"Photos", 3'500'000, FileIdentity{1, 10}}};
       },
       [&](const ExplorationPanel& panel) {
         EXPECT_EQ(rowTexts(panel, "folderRow", 0),
                   (QStringList{"Music", "4 MB", "Show in file manager: Music", "Select Music"}));
         EXPECT_EQ(rowTexts(panel, "folderRow", 1),
                   (QStringList{"Photos", "3.5 MB", "Show in file manager: Photos",
                                "Select Photos"}));
       }},
      {"a folder overtaken by another",
       [](ExplorationPanelState& state) {
         // The number of rows stays at two; the second is redrawn from Music to Videos.
         state.progress->largestFolders[1] = {"Videos", 2'500'000, FileIdentity{1, 12}};
         state.trash.shown = {QStringLiteral("Photos"), QStringLiteral("Videos")};
       },
       [&](const ExplorationPanel& panel) {
         EXPECT_EQ(rowTexts(panel, "folderRow", 1).value(0), QStringLiteral("Videos"));
       }},
      {"a folder more",
       [](ExplorationPanelState& state) {
         // The one case that needs a new folder row. The rows already there must survive it, and
         // select-all must count three items instead of two.
         state.progress->largestFolders.push_back({"Videos", 1'000, FileIdentity{1, 12}});
         state.trash.shown.insert(QStringLiteral("Videos"));
       },
       [&](const ExplorationPanel& panel) {
         EXPECT_EQ(rowTexts(panel, "folderRow", 2),
                   (QStringList{"Videos", "1 KB", "Show in file manager: Videos",
                                "Select Videos"}));
         EXPECT_EQ(panel.findChild<QCheckBox*>(QStringLiteral("selectAllShown"))->text(),
                   QStringLiteral("Select all shown items (3)"));
       }},
      {"coverage counts",
       [](ExplorationPanelState& state) {
         state.progress->errors = 2;
         state.progress->safetySkipped = 7;
       },
       [](const ExplorationPanel& panel) {
         EXPECT_TRUE(text(panel, "coverageSummary").contains(QStringLiteral("Safety skips: 7")));
         EXPECT_TRUE(text(panel, "coverageSummary").contains(QStringLiteral("Read errors: 2")));
       }},
      {"more files observed and listed",
       [](ExplorationPanelState& state) {
         state.progress->directFileCount = 400;
         // Adds 60 entries to the 120, and 180 files at 50 a page make 4 pages. The first page
         // keeps its 50 rows, so no row has to go.
         state.progress->directFiles.resize(180, {"late", 1, {}});
       },
       [](const ExplorationPanel& panel) {
         EXPECT_TRUE(text(panel, "directFilesNote")
                         .contains(QStringLiteral("Observed: 400 \u00B7 In list: 180.")));
         EXPECT_EQ(text(panel, "filePage"), QStringLiteral("File page 1 / 4"));
       }},
      {"a pause the person asked for",
       [](ExplorationPanelState& state) { state.progress->paused = true; },
       [](const ExplorationPanel& panel) {
         EXPECT_EQ(text(panel, "explorationStatus"),
                   QStringLiteral("Paused \u00B7 continue or finish"));
         EXPECT_FALSE(panel.findChild<QLabel*>(QStringLiteral("budgetNote"))->isVisibleTo(&panel));
       }},
      {"the walk ended: what it turned off comes back on",
       [](ExplorationPanelState& state) {
         // The starting state is busy, which turns the panel's controls off. The second drawing
         // has to enable the same widgets again without replacing them.
         state.busy = false;
         state.progress->traversalFinished = true;
       },
       [](const ExplorationPanel& panel) {
         EXPECT_EQ(text(panel, "explorationStatus"), QStringLiteral("Traversal coverage"));
         EXPECT_TRUE(panel.findChild<QCheckBox*>(QStringLiteral("exploreLargeFolders"))
                         ->isEnabled());
         EXPECT_TRUE(panel.findChild<QWidget*>(QStringLiteral("advancedReview"))->isEnabled());
         for (const char* rowName : {"folderRow", "fileRow"}) {
           for (QWidget* row : panel.findChildren<QWidget*>(QString::fromUtf8(rowName))) {
             EXPECT_TRUE(row->findChild<QPushButton*>()->isEnabled()) << rowName;
           }
         }
         EXPECT_TRUE(panel.findChild<QPushButton*>(QStringLiteral("nextFiles"))->isEnabled());
       }},
      {"the automatic pause",
       [](ExplorationPanelState& state) {
         state.progress->paused = true;
         state.progress->budgetPause = true;
       },
       [](const ExplorationPanel& panel) {
         EXPECT_EQ(text(panel, "explorationStatus"),
                   QStringLiteral("Paused \u00B7 continue or finish"));
         EXPECT_TRUE(panel.findChild<QLabel*>(QStringLiteral("budgetNote"))->isVisibleTo(&panel));
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    ExplorationPanelState state = running();
    ExplorationPanel panel;
    panel.display(english, state);
    // Read after the first drawing, so that building the panel for the first time does not count.
    const std::size_t rebuilds = panel.rebuilds();
    const std::vector<QPointer<QWidget>> before = widgetsOf(panel);
    change.change(state);
    panel.display(english, state);
    // The count catches a rebuild of the whole panel; the pointers below catch a single widget
    // that was replaced without one.
    EXPECT_EQ(panel.rebuilds(), rebuilds);
    const std::vector<QPointer<QWidget>> after = widgetsOf(panel);
    for (const QPointer<QWidget>& widget : before) {
      ASSERT_FALSE(widget.isNull()) << "a widget was deleted";
      // Being alive is not enough: the widget must still be inside the panel. Widgets that are new
      // are allowed, as when a row is added.
      EXPECT_NE(std::ranges::find(after, widget), after.end());
    }
    change.check(panel);
  }
}

// Another page of files keeps the rows it still needs and the rest of the
// panel; the rows it no longer needs go.
TEST(ExplorationPanelTest, AnotherPageOfFilesKeepsThePanelAndTheRowsItStillNeeds) {
  ExplorationPanelState state = running();
  ExplorationPanel panel;
  panel.display(english, state);
  const std::size_t rebuilds = panel.rebuilds();
  const QPointer<QWidget> status = panel.findChild<QLabel*>(QStringLiteral("explorationStatus"));
  const auto rows = panel.findChildren<QWidget*>(QStringLiteral("fileRow"));
  ASSERT_EQ(rows.size(), 50);
  // The first page has 50 rows and the last has 20. Row 0 is therefore still needed and gets
  // redrawn as "file200", while row 49 is left over and must be deleted.
  const QPointer<QWidget> first = rows.front();
  const QPointer<QWidget> last = rows.back();
  state.directFilePage = 2;
  panel.display(english, state);
  // Without this the surplus rows could still be alive, and both the null check and the row count
  // would see them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(panel.rebuilds(), rebuilds);
  EXPECT_FALSE(status.isNull());
  EXPECT_FALSE(first.isNull());
  EXPECT_TRUE(last.isNull());
  EXPECT_EQ(panel.findChildren<QWidget*>(QStringLiteral("fileRow")).size(), 20);
  EXPECT_EQ(qobject_cast<ExploredEntryRow*>(first.data())->name(), QStringLiteral("file200"));
}

// What changes the panel's blocks, or its language, builds it anew, with what
// it then shows.
TEST(ExplorationPanelTest, AChangedStructureIsBuiltAnew) {
  const Localizer spanish(AppLanguage::spanish, {}, "MX");
  // Like the cases above, but with the localizer for the second drawing. The widget name is null
  // where only the language changes, since no block is added then.
  struct Change {
    const char* what;
    std::function<void(ExplorationPanelState&)> change;
    const char* shown;  // a widget only the new structure has
    const Localizer* localizer;
  };
  const Change changes[] = {
      {"the candidate list limited",
       [](ExplorationPanelState& state) { state.progress->candidateLimit = true; }, "limitedList",
       &english},
      {"a staging folder found",
       [](ExplorationPanelState& state) {
         state.progress->recoveryDirectories = {".Quarvel-Trash-1"};
       },
       "recoveryTitle", &english},
      {"the language", [](ExplorationPanelState&) {}, nullptr, &spanish},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    ExplorationPanelState state = running();
    ExplorationPanel panel;
    panel.display(english, state);
    const std::size_t rebuilds = panel.rebuilds();
    const QPointer<QWidget> status = panel.findChild<QLabel*>(QStringLiteral("explorationStatus"));
    change.change(state);
    panel.display(*change.localizer, state);
    // Exactly one more: neither drawing in place nor building twice for a single change is
    // accepted.
    EXPECT_EQ(panel.rebuilds(), rebuilds + 1);
    // The old widgets have to be gone before the row counts below, or rows of both drawings could
    // be counted together.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(status.isNull());
    if (change.shown != nullptr) {
      EXPECT_NE(panel.findChild<QWidget*>(QString::fromUtf8(change.shown)), nullptr);
    }
    // The expected text comes from the shared text functions, given the case's own localizer and
    // state, so one check serves both languages.
    EXPECT_EQ(text(panel, "explorationStatus"),
              QString::fromStdString(explorationStatusTitle(*change.localizer, *state.progress,
                                                            state.busy)));
    EXPECT_EQ(text(panel, "progressSummary"),
              QString::fromStdString(progressSummary(*change.localizer, *state.progress)));
    EXPECT_EQ(panel.findChildren<QWidget*>(QStringLiteral("folderRow")).size(), 2);
    EXPECT_EQ(panel.findChildren<QWidget*>(QStringLiteral("fileRow")).size(), 50);
  }
}

// A row drawn in place acts on the entry it now shows, not on the one it
// was made for.
TEST(ExplorationPanelTest, ARowDrawnInPlaceActsOnTheEntryItNowShows) {
  ExplorationPanelState state = running();
  // A busy panel turns its buttons off, and click() does nothing on a disabled button.
  state.busy = false;
  state.progress->traversalFinished = true;
  ExplorationPanel panel;
  panel.display(english, state);
  QSignalSpy revealed(&panel, &ExplorationPanel::revealFolderRequested);
  QSignalSpy files(&panel, &ExplorationPanel::revealFileRequested);
  // Swaps the paths alone, so the number of rows stays the same and the first row, made for
  // Photos, now stands for Music.
  std::swap(state.progress->largestFolders[0].path, state.progress->largestFolders[1].path);
  state.progress->directFiles[0].path = "renamed.txt";
  const std::size_t rebuilds = panel.rebuilds();
  panel.display(english, state);
  // Must end the test on a rebuild: new rows would act on the right entry anyway and prove nothing
  // about reused ones.
  ASSERT_EQ(panel.rebuilds(), rebuilds);
  panel.findChildren<QWidget*>(QStringLiteral("folderRow"))
      .front()
      ->findChild<QPushButton*>()
      ->click();
  panel.findChildren<QWidget*>(QStringLiteral("fileRow"))
      .front()
      ->findChild<QPushButton*>()
      ->click();
  // One click, one signal. A redraw that connected the button again and kept the old connection
  // would report twice.
  ASSERT_EQ(revealed.count(), 1);
  EXPECT_EQ(revealed.at(0).at(0).toString(), QStringLiteral("Music"));
  ASSERT_EQ(files.count(), 1);
  EXPECT_EQ(files.at(0).at(0).toString(), QStringLiteral("renamed.txt"));
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// Counts the layout passes the widgets it watches ask for.
class LayoutRequests : public QObject {
 public:
  int count = 0;

 protected:
  // Only counts. Passing the event to the base class, which does not filter it out, lets the
  // layout run as it would without the watcher.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) ++count;
    return QObject::eventFilter(watched, event);
  }
};

// The page draws the newest snapshot a few times a second whether or not it
// changed: drawing one again must not make the window lay itself out.
TEST(ExplorationPanelTest, TheSameSnapshotDrawnAgainAsksForNoLayout) {
  for (const bool busy : {true, false}) {
    SCOPED_TRACE(busy ? "running" : "ended");
    ExplorationPanelState state = running();
    state.busy = busy;
    // Adds the limited-list block, so its label is among the widgets drawn again.
    state.progress->candidateLimit = true;
    ExplorationPanel panel;
    panel.resize(900, 700);
    panel.show();
    panel.display(english, state);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    LayoutRequests requests;
    panel.installEventFilter(&requests);
    // findChildren leaves out the panel itself, hence the separate call above. Widgets created
    // after this point are not watched, so the set has to be complete here.
    for (QWidget* widget : panel.findChildren<QWidget*>()) widget->installEventFilter(&requests);
    // A first layout settles over a few passes.
    for (int pass = 0; pass < 20; ++pass) {
      // Each round counts from zero and delivers what is pending; a round without requests means
      // the layout is at rest. The limit of 20 keeps a layout that never settles from looping
      // forever, and the assertion after the loop then fails.
      requests.count = 0;
      QCoreApplication::sendPostedEvents();
      if (requests.count == 0) break;
    }
    ASSERT_EQ(requests.count, 0);
    panel.display(english, state);
    QCoreApplication::sendPostedEvents();
    // The state was not touched between the two drawings, so even one request would mean the panel
    // set something it already showed.
    EXPECT_EQ(requests.count, 0);
    // A changed figure asks for one.
    state.progress->visited += 250;
    panel.display(english, state);
    QCoreApplication::sendPostedEvents();
    // Proves that the watcher does see requests, so the zero above means something. The number is
    // left open because one changed label can make several parents lay themselves out.
    EXPECT_GE(requests.count, 1);
  }
}

}  // namespace
}  // namespace quarvel
