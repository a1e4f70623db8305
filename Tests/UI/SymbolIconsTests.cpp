/*
 * Checks that symbol names turn into icons with visible pixels, both without an icon theme and
 * with one made for the test. Qt keeps theme settings for the whole process, so the fixture saves
 * them, points lookups at a temporary folder and puts them back afterwards. Tests start with no
 * usable theme and call makeTheme() when they need one, then judge the result by its rendered
 * pixels.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QIcon>
#include <QImage>

#include <string_view>

#include "UI/Shell/SymbolIcons.h"
#include "UI/TestTemporaryDir.h"

namespace quarvel {
namespace {

// Points icon lookups at a theme made in a temporary folder for one test.
class IconThemeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    savedPaths_ = QIcon::themeSearchPaths();
    savedTheme_ = QIcon::themeName();
    savedFallback_ = QIcon::fallbackThemeName();
    // With only the temporary folder searched and a theme name that does not exist there, icons
    // installed on the machine cannot make a test pass. The fallback theme is redirected too,
    // since Qt consults it when the main theme lacks an icon.
    QIcon::setThemeSearchPaths({folder_.path()});
    QIcon::setFallbackThemeName(QStringLiteral("QuarvelNoTheme"));
    QIcon::setThemeName(QStringLiteral("QuarvelNoTheme"));
  }
  void TearDown() override {
    QIcon::setThemeSearchPaths(savedPaths_);
    QIcon::setFallbackThemeName(savedFallback_);
    QIcon::setThemeName(savedTheme_);
  }

  // A theme holding one 16-pixel icon of a single colour.
  void makeTheme(const QString& icon, const QColor& colour) {
    const testing::UnguardedScope setUp("the test's icon theme");
    QDir root(folder_.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("QuarvelTest/16x16/devices")));
    QFile index(root.filePath(QStringLiteral("QuarvelTest/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=QuarvelTest\nDirectories=16x16/devices\n\n"
        "[16x16/devices]\nSize=16\nType=Fixed\n");
    index.close();
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(root.filePath(QStringLiteral("QuarvelTest/16x16/devices/") + icon +
                                         QStringLiteral(".png"))));
    // Selected last, once index and image are on disk, so that Qt does not load a half-written
    // theme.
    QIcon::setThemeName(QStringLiteral("QuarvelTest"));
  }

 private:
  testing::TestTemporaryDir folder_;
  QStringList savedPaths_;
  QString savedTheme_;
  QString savedFallback_;
};

// Looks for at least one pixel that is not fully transparent. An icon can yield a pixmap of the
// right size and still show nothing, so a null check alone would not do.
bool drawsSomething(const QIcon& icon) {
  const QImage image = icon.pixmap(16, 16).toImage();
  if (image.isNull()) return false;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0) return true;
    }
  }
  return false;
}

// The symbols the screens name.
constexpr std::string_view screenSymbols[] = {"internaldrive",
                                              "memorychip",
                                              "waveform.path.ecg",
                                              "folder",
                                              "trash",
                                              "square.grid.2x2",
                                              "clock",
                                              "command",
                                              "bubble.left",
                                              "shippingbox",
                                              "globe",
                                              "message",
                                              "terminal",
                                              "cup.and.saucer",
                                              "lock.shield",
                                              "lock",
                                              "chevron.left",
                                              "chevron.right",
                                              "cross.case.fill",
                                              "sparkles",
                                              "gearshape"};

TEST_F(IconThemeFixture, EverySymbolDrawsWithoutAnyIconTheme) {
  // The two loops cover different things: names used by screens must be known, and each table
  // entry must draw. A name missing from the table would still draw, as the unknown symbol at the
  // end shows, so drawing alone could not reveal it.
  for (std::string_view symbol : screenSymbols) {
    EXPECT_TRUE(SymbolIcons::knows(symbol)) << symbol;
  }
  for (const SymbolIcons::Entry& entry : SymbolIcons::table()) {
    EXPECT_TRUE(drawsSomething(SymbolIcons::icon(entry.symbol))) << entry.symbol;
  }
  EXPECT_TRUE(drawsSomething(SymbolIcons::icon("no.such.symbol")));
}

TEST_F(IconThemeFixture, ThemeIconIsPreferredOverTheStyleFallback) {
  makeTheme(QStringLiteral("drive-harddisk"), QColor(255, 0, 0));
  const QImage drive = SymbolIcons::icon("internaldrive").pixmap(16, 16).toImage();
  // Pixel (8, 8) lies in the middle of the 16-pixel square, which the theme image fills with pure
  // red. The folder symbol below must have another colour there, which shows that the drive's icon
  // was not reused for it.
  EXPECT_EQ(drive.pixelColor(8, 8), QColor(255, 0, 0));
  // A symbol whose names the theme lacks still draws, from the style.
  const QIcon folder = SymbolIcons::icon("folder");
  EXPECT_TRUE(drawsSomething(folder));
  EXPECT_NE(folder.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(255, 0, 0));
}

}  // namespace
}  // namespace quarvel
