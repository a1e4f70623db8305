/*
 * Exercises the names that AppFileIconProvider gives to kinds of files and the way
 * prepareFileDialog sets up a QFileDialog. Both take an English flag, and both use the provider
 * shared for that language. Where the home folder matters, HOME is pointed at a temporary folder
 * before a dialog is built. The last test also shows the dialog and measures its list, so it has
 * to let Qt's events run before it looks.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>

#include "Platform/QtTranslationCatalog.h"
#include "Support/ScopedVariable.h"
#include "Support/TemporaryFolder.h"
#include "Support/UnguardedScope.h"
#include "UI/Shell/AppFileDialog.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

TEST(AppFileDialogTest, TypeNamesFollowTheAppsLanguage) {
  TemporaryFolder temporary;
  // Each case is a different answer: the root, a folder, a file with an extension, one without, a
  // link and nothing at all. The link "roto" points at a target that was not made, so a dangling
  // link must still read as a link and not as unknown.
  const struct {
    QString path;
    const char* spanish;
    const char* english;
  } cases[] = {
      {QStringLiteral("/"), "Unidad", "Drive"},
      {QString::fromStdString(temporary.folder("Fotos").string()), "Carpeta", "Folder"},
      {QString::fromStdString(temporary.file("notas.txt").string()), "Archivo TXT", "TXT file"},
      {QString::fromStdString(temporary.file("LEEME").string()), "Archivo", "File"},
      {QString::fromStdString(temporary.link("nowhere", "roto").string()), "Enlace", "Link"},
      {QString::fromStdString((temporary.path() / "missing").string()), "Desconocido", "Unknown"},
  };
  // Qt asks from its own thread, and from the dialog's: as the dialog does.
  const testing::UnguardedScope asked("the type names, asked as the dialog asks them");
  for (const auto& item : cases) {
    const QFileInfo info(item.path);
    EXPECT_EQ(AppFileIconProvider::shared(false).type(info), QString::fromUtf8(item.spanish))
        << item.path.toStdString();
    EXPECT_EQ(AppFileIconProvider::shared(true).type(info), QString::fromUtf8(item.english))
        << item.path.toStdString();
  }
}

// A dialog opens in the home folder, never the process's working folder,
// unless its caller names where.
TEST(AppFileDialogTest, ADialogStartsInTheHomeFolderUnlessToldWhere) {
  TemporaryFolder home;
  TemporaryFolder elsewhere;
  const testing::ScopedVariable homeVariable("HOME", home.path().string());
  const QString other = QString::fromStdString(elsewhere.folder("Codex").string());

  QFileDialog dialog;
  prepareFileDialog(dialog, false);
  // Compares canonical paths, so a temporary folder reached through a symbolic link still equals
  // the same folder by its real path.
  const auto real = [](const QString& path) {
    return testing::unguarded("the test's check", [&] { return QFileInfo(path).canonicalFilePath(); });
  };
  EXPECT_EQ(real(dialog.directory().absolutePath()),
            real(QString::fromStdString(home.path().string())));
  EXPECT_EQ(dialog.iconProvider(), &AppFileIconProvider::shared(false));

  QFileDialog started;
  prepareFileDialog(started, true, other);
  EXPECT_EQ(started.directory().absolutePath(), other);
  EXPECT_EQ(started.iconProvider(), &AppFileIconProvider::shared(true));
}

// Qt's own dialog (the one a desktop without a portal shows) opens wide
// enough for every column of its detailed list.
TEST(AppFileDialogTest, TheDetailedListShowsEveryColumnWhole) {
  TemporaryFolder home;
  home.folder("Documentos");
  home.file("notas.txt");
  const testing::ScopedVariable homeVariable("HOME", home.path().string());
  QtTranslationCatalog catalog;
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    catalog.apply(english ? AppLanguage::english : AppLanguage::spanish);
    QFileDialog dialog;
    // The native dialog would have no child widgets to inspect; this option makes Qt build its
    // own, with the tree view looked up below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    prepareFileDialog(dialog, english);
    dialog.show();
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    // Qt's file model reads folders in the background, so rows arrive late. Exactly one is
    // expected: "Documentos" is listed and "notas.txt" is left out by ShowDirsOnly.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 1; }, 60000));
    // Lets pending layout and resize events settle before widths are compared.
    QCoreApplication::processEvents();
    EXPECT_LE(list->header()->length(), list->viewport()->width())
        << dialog.width() << "x" << dialog.height();
  }
}

}  // namespace
}  // namespace quarvel
