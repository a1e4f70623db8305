// Walks the whole window in one language, with every page, module page,
// sheet and dialog that opens without a reading, and fails on any text of
// the other language: the catalog's, Qt's own standard texts, and the words
// that only that language uses.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "App/QuarvelApp.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelLocalization/Catalog.h"
#include "Support/ShownTexts.h"
#include "Support/TemporaryFolder.h"
#include "UI/Backup/BackupSheetServices.h"
#include "UI/Diagnostics/DiagnosticExportPreview.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/Shell/ModuleNavigation.h"
#include "UI/Window/DashboardFakes.h"

namespace quarvel {
namespace {

using testing::ShownText;
using testing::OutsideText;
using testing::ShownTextCollector;
using testing::TemporaryFolder;

// Texts that show both languages, or one of them, in every language
// because their owners fix them so.
const QSet<QString>& fixedTexts() {
  static const QSet<QString> texts = {
      // The app menu's fixed titles.
      QStringLiteral("Settings\u2026 / Ajustes\u2026"),
      QStringLiteral("About Quarvel"),
      // Module titles are stored byte for byte in the marker files; another
      // title would no longer match an installed module.
      QStringLiteral("Codex \u00B7 inventario / inventory"),
      QStringLiteral("Cach\u00E9s / Caches"),
      QStringLiteral("Aplicaciones / Applications"),
      // The report's proposed file name is one name in both languages.
      QStringLiteral("Quarvel-report.txt"),
  };
  return texts;
}

// TEMPORARY: texts that name a thing only the Mac has, in English in the
// Spanish window or the other way round. The change of Mac words to their
// Linux counterparts rewrites them in both languages; when it lands, these
// lines go and the walk must pass without them.
const QSet<QString>& awaitingLinuxWords() {
  static const QSet<QString> texts = {};
  return texts;
}

// Qt's own texts of its dialogs, standard buttons and context menus.
const QStringList qtEnglish = {
    "Cancel", "OK", "Open", "Save", "Save As", "Choose",
    "Look in:", "File name:", "Files of type:", "Directory:", "Find Directory", "Back", "Forward",
    "Parent Directory", "Create New Folder", "List View", "Detail View", "Name", "Size", "Type",
    "Date Modified", "Computer", "My Computer", "Close", "Apply", "Yes", "No", "Undo", "Redo",
    "Cut", "Copy", "Paste", "Delete", "Select All", "New Folder", "Show hidden files", "Rename",
    "All Files (*)", "Directories", "Recent Places", "Copy Link Location",
    // The type column's names.
    "Folder", "Drive", "File", "Link", "Unknown"};
const QStringList qtSpanish = {"Cancelar",
                               "Aceptar",
                               "Abrir",
                               "Guardar",
                               "Guardar como",
                               "Elegir",
                               "Ver en:",
                               "Nombre de archivo:",
                               "Directorio:",
                               "Buscar directorio",
                               "Atr\u00E1s",
                               "Adelante",
                               "Directorio superior",
                               "Crear carpeta nueva",
                               "Vista de lista",
                               "Vista detallada",
                               "Nombre",
                               "Tama\u00F1o",
                               "Tipo",
                               "Fecha de modificaci\u00F3n",
                               "Equipo",
                               "Cerrar",
                               "Aplicar",
                               "S\u00ED",
                               "Deshacer",
                               "Rehacer",
                               "Cortar",
                               "Copiar",
                               "Pegar",
                               "Borrar",
                               "Seleccionar todo",
                               "Nueva carpeta",
                               "Renombrar",
                               "Carpeta",
                               "Unidad",
                               "Archivo",
                               "Enlace",
                               "Desconocido"};

// Words that only the other language uses, as whole words.
const QStringList englishWords = {"the",  "and", "your", "you", "with", "from", "this",
                                  "that", "is",  "are",  "of",  "to",   "for",  "will",
                                  "can",  "not", "be",   "or",  "it",   "was",  "has"};
const QStringList spanishWords = {"el",    "los", "las",      "del",       "una", "para", "con",
                                  "por",   "que", "qu\u00E9", "est\u00E1", "tu",  "tus",  "sus",
                                  "desde", "y",   "o",        "de",        "en",  "es"};

// What a window in one language must not show.
struct Foreign {
  // Whole texts of the other language's catalog that this language's
  // catalog never uses.
  QSet<QString> wholeTexts;
  // Long pieces of them (between placeholders), found inside a text.
  QStringList pieces;
  QStringList qtTexts;
  QStringList words;
};

Foreign foreignTo(AppLanguage language) {
  const bool spanish = language == AppLanguage::spanish;
  QSet<QString> own;
  for (const CatalogEntry& entry : Catalog::entries()) {
    own.insert(QString::fromUtf8(spanish ? entry.es : entry.en));
  }
  const auto usedByOwn = [&own](const QString& piece) {
    for (const QString& text : own) {
      if (text.contains(piece)) return true;
    }
    return false;
  };
  Foreign foreign;
  static const QRegularExpression placeholders(QStringLiteral("%@|%%|\\n"));
  for (const CatalogEntry& entry : Catalog::entries()) {
    const QString other = QString::fromUtf8(spanish ? entry.en : entry.es);
    if (own.contains(other)) continue;
    foreign.wholeTexts.insert(other.trimmed());
    for (const QString& piece : other.split(placeholders, Qt::SkipEmptyParts)) {
      const QString trimmed = piece.trimmed();
      // Short pieces ("Cancel", "%@ files") are judged only as whole texts.
      if (trimmed.size() >= 12 && trimmed.contains(QLatin1Char(' ')) && !usedByOwn(trimmed)) {
        foreign.pieces << trimmed;
      }
    }
  }
  foreign.qtTexts = spanish ? qtEnglish : qtSpanish;
  foreign.words = spanish ? englishWords : spanishWords;
  return foreign;
}

// Why the text does not belong in the window, or nothing. Words are read
// only in what Quarvel wrote: the paths and names of `outside` are no
// language's.
std::optional<QString> offence(const QString& text, const Foreign& foreign,
                               const OutsideText& outside) {
  if (fixedTexts().contains(text) || awaitingLinuxWords().contains(text)) return std::nullopt;
  if (foreign.wholeTexts.contains(text)) return QStringLiteral("catalog text");
  if (foreign.qtTexts.contains(text)) return QStringLiteral("Qt text");
  for (const QString& piece : foreign.pieces) {
    if (text.contains(piece)) return QStringLiteral("catalog piece \"%1\"").arg(piece);
  }
  static const QRegularExpression wordSplit(QStringLiteral("[^\\p{L}]+"));
  for (const QString& word : outside.without(text).split(wordSplit, Qt::SkipEmptyParts)) {
    // Only lower-case words: names ("To Do", "OR") are not sentences.
    if (foreign.words.contains(word)) return QStringLiteral("word \"%1\"").arg(word);
  }
  return std::nullopt;
}

// HOME and the XDG folders in a folder of the test's own, for the window's
// preference file, history and module markers. The dialogs show the home's
// path, so it lies below folders whose names hold a word of each language
// ("o", "is"), as a random temporary name may: they must never count as
// the window's words.
class FakeHome {
 public:
  FakeHome() : home_(folder_.folder("k3o9/k3is9")) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    const std::string home = home_.string();
    const testing::UnguardedScope setUp("the test's home");
    std::filesystem::create_directories(home_ / ".config");
    std::filesystem::create_directories(home_ / ".local/share");
    std::filesystem::create_directories(home_ / ".cache");
    // Something for the file dialogs to list, with its type, where they open.
    std::filesystem::create_directories(home_ / listedFolder);
    outside_.addPath(home_ / listedFolder);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
  }
  FakeHome(const FakeHome&) = delete;
  FakeHome& operator=(const FakeHome&) = delete;
  ~FakeHome() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  static constexpr const char* listedFolder = "Proyectos";

