#pragma once

// A page's "Show in file manager" over a folder on a mount that never
// answers, and on one that answers 30 s late: the check runs in a task, the
// button shows its busy state meanwhile, the window keeps answering, and
// the late folder is shown once it answers. Each page's tests build the page
// with its own fixture; this runs the rest.

#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QString>

#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Support/TemporaryFolder.h"
#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/RevealButton.h"
#include "UI/Window/StalledMounts.h"

namespace quarvel::testing {

// A file manager that takes every call and remembers it, as "method uri".
struct RecordedFileManager {
  std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();

  FileManagerCalls calls() const {
    FileManagerCalls calls;
    calls.sessionBus = [] { return true; };
    calls.askFileManager = [asked = asked](const QString& method, const QString& uri,
                                           std::function<void(bool)> answered) {
      asked->push_back((method + QStringLiteral(" ") + uri).toStdString());
      answered(true);
    };
    calls.openFolder = [](const std::string&) { return false; };
    return calls;
  }
};

// The page's button and the folder it shows.
struct RevealPage {
  QPushButton* button = nullptr;
  std::string folder;
};

// Builds the page, shown, with its button showing a folder through `calls`
// (the real check of the item, then these calls): `folder`, a fresh empty
// one, or one of its own. The mount goes on that folder once it is built.
using OpenRevealPage =
    std::function<RevealPage(const std::string& folder, const FileManagerCalls& calls)>;

// For each kind of mount: the page opened by `open`, the mount put on its
// folder, its button clicked. `method` is the file manager's method the
// page asks for ("ShowItems", "ShowFolders").
inline void expectRevealOverStalledMounts(const OpenRevealPage& open, const char* method) {
  if (const auto missing = fuseMissing()) GTEST_SKIP() << *missing;
  for (const MountKind kind : {MountKind::never, MountKind::late}) {
    SCOPED_TRACE(nameOf(kind));
    const TemporaryFolder tree;
    const RecordedFileManager fileManager;
    const RevealPage page = open(tree.folder("shown").string(), fileManager.calls());
    QPointer<QPushButton> button = page.button;
    ASSERT_TRUE(button);
    const QPointer<RevealButton> reveal = button->findChild<RevealButton*>();
    ASSERT_TRUE(reveal);
    const std::string& folder = page.folder;
    StalledMounts mounts;
    ASSERT_EQ(mounts.mount(folder, kind), "");

    mounts.startMeasuring();
    button->click();
    mounts.pump(1500ms);
    // Still checking, and the button says so.
    EXPECT_TRUE(reveal && reveal->revealing());
    EXPECT_TRUE(button && !button->isEnabled());
    EXPECT_TRUE(fileManager.asked->empty());
    if (kind == MountKind::late) {
      EXPECT_TRUE(mounts.pumpUntil([&] { return !reveal || !reveal->revealing(); }));
      EXPECT_EQ(*fileManager.asked,
                std::vector<std::string>{std::string(method) + " file://" + folder});
      EXPECT_TRUE(button && button->isEnabled());
    }
    const auto gap = mounts.stopMeasuring();
    EXPECT_LT(gap, longestGap) << "the main thread did not answer for " << milliseconds(gap)
                               << " ms";
    std::cout << "[ stalled  ] Show in file manager, " << nameOf(kind)
              << ": longest main-thread gap " << milliseconds(gap) << " ms\n";
    // The stuck check is freed before the folder goes; what it then says
    // is not this test's.
    mounts.releaseAll();
    (void)mounts.pumpUntil([&] { return !reveal || !reveal->revealing(); });
  }
}

}  // namespace quarvel::testing
