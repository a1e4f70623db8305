#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "UI/Diagnostics/ExplorationPanel.h"
#include "UI/Pages/RecoveryFolderText.h"

namespace quarvel {
namespace {

const Localizer english(AppLanguage::english, {}, "US");

// Plays the window: keeps the page and redraws.
struct Harness {
  ExplorationPanel panel;
  ExplorationPanelState state;

  explicit Harness(ExplorationPanelState initial) : state(std::move(initial)) {
    QObject::connect(&panel, &ExplorationPanel::directFilePageChosen, [this](std::size_t page) {
      state.directFilePage = page;
      panel.display(english, state);
    });
    panel.display(english, state);
  }
  void settle() const { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  template <typename T>
  T* find(const char* name) const {
    settle();
    return panel.findChild<T*>(QString::fromUtf8(name));
  }
  std::vector<std::string> rowNames(const char* rowName) const {
    settle();
    std::vector<std::string> names;
    for (QWidget* row : panel.findChildren<QWidget*>(QString::fromUtf8(rowName))) {
      names.push_back(row->findChild<QLabel*>(QStringLiteral("entryName"))->text().toStdString());
    }
    return names;
  }
};

ExplorationPanelState fixture() {
  FolderScanProgress progress(812, 67, 8.9);
  progress.traversalFinished = true;
  progress.largestFolders = {{"Photos", 3'000'000, std::nullopt}, {"Empty", 0, std::nullopt}};
  progress.recoveryDirectories = {".quarvel-trash-1"};
  for (int index = 0; index < 120; ++index) {
    progress.directFiles.push_back(
        {index == 0 ? "<b>x</b>" : "file" + std::to_string(100 + index), 120 - index, {}});
  }
  progress.directFiles.back().logicalBytes = 0;
  progress.directFileCount = 130;
  ExplorationPanelState state;
  state.exploreLargeFolders = true;
  state.progress = progress;
  return state;
}

TEST(ExplorationPanelTest, FixtureShowsItsCountsAndPagesItsFiles) {
  Harness harness(fixture());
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
  for (QLabel* name : harness.panel.findChildren<QLabel*>(QStringLiteral("entryName"))) {
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
  }
  EXPECT_EQ(harness.find<QLabel>("filePage")->text(), QStringLiteral("File page 1 / 3"));
  EXPECT_FALSE(harness.find<QPushButton>("previousFiles")->isEnabled());

  QTest::mouseClick(harness.find<QPushButton>("nextFiles"), Qt::LeftButton);
  QTest::mouseClick(harness.find<QPushButton>("nextFiles"), Qt::LeftButton);
  files = harness.rowNames("fileRow");
  ASSERT_EQ(files.size(), 20u);
  EXPECT_EQ(files.front(), "file200");
  EXPECT_EQ(harness.find<QLabel>("filePage")->text(), QStringLiteral("File page 3 / 3"));
  EXPECT_FALSE(harness.find<QPushButton>("nextFiles")->isEnabled());
  // The last file is empty: the file manager's style writes it "0 B".
  const auto rows = harness.panel.findChildren<QWidget*>(QStringLiteral("fileRow"));
  EXPECT_EQ(rows.back()->findChild<QLabel*>(QStringLiteral("entrySize"))->text(),
            QStringLiteral("0 B"));

  QTest::mouseClick(harness.find<QPushButton>("previousFiles"), Qt::LeftButton);
  EXPECT_EQ(harness.find<QLabel>("filePage")->text(), QStringLiteral("File page 2 / 3"));
}

TEST(ExplorationPanelTest, RevealButtonsNameTheirEntryAndAreOffWhileBusy) {
  Harness harness(fixture());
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
  EXPECT_EQ(files.at(0).at(0).toString(), QStringLiteral("<b>x</b>"));

  harness.state.busy = true;
  harness.panel.display(english, harness.state);
  harness.settle();
  for (QPushButton* button : harness.panel.findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
  }
  EXPECT_FALSE(harness.find<QCheckBox>("exploreLargeFolders")->isEnabled());
}

TEST(ExplorationPanelTest, BlocksFollowTheirConditions) {
  {
    ExplorationPanelState off;  // no exploration, no progress
    Harness harness(off);
    EXPECT_EQ(harness.find<QCheckBox>("excludeDependencies"), nullptr);
    EXPECT_EQ(harness.find<QLabel>("progressSummary"), nullptr);
  }
  {
    ExplorationPanelState state = fixture();
    state.progress->directFileCount = 0;
    state.progress->paused = true;
    state.progress->budgetPause = true;
    state.progress->directoryLimit = true;
    state.busy = true;
    Harness harness(state);
    EXPECT_TRUE(harness.rowNames("fileRow").empty());
    EXPECT_EQ(harness.rowNames("folderRow").size(), 2u);
    EXPECT_EQ(harness.find<QLabel>("explorationStatus")->text(),
              QStringLiteral("Paused \u00B7 continue or finish"));
    EXPECT_NE(harness.find<QLabel>("budgetNote"), nullptr);
    EXPECT_NE(harness.find<QLabel>("directoryLimit"), nullptr);
  }
  {
    ExplorationPanelState state = fixture();
    state.progress->paused = true;  // asked by the user: no budget note
    state.busy = true;
    Harness harness(state);
    EXPECT_EQ(harness.find<QLabel>("budgetNote"), nullptr);
  }
  {
    ExplorationPanelState state = fixture();
    state.progress->directFiles.resize(50);
    Harness harness(state);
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
    const bool en = localizer == &english;
    SCOPED_TRACE(en ? "English" : "Spanish");
    ExplorationPanelState state = fixture();
    state.progress->recoveryDirectories = {".Quarvel-Trash-1", ".Quarvel-Trash-2"};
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
    state.recoveryOutOfDate = true;
    panel.display(*localizer, state);
    auto* stale = panel.findChild<QLabel*>(QStringLiteral("recoveryOutOfDate"));
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(stale->text(), recoveryResolvedNote(en));
    EXPECT_TRUE(stale->text().contains(en ? QStringLiteral("“Scan folder”")
                                          : QStringLiteral("«Analizar carpeta»")));
  }
}

}  // namespace
}  // namespace quarvel
