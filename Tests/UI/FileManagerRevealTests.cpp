/*
 * Exercises how an item is shown on the desktop: a request to the file manager over the session
 * bus, then opening a folder if that gets no positive answer, then a failure callback if the
 * folder does not open either. FakeDesktop supplies those calls and logs them, and one table of
 * cases runs both directly and through revealInBackground, which must leave the same logs. Further
 * tests cover items refused before any call is made, and the message boxes that tell the user a
 * location could not be shown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Support/TemporaryFolder.h"
#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/NoFileManagerNotice.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// A desktop whose bus, file manager and folder handler answer as told, and
// which records what was asked of each.
struct FakeDesktop {
  // The defaults describe a desktop where everything works. The callables read these fields when
  // they run, so a test may change them after calls() has returned.
  bool bus = true;
  bool fileManagerAnswers = true;
  bool folderOpens = true;
  std::vector<std::string> asked;  // "method uri"
  std::vector<std::string> opened;
  int failures = 0;
  // Whether the file manager, the handler or the failure was ever reached
  // off the main thread.
  bool offMainThread = false;

  // The flag is set and not cleared, so a single call from another thread stays visible at the
  // end. A QCoreApplication must exist, since its thread is taken as the main one.
  void note() {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) offMainThread = true;
  }
  // The returned callables hold this pointer, as does the one from failed(), so the FakeDesktop
  // must outlive every reveal still under way.
  FileManagerCalls calls() {
    FileManagerCalls calls;
    // This one leaves out note(): in the background the bus is asked from a worker, which would
    // set offMainThread.
    calls.sessionBus = [this] { return bus; };
    calls.askFileManager = [this](const QString& method, const QString& uri,
                                  std::function<void(bool)> answered) {
      note();
      asked.push_back((method + " " + uri).toStdString());
      // The answer arrives before askFileManager returns, so in a direct call any fallback has
      // already run when the reveal function comes back, and the logs can be compared without
      // waiting.
      answered(fileManagerAnswers);
    };
    calls.openFolder = [this](const std::string& folder) {
      note();
      // The attempt is logged even when it is told to fail, so a case with failures 1 still
      // expects an entry in opened.
      opened.push_back(folder);
      return folderOpens;
    };
    return calls;
  }
  RevealFailed failed() {
    return [this] {
      note();
      ++failures;
    };
  }
};

// The path goes in as it is, without percent-encoding. A name with a space would not give a
// well-formed URI, so the names compared here have none.
std::string uri(const std::filesystem::path& path) {
  return "file://" + path.string();
}

TEST(FileManagerReveal, AsksTheFileManagerThenOpensAFolderThenSaysNothingCouldShowIt) {
  TemporaryFolder tree;
  const auto folder = tree.folder("Projects/app");
  const auto file = tree.file("Projects/notes.txt", "x");
  // The folder and the file both sit directly in Projects, so this one path is the expected
  // fallback for either when selected.
  const auto parent = tree.path() / "Projects";
  struct Case {
    const char* name;
    bool file, bus, answers, opens;
    RevealStyle style;
    std::vector<std::string> asked, opened;
    int failures;
  };
  // The style decides both the method and the fallback. selectItem asks ShowItems and falls back
  // to the parent; openFolder asks ShowFolders and falls back to the folder itself. Without a bus,
  // asked stays empty even where answers is true.
  const Case cases[] = {
      {"a folder selected in its parent",
       false,
       true,
       true,
       true,
       RevealStyle::selectItem,
       {"ShowItems " + uri(folder)},
       {},
       0},
      {"a window rooted at the folder",
       false,
       true,
       true,
       true,
       RevealStyle::openFolder,
       {"ShowFolders " + uri(folder)},
       {},
       0},
      {"a file selected in its folder",
       true,
       true,
       true,
       true,
       RevealStyle::selectItem,
       {"ShowItems " + uri(file)},
       {},
       0},
      {"no file manager: the folder that holds it",
       false,
       true,
       false,
       true,
       RevealStyle::selectItem,
       {"ShowItems " + uri(folder)},
       {parent.string()},
       0},
      {"no file manager: the rooted folder itself",
       false,
       true,
       false,
       true,
       RevealStyle::openFolder,
       {"ShowFolders " + uri(folder)},
       {folder.string()},
       0},
      {"no file manager for a file: its folder",
       true,
       true,
       false,
       true,
       RevealStyle::selectItem,
       {"ShowItems " + uri(file)},
       {parent.string()},
       0},
      {"no session bus: straight to the folder",
       false,
       false,
       true,
       true,
       RevealStyle::selectItem,
       {},
       {parent.string()},
       0},
      {"nothing can show it",
       false,
       true,
       false,
       false,
       RevealStyle::selectItem,
       {"ShowItems " + uri(folder)},
       {parent.string()},
       1},
      {"no bus and no handler",
       true,
       false,
       false,
       false,
       RevealStyle::selectItem,
       {},
       {parent.string()},
       1},
  };
  for (const Case& item : cases) {
    // In the background the check and the bus are left to a worker; the
    // outcome is the same, and reached on the main thread.
    for (const bool background : {false, true}) {
      SCOPED_TRACE(std::string(item.name) + (background ? ", in the background" : ""));
      // A fresh desktop for each run, so the logs of the direct run do not count in the background
      // one.
      FakeDesktop desktop;
      desktop.bus = item.bus;
      desktop.fileManagerAnswers = item.answers;
      desktop.folderOpens = item.opens;
      if (background) {
        int missing = 0;
        revealInBackground(
            item.file ? file.string() : folder.string(),
            item.file ? RevealTarget::file : RevealTarget::folder, [&] { ++missing; },
            desktop.failed(), item.style, desktop.calls());
        // Waiting this way keeps the event loop running, so that results can reach the main
        // thread. It ends as soon as the sizes match, a minute at most; the contents are compared
        // further down.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
              return desktop.asked.size() == item.asked.size() &&
                     desktop.opened.size() == item.opened.size() &&
                     desktop.failures == item.failures;
            },
            60000));
        // The sizes can match too early: where one request and no fallback are expected, the wait
        // ends right after the request. The extra 20 ms give a stray later call time to show up.
        QTest::qWait(20);
        EXPECT_EQ(missing, 0);
        EXPECT_FALSE(desktop.offMainThread);
      } else {
        // The check, run on the main thread as a task would run it.
        const testing::UnguardedScope worker("the check, run as the reveal's task runs it");
        // The file variant takes no style, which loses nothing here because the file cases all use
        // selectItem.
        const bool asked =
            item.file ? revealFileInFileManager(file.string(), desktop.failed(), desktop.calls())
                      : revealInFileManager(folder.string(), desktop.failed(), item.style,
                                            desktop.calls());
        // True even when nothing could show the item: the result tells that the item passed its
        // check, while a failure to show it goes to the callback.
        EXPECT_TRUE(asked);
      }
      EXPECT_EQ(desktop.asked, item.asked);
      EXPECT_EQ(desktop.opened, item.opened);
      EXPECT_EQ(desktop.failures, item.failures);
    }
  }
}

TEST(FileManagerReveal, InTheBackgroundAnItemThatFailsItsCheckIsSaidMissing) {
  TemporaryFolder tree;
  FakeDesktop desktop;
  int missing = 0;
  // The path was not created, and RevealTarget::item leaves open whether it is a file or a folder.
  // The first callback must run, not the failure one.
  revealInBackground((tree.path() / "gone").string(), RevealTarget::item, [&] { ++missing; },
                     desktop.failed(), RevealStyle::selectItem, desktop.calls());
  ASSERT_TRUE(QTest::qWaitFor([&] { return missing == 1; }, 60000));
  EXPECT_TRUE(desktop.asked.empty());
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_EQ(desktop.failures, 0);
}

TEST(FileManagerReveal, WhatIsNotWhatTheCallSaysIsNeverShown) {
  const testing::UnguardedScope worker("the checks, run as the reveal's task runs them");
  TemporaryFolder tree;
  const auto folder = tree.folder("real");
  const auto file = tree.file("real/a.txt", "x");
  // Both links lead to existing items of the right kind, so a check that followed them would
  // accept them. The refusals below therefore depend on the link itself being noticed.
  std::filesystem::create_directory_symlink(folder, tree.path() / "link");
  std::filesystem::create_symlink(file, tree.path() / "file-link");
  FakeDesktop desktop;
  EXPECT_FALSE(revealInFileManager((tree.path() / "link").string(), desktop.failed(),
                                   RevealStyle::selectItem, desktop.calls()));
  EXPECT_FALSE(revealInFileManager((tree.path() / "gone").string(), desktop.failed(),
                                   RevealStyle::openFolder, desktop.calls()));
  EXPECT_FALSE(revealInFileManager(file.string(), desktop.failed(), RevealStyle::selectItem,
                                   desktop.calls()));
  EXPECT_FALSE(revealFileInFileManager((tree.path() / "file-link").string(), desktop.failed(),
                                       desktop.calls()));
  EXPECT_FALSE(revealFileInFileManager(folder.string(), desktop.failed(), desktop.calls()));
  // A relative path is refused too.
  EXPECT_FALSE(revealFileInFileManager("a.txt", desktop.failed(), desktop.calls()));
  // One desktop serves all the calls above, so empty logs here cover each of them. A refusal is
  // reported by the return value alone and does not count as a failure.
  EXPECT_TRUE(desktop.asked.empty());
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_EQ(desktop.failures, 0);
}

// The applications page shows installations that are files (entries,
// AppImages) and folders (a Homebrew keg): each is selected as what it is.
TEST(FileManagerReveal, AnItemIsSelectedAsTheFolderOrFileItIs) {
  const testing::UnguardedScope worker("the checks, run as the reveal's task runs them");
  TemporaryFolder tree;
  const auto keg = tree.folder("Cellar/wget/1.21");
  const auto entry = tree.file("applications/editor.desktop", "[Desktop Entry]");
  // The link's target is the keg accepted below, yet the link must be refused.
  std::filesystem::create_directory_symlink(keg, tree.path() / "Cellar/wget/current");
  FakeDesktop desktop;
  EXPECT_TRUE(revealItemInFileManager(keg.string(), desktop.failed(), desktop.calls()));
  EXPECT_TRUE(revealItemInFileManager(entry.string(), desktop.failed(), desktop.calls()));
  EXPECT_FALSE(revealItemInFileManager((tree.path() / "Cellar/wget/current").string(),
                                       desktop.failed(), desktop.calls()));
  EXPECT_FALSE(revealItemInFileManager((tree.path() / "Cellar/wget/1.20").string(),
                                       desktop.failed(), desktop.calls()));
  EXPECT_EQ(desktop.asked,
            (std::vector<std::string>{"ShowItems " + uri(keg), "ShowItems " + uri(entry)}));
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_EQ(desktop.failures, 0);
}

TEST(NoFileManagerNotice, SaysSoInTheLanguageWithThePathAsSelectablePlainText) {
  // The folder name contains markup: shown as rich text, its tags would vanish and the user would
  // read a different path.
  const std::string path = "/home/ana/<b>Fotos</b>";
  const struct {
    bool english;
    bool unavailable;
    const char* name;
    const char* title;
    const char* lead;
  } cases[] = {
      {true, false, "noFileManager", "No file manager is available",
       "No file manager is available. Quarvel could not open one to show this location; you can "
       "open it yourself:"},
      {false, false, "noFileManager", "No hay un gestor de archivos disponible",
       "No hay un gestor de archivos disponible. Quarvel no pudo abrir uno para mostrar esta "
       "ubicación; puedes abrirla por tu cuenta:"},
      {true, true, "locationUnavailable", "Could not show the location",
       "The location changed or is no longer accessible. Nothing was opened:"},
      {false, true, "locationUnavailable", "No se pudo mostrar la ubicación",
       "La ubicación cambió o ya no es accesible. No se abrió nada:"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.title);
    // The notice functions return a callable, and the trailing parentheses run it. It must return
    // while the box is still open, since the box is examined next. The window's destructor takes
    // its child boxes with it, so none is left for the next case.
    QWidget window;
    (item.unavailable ? locationUnavailableNotice(&window, item.english, path)
                      : noFileManagerNotice(&window, item.english, path))();
    auto* box = window.findChild<QMessageBox*>(QString::fromUtf8(item.name));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8(item.title));
    EXPECT_EQ(box->text(),
              QString::fromUtf8(item.lead) + QStringLiteral("\n\n") + QString::fromStdString(path));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // The message box shows its text in a label of its own, found here by its content, so that the
    // format and selection flags are checked on the widget the user sees.
    QLabel* shown = nullptr;
    for (QLabel* label : box->findChildren<QLabel*>()) {
      if (label->text() == box->text()) shown = label;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shown->textInteractionFlags() & Qt::TextSelectableByMouse);
    box->close();
  }
  // A view closed before the answer came shows nothing.
  auto window = std::make_unique<QWidget>();
  // The callable is made while the window lives and run after its deletion, so it must notice that
  // its parent is gone and not use the old pointer.
  const RevealFailed late = noFileManagerNotice(window.get(), true, path);
  window.reset();
  late();
  // Without a parent, a box would be a top-level widget, so that is where one would turn up.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    EXPECT_NE(widget->objectName(), QStringLiteral("noFileManager"));
  }
}

}  // namespace
}  // namespace quarvel