  const std::filesystem::path& path() const { return home_; }
  // The home's path, the folders above it and the names the dialogs list.
  const OutsideText& outside() const { return outside_; }

 private:
  static constexpr const char* names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                          "XDG_CACHE_HOME"};
  TemporaryFolder folder_;
  std::filesystem::path home_;
  OutsideText outside_;
  std::map<std::string, std::optional<std::string>> saved_;
};

void settle(int milliseconds = 60) {
  QTest::qWait(milliseconds);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs `open`, which blocks in a dialog's own loop, and reads the windows
// once the file dialog shows its folder; then cancels it.
void readModalFileDialog(ShownTextCollector& collector, const std::function<void()>& open,
                         bool& seen) {
  QTimer poll;
  poll.setInterval(50);
  int shownFor = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    // The folder listing arrives from Qt's own worker.
    if (++shownFor < 6) return;
    collector.collectWindows();
    seen = true;
    dialog->reject();
  });
  poll.start();
  open();
  poll.stop();
}

struct Walk {
  std::vector<ShownText> texts;
  std::vector<QString> steps;
  QString home;
  OutsideText outside;
};

Walk walkWindow(AppLanguage language) {
  FakeHome home;
  Walk walk;
  walk.home = QString::fromStdString(home.path().string());
  walk.outside = home.outside();
  ShownTextCollector collector;
  const bool english = language == AppLanguage::english;

  DashboardView::Options options;
  options.languages = testing::fixedLanguages(language);
  options.assistant = testing::offlineAssistant();
  // The default build: every page a person can use is reachable.
  const AppInfo info = AppInfo::fromPropertyList(
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
      "<key>QuarvelDirectCleanupEnabled</key><true/>"
      "<key>QuarvelCodexProjectCleanupEnabled</key><true/></dict></plist>");
  auto window = QuarvelApp::makeMainWindow(info, std::move(options));
  auto& view = static_cast<DashboardView&>(*window);
  view.resize(1280, 800);
  view.show();
  const auto look = [&](const QString& step) {
    settle();
    walk.steps.push_back(step);
    collector.collectWindows();
  };

  look(QStringLiteral("diagnostics"));
  for (DashboardPage page : allDashboardPages) {
    if (!isInformationPage(page) || page == DashboardPage::storageArea ||
        page == DashboardPage::categoryPreparation) {
      continue;
    }
    view.state().setPrimaryPage(page);
    look(QStringLiteral("page %1").arg(static_cast<int>(page)));
  }
  for (CleaningCategory category : allCleaningCategories) {
    view.selectCategory(category, false);
    const std::string_view name = toString(category);
    look(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  view.openModules();
  look(QStringLiteral("modules"));
  for (ModulePage page : allModulePages) {
    view.moduleNavigation().go(page);
    const std::string_view name = toString(page);
    look(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  view.state().setPrimaryPage(DashboardPage::diagnostics);
  settle();

  for (auto panel : {DashboardPanel::backup(std::nullopt), DashboardPanel::retention()}) {
    view.state().setPanel(panel);
    look(panel.id());
    view.state().setPanel(std::nullopt);
    settle();
  }

  view.state().setChoosingFolder(true);
  settle(300);
  look(QStringLiteral("folder picker"));
  EXPECT_NE(view.folderPicker(), nullptr);
  if (view.folderPicker() != nullptr) view.folderPicker()->reject();
  settle();

  for (QAction* top : view.menuBar()->actions()) {
    for (QAction* action : top->menu()->actions()) {
      if (action->menuRole() != QAction::AboutRole) continue;
      action->trigger();
      look(QStringLiteral("about"));
      if (auto* about = view.findChild<QMessageBox*>()) about->accept();
      settle();
    }
  }

  bool saveSeen = false;
  readModalFileDialog(
      collector,
      [&] {
        DiagnosticExportPreview::systemSaveDialog(english)(
            &view, QString::fromUtf8(DiagnosticExportPreview::proposedName));
      },
      saveSeen);
  EXPECT_TRUE(saveSeen) << "the save dialog never showed";
  bool backupFolderSeen = false;
  readModalFileDialog(
      collector, [&] { BackupSheetServices{}.completed().chooseFolder(&view, english); },
      backupFolderSeen);
  EXPECT_TRUE(backupFolderSeen) << "the backup folder dialog never showed";

  walk.texts = collector.texts();
  return walk;
}

// Fails on every text of the other language, and when the walk did not
// read Qt's own dialogs in this one: it would then pass for a window whose
// dialogs it never saw.
void expectOnlyLanguage(AppLanguage language) {
  const Walk walk = walkWindow(language);
  const bool spanish = language == AppLanguage::spanish;
  QSet<QString> texts;
  for (const ShownText& shown : walk.texts) texts.insert(shown.text);
  EXPECT_GT(texts.size(), 200) << "the walk saw next to nothing";
  EXPECT_TRUE(texts.contains(spanish ? QStringLiteral("Cancelar") : QStringLiteral("Cancel")));
  EXPECT_TRUE(texts.contains(spanish ? QStringLiteral("Ver en:") : QStringLiteral("Look in:")));
  // The dialogs open in the home folder and name its folder's type in this
  // language.
  EXPECT_TRUE(texts.contains(QString::fromUtf8(FakeHome::listedFolder)))
      << "a dialog opened elsewhere";
  EXPECT_TRUE(texts.contains(spanish ? QStringLiteral("Carpeta") : QStringLiteral("Folder")));
  // The home's path, with its "o" and "is", is among what the walk judged.
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [&](const QString& text) { return text.contains(walk.home); }))
      << "no text showed the home's path";

  // The other language's rules reject much of this window: the checks bite.
  const Foreign opposite = foreignTo(spanish ? AppLanguage::english : AppLanguage::spanish);
  EXPECT_GT(std::count_if(texts.begin(), texts.end(),
                          [&](const QString& text) {
                            return offence(text, opposite, walk.outside).has_value();
                          }),
            50);

  const Foreign foreign = foreignTo(language);
  QSet<QString> reported;
  for (const ShownText& shown : walk.texts) {
    const auto why = offence(shown.text, foreign, walk.outside);
    if (!why || reported.contains(shown.text)) continue;
    reported.insert(shown.text);
    ADD_FAILURE() << shown.where.toStdString() << " (" << why->toStdString()
                  << "): " << shown.text.toStdString();
  }
}

TEST(LanguageWalkTest, ASpanishWindowShowsNoEnglish) {
  expectOnlyLanguage(AppLanguage::spanish);
}

TEST(LanguageWalkTest, AnEnglishWindowShowsNoSpanish) {
  expectOnlyLanguage(AppLanguage::english);
}

}  // namespace
}  // namespace quarvel
