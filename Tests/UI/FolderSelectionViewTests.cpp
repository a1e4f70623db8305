/*
 * Checks the view that presents the folder chosen for exploring: its path, a warning for protected
 * locations and a button that asks to reveal it. Each test builds a view on a made-up context,
 * calls display() and looks up the resulting widgets, mostly by object name. A second display() on
 * the same view leaves replaced widgets to deferred deletion, which a test has to run itself.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "Support/TestLocalizers.h"
#include "UI/Diagnostics/FolderSelectionView.h"

namespace quarvel {
namespace {

using test_localizers::english;
using test_localizers::spanish;

// The gate judges letters only, so a made-up home needs no folder on disk.
LocationContext context() {
  return {"/home/ana", {}, 1000};
}

const QString protectedText = QStringLiteral(
    "Protected location. Choose a personal folder to explore; system paths are excluded from "
    "cleanup analysis.");

TEST(FolderSelectionViewTest, WarnsOnlyForAFolderTheGateRefuses) {
  struct Case {
    const char* folder;
    bool warned;
  };
  const std::vector<Case> cases{
      {"/home/ana/Downloads", false},
      {"/home/ana/<b>x</b>", false},
      {"/proc/self", true},
      {"/home", true},
      {"/usr/lib", true},
  };
  for (const auto& testCase : cases) {
    FolderSelectionView view(context());
    view.display(english, std::string(testCase.folder), false);
    auto* warning = view.findChild<QLabel*>(QStringLiteral("protectedLocation"));
    EXPECT_EQ(warning != nullptr, testCase.warned) << testCase.folder;
    if (warning != nullptr) {
      EXPECT_EQ(warning->text(), protectedText);
    }
    auto* path = view.findChild<QLabel*>(QStringLiteral("folderPath"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->text(), QString::fromUtf8(testCase.folder));
    EXPECT_EQ(path->textFormat(), Qt::PlainText);
    EXPECT_EQ(path->accessibleName(), QStringLiteral("Selected folder: ") + testCase.folder);
  }
}

TEST(FolderSelectionViewTest, NoFolderShowsTheNoneTextAndNoButton) {
  FolderSelectionView view(context());
  view.display(spanish, std::nullopt, false);
  QStringList texts;
  for (QLabel* label : view.findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Ninguna carpeta seleccionada")));
  EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("revealFolder")), nullptr);
}

TEST(FolderSelectionViewTest, RevealButtonAsksOnceAndIsOffWhileBusy) {
  FolderSelectionView view(context());
  // The spy must be attached before the click, as it records only later signals.
  QSignalSpy asked(&view, &FolderSelectionView::revealFolderRequested);
  view.display(english, std::string("/home/ana/Music"), true);
  auto* reveal = view.findChild<QPushButton*>(QStringLiteral("revealFolder"));
  EXPECT_FALSE(reveal->isEnabled());
  view.display(english, std::string("/home/ana/Music"), false);
  // Runs the pending deletions; otherwise the lookup could find the disabled button of the first
  // display. The old pointer may dangle afterwards, hence the new lookup.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  reveal = view.findChild<QPushButton*>(QStringLiteral("revealFolder"));
  ASSERT_TRUE(reveal->isEnabled());
  QTest::mouseClick(reveal, Qt::LeftButton);
  EXPECT_EQ(asked.count(), 1);
}

}  // namespace
}  // namespace quarvel
