/*
 * Checks opening the user's Trash at two levels: the function that picks a handler, and the page
 * that offers the button. The first test hands openUserTrash a Desktop that records each question
 * and gives a fixed answer. The page tests pass their own open function instead, so the outcome is
 * chosen by the test and only what the page shows is examined. That function runs in a task, so a
 * test presses, waits until opening() is false, and then reads the labels and the notice.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Platform/TrashOpener.h"
#include "Support/TemporaryFolder.h"
#include "UI/TrashReview/TrashRecoveryView.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// What the desktop was asked, and what it answers.
struct Desktop {
  // Set by position in the table test, trash handler first and folder handler second, so the order
  // of these two fields matters.
  bool trashHandler = false;
  bool folderHandler = false;
  int schemeAsked = 0;
  std::vector<std::string> foldersAsked{};

  // Both functions hold a pointer to this Desktop, so it must stay in place and alive while the
  // returned calls are in use.
  TrashOpenCalls calls() {
    return {[this] {
              ++schemeAsked;
              return trashHandler;
            },
            [this](const std::string& folder) {
              foldersAsked.push_back(folder);
              return folderHandler;
            }};
  }
};

// The handler of `trash:///` first; then the files folder, only as the real
// folder, with the handler of folders; else nothing, and the folder to open
// by hand.
TEST(TrashOpenerTest, TheTrashHandlerThenTheFolderHandlerThenNothing) {
  const testing::UnguardedScope worker("the opening, run as the page's task runs it");
  TemporaryFolder home;
  const std::string files = home.folder(".local/share/Trash/files", 0700).string();
  const std::string linked = home.link(files, "elsewhere").string();
  // Nothing creates this path, which makes it the case of a user who has no Trash yet.
  const std::string missing = (home.path() / "none/Trash/files").string();
  // foldersAsked is the exact list expected, so an empty one means the folder handler must not be
  // asked: either the first handler already accepted, or the path is a link or absent.
  const struct {
    const char* what;
    std::string folder;
    bool trashHandler;
    bool folderHandler;
    TrashOpening expected;
    std::vector<std::string> foldersAsked;
  } cases[] = {
      {"a trash handler", files, true, true, TrashOpening::trashHandler, {}},
      {"only a folder handler", files, false, true, TrashOpening::folderHandler, {files}},
      {"neither", files, false, false, TrashOpening::none, {files}},
      {"a link for the folder", linked, false, true, TrashOpening::none, {}},
      {"no Trash yet", missing, false, true, TrashOpening::none, {}},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.what);
    Desktop desktop{item.trashHandler, item.folderHandler};
    const TrashOpenResult result = openUserTrash(item.folder, desktop.calls());
    EXPECT_EQ(result.opening, item.expected);
    EXPECT_EQ(result.filesFolder, item.folder);
    // The scheme is asked once in every case, even where the folder turns out to be a link or
    // missing, because the folder is only the second choice.
    EXPECT_EQ(desktop.schemeAsked, 1);
    EXPECT_EQ(desktop.foldersAsked, item.foldersAsked);
  }
}

// Holds a shown page and looks its parts up by object name on each call, so a notice that has gone
// comes back as null instead of a stale pointer.
struct Guide {
  explicit Guide(bool english, TrashRecoveryView::OpenTrash open)
      : view(english, nullptr, std::move(open)) {
    view.show();
  }
  QLabel* error() const { return view.findChild<QLabel*>(QStringLiteral("openTrashError")); }
  QPushButton* button() const { return view.findChild<QPushButton*>(QStringLiteral("openTrash")); }
  QMessageBox* notice() const {
    return view.findChild<QMessageBox*>(QStringLiteral("noFileManager"));
  }
  void press() {
    button()->click();
    // The wait runs the event loop, which the page needs to receive the task's result. A failed
    // ASSERT here leaves only press(), and the calling test goes on.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !view.opening(); }, 60000));
  }

  TrashRecoveryView view;
};

// Each of the three ways ends on the page: opened by the Trash's handler or
// the folder's, or the orange line and the notice with the folder to copy.
TEST(TrashRecoveryViewTest, EachOutcomeOfAnOpenShowsOnThePage) {
  const std::string folder = "/home/ana/.local/share/Trash/files";
  // Failures and successes alternate, so each success has an earlier error line and notice to
  // clear. The list is shared with the open function, which keeps it alive for as long as the task
  // needs it.
  auto answers = std::make_shared<std::vector<TrashOpening>>(
      std::vector<TrashOpening>{TrashOpening::none, TrashOpening::trashHandler, TrashOpening::none,
                                TrashOpening::folderHandler});
  auto asked = std::make_shared<std::atomic<int>>(0);
  Guide guide(true, [answers, asked, folder] {
    // The counter is read before it grows: the first press takes entry 0, the fourth entry 3. A
    // fifth press would read past the end, so add an answer for each new press.
    return TrashOpenResult{(*answers)[(*asked)++], folder};
  });
  EXPECT_FALSE(guide.error()->isVisibleTo(&guide.view));

  guide.press();
  EXPECT_TRUE(guide.view.finderError());
  EXPECT_TRUE(guide.error()->isVisibleTo(&guide.view));
  EXPECT_EQ(
      guide.error()->text(),
      QStringLiteral("Open the file manager's Trash. Quarvel did not change any permissions."));
  EXPECT_EQ(guide.error()->palette().color(QPalette::WindowText), QColor(255, 149, 0));
  ASSERT_NE(guide.notice(), nullptr);
  EXPECT_TRUE(guide.notice()->text().endsWith(QString::fromStdString(folder)));
  // Plain text keeps a folder name that contains markup characters exactly as it is, so it can be
  // copied.
  EXPECT_EQ(guide.notice()->textFormat(), Qt::PlainText);
  guide.notice()->close();
  // Carries out the pending deletion now; otherwise the closed box could still be found by name
  // and be taken for a new notice after the next press.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  guide.press();
  EXPECT_FALSE(guide.view.finderError());
  EXPECT_FALSE(guide.error()->isVisibleTo(&guide.view));
  EXPECT_EQ(guide.notice(), nullptr);

  guide.press();
  ASSERT_NE(guide.notice(), nullptr);
  guide.notice()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  guide.press();
  EXPECT_FALSE(guide.view.finderError());
  EXPECT_EQ(guide.notice(), nullptr);
  EXPECT_EQ(*asked, 4);
}

// The open runs off the window's thread; the button waits for it, so a
// second press cannot start another.
TEST(TrashRecoveryViewTest, TheOpenRunsInATaskAndTheButtonWaitsForIt) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto calls = std::make_shared<std::atomic<int>>(0);
  Guide guide(false, [release, calls] {
    // Counted before the wait, so a second run would show even while the first is still held.
    ++*calls;
    while (!*release) QThread::msleep(2);
    return TrashOpenResult{TrashOpening::trashHandler, "/t"};
  });
  guide.button()->click();
  // Certain at this point, since the open function cannot return until release is set.
  EXPECT_TRUE(guide.view.opening());
  EXPECT_FALSE(guide.button()->isEnabled());
  // A click on a disabled button does nothing, which the single call counted below confirms.
  guide.button()->click();
  *release = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !guide.view.opening(); }, 60000));
  EXPECT_TRUE(guide.button()->isEnabled());
  EXPECT_EQ(*calls, 1);
  EXPECT_FALSE(guide.view.finderError());
}

TEST(TrashRecoveryViewTest, SpanishTextsAndNoWayToEmptyOrDelete) {
  // The page is never shown and the open function never called; the labels and buttons can be read
  // as soon as the page is built.
  TrashRecoveryView view(false, nullptr, [] { return TrashOpenResult{}; });
  QStringList buttons;
  // Searching by the base class also catches check boxes and tool buttons, so a new control of
  // another kind would make the list differ.
  for (auto* button : view.findChildren<QAbstractButton*>()) buttons << button->text();
  // The Trash is opened or the reason read; nothing else can be pressed.
  EXPECT_EQ(buttons, (QStringList{QStringLiteral("Abrir Papelera en el gestor de archivos"),
                                  QStringLiteral("¿Por qué no se puede vaciar desde aquí?")}));
  // Hidden labels are included: the error line already has its text, though no open has failed.
  QStringList texts;
  for (auto* label : view.findChildren<QLabel*>()) texts << label->text();
  for (const char* expected :
       {"Papelera", "Los archivos que limpias se conservan aquí hasta que vacías Papelera.",
        "Para recuperar un elemento, abre Papelera en el gestor de archivos, selecciónalo y elige "
        "Restaurar cuando esté disponible.",
        "Abre la Papelera del gestor de archivos. Quarvel no cambió ningún permiso."}) {
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
  }
  // Only the beginning is fixed, so the rest of the explanation can change without touching this
  // test.
  EXPECT_TRUE(std::ranges::any_of(texts, [](const QString& text) {
    return text.startsWith(QStringLiteral("El vaciado definitivo requiere un respaldo verificado"));
  }));
}

}  // namespace
}  // namespace quarvel
