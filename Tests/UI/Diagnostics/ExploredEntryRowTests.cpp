#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include "Support/TestLocalizers.h"
#include "UI/Diagnostics/ExplorationPanel.h"
#include "UI/Diagnostics/ExploredEntryRow.h"
#include "UI/Pages/ModuleWidgets.h"
#include "UI/Shell/SymbolIcons.h"

namespace quarvel {
namespace {

// The same entry as a row of labels and controls in a horizontal layout: how
// such a row looks wherever the window shows one.
std::unique_ptr<QWidget> labelRow(bool file, bool toggle, const QString& name, const QString& size,
                                  const QString& showText) {
  auto row = std::make_unique<QWidget>();
  auto* line = new QHBoxLayout(row.get());
  line->setContentsMargins(0, 0, 0, 0);
  if (toggle) line->addWidget(new QCheckBox);
  if (file) {
    auto* icon = new QLabel;
    icon->setPixmap(SymbolIcons::icon("doc").pixmap(16, 16));
    line->addWidget(icon);
  }
  QLabel* nameLabel = moduleWidgets::plainLabel(name);
  nameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  line->addWidget(nameLabel);
  line->addStretch(1);
  line->addWidget(moduleWidgets::plainLabel(size));
  line->addWidget(new QPushButton(showText));
  return row;
}

// What the widget shows, whether or not it is a window of its own.
QImage pixels(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

struct Entry {
  const char* what;
  bool file;
  bool toggle;
  const char* name;
  const char* size;
  const char* showText;
};

const Entry entries[] = {
    {"a folder", false, false, "Photos", "3 MB", "Show in file manager"},
    {"a folder to pick", false, true, "Música y vídeos", "2,5 MB",
     "Mostrar en el gestor de archivos"},
    {"a file to pick", true, true, "file número 100.txt", "120 KB", "Show in file manager"},
    {"a file named in markup", true, false, "<b>x</b>", "0 B", "Mostrar en el gestor de archivos"},
};

// The row paints its texts itself: it must look as the row of labels it
// replaces does, pixel for pixel, at its own width and wider.
TEST(ExploredEntryRowTest, LooksAsARowOfLabelsDoes) {
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.what);
    const QString name = QString::fromUtf8(entry.name);
    const QString size = QString::fromUtf8(entry.size);
    const QString showText = QString::fromUtf8(entry.showText);
    const auto labels = labelRow(entry.file, entry.toggle, name, size, showText);
    ExploredEntryRow row({.file = entry.file, .toggle = entry.toggle, .showText = showText});
    row.setEntry(name, size, {}, {});
    EXPECT_EQ(row.sizeHint(), labels->sizeHint());
    EXPECT_EQ(row.minimumSizeHint(), labels->minimumSizeHint());
    for (const int extra : {0, 200}) {
      const QSize at = labels->sizeHint() + QSize(extra, 0);
      labels->resize(at);
      row.resize(at);
      labels->show();
      row.show();
      QCoreApplication::processEvents();
      EXPECT_TRUE(pixels(row) == pixels(*labels)) << "at " << at.width() << " px";
    }
  }
}

// A row drawn in place for a longer name and size in a narrow window gets the
// room it now needs, and looks as a row made for that entry would: nothing
// of it is cut or drawn over another part.
TEST(ExploredEntryRowTest, ARowRedrawnForALongerEntryInANarrowWindowIsNeitherCutNorOverlapped) {
  for (const Localizer* localizer : {&test_localizers::english, &test_localizers::spanish}) {
    const bool english = localizer == &test_localizers::english;
    SCOPED_TRACE(english ? "English" : "Spanish");
    FolderScanProgress progress(812, 0, 1);
    progress.largestFolders = {{"A", 1'000, FileIdentity{1, 10}}};
    ExplorationPanelState state;
    state.exploreLargeFolders = true;
    state.busy = true;
    state.progress = progress;
    state.trash.scopeExists = true;
    state.trash.shown = {QStringLiteral("A")};
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* panel = new ExplorationPanel;
    area.setWidget(panel);
    area.resize(300, 500);
    panel->display(*localizer, state);
    area.show();
    QCoreApplication::processEvents();
    const std::size_t rebuilds = panel->rebuilds();

    state.progress->largestFolders = {
        {"Copias de seguridad del teléfono antiguo", 123'400'000, FileIdentity{1, 11}}};
    state.trash.shown = {QStringLiteral("Copias de seguridad del teléfono antiguo")};
    panel->display(*localizer, state);
    ASSERT_EQ(panel->rebuilds(), rebuilds);
    const auto rows = panel->findChildren<ExploredEntryRow*>(QStringLiteral("folderRow"));
    ASSERT_EQ(rows.size(), 1);
    ExploredEntryRow& row = *rows.front();
    // The window's layout settles over a few turns of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return row.width() >= row.sizeHint().width(); }, 60'000));
    EXPECT_EQ(row.name(), QStringLiteral("Copias de seguridad del teléfono antiguo"));
    EXPECT_EQ(row.sizeText(), english ? QStringLiteral("123.4 MB") : QStringLiteral("123,4 MB"));

    const QString showText = english ? QStringLiteral("Show in file manager")
                                     : QStringLiteral("Mostrar en el gestor de archivos");
    const auto labels = labelRow(false, true, row.name(), row.sizeText(), showText);
    // As the panel has them: nothing to pick yet, nothing to reveal while busy.
    labels->findChild<QCheckBox*>()->setEnabled(false);
    labels->findChild<QPushButton*>()->setEnabled(false);
    labels->resize(row.size());
    labels->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pixels(row) == pixels(*labels));
  }
}

// The row's controls act on the entry it shows, by mouse and by keyboard,
// and its name can be selected and copied as a label's could.
TEST(ExploredEntryRowTest, ControlsActOnTheEntryAndTheNameIsSelectable) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* row =
      new ExploredEntryRow({.file = true, .toggle = true, .showText = QStringLiteral("Show")});
  column->addWidget(row);
  row->setEntry(QStringLiteral("old.txt"), QStringLiteral("1 KB"), QStringLiteral("Show file: "),
                QStringLiteral("Select file "));
  row->setEntry(QStringLiteral("informe final.pdf"), QStringLiteral("2 KB"),
                QStringLiteral("Show file: "), QStringLiteral("Select file "));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(row->button()->accessibleName(), QStringLiteral("Show file: informe final.pdf"));
  EXPECT_EQ(row->toggle()->accessibleName(), QStringLiteral("Select file informe final.pdf"));
  EXPECT_EQ(row->toggle()->toolTip(), QStringLiteral("Select file informe final.pdf"));
  EXPECT_EQ(row->accessibleName(), QStringLiteral("informe final.pdf"));
  EXPECT_EQ(row->accessibleDescription(), QStringLiteral("2 KB"));

  QSignalSpy toggled(row, &ExploredEntryRow::toggled);
  QSignalSpy revealed(row, &ExploredEntryRow::revealRequested);
  QTest::mouseClick(row->toggle(), Qt::LeftButton);
  // Tab from the toggle reaches the button; the space bar presses it.
  row->toggle()->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), row->button());
  QTest::keyClick(row->button(), Qt::Key_Space);
  ASSERT_EQ(toggled.count(), 1);
  EXPECT_EQ(toggled.at(0).at(0).toString(), QStringLiteral("informe final.pdf"));
  EXPECT_TRUE(toggled.at(0).at(1).toBool());
  ASSERT_EQ(revealed.count(), 1);
  EXPECT_EQ(revealed.at(0).at(0).toString(), QStringLiteral("informe final.pdf"));

  // The name starts right of the toggle and the symbol; drag across it.
  const int left = row->toggle()->geometry().right() + 1;
  const int middle = row->height() / 2;
  const QPoint from(left + 30, middle);  // past the symbol, at the name's start or in it
  QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, from);
  EXPECT_EQ(row->selectedText(), QStringLiteral("informe"));
  QApplication::clipboard()->clear();
  QTest::keySequence(row, QKeySequence::Copy);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("informe"));
  QTest::keySequence(row, QKeySequence::SelectAll);
  EXPECT_EQ(row->selectedText(), row->name());
  // A new entry lets go of the selection.
  row->setEntry(QStringLiteral("otro.txt"), QStringLiteral("1 KB"), QStringLiteral("Show file: "),
                QStringLiteral("Select file "));
  EXPECT_TRUE(row->selectedText().isEmpty());
}

}  // namespace
}  // namespace quarvel
