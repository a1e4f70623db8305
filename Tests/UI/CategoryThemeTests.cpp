/*
 * Checks the app's theme colours from their definition to the pixels that reach the screen. Two
 * palettes, which differ in their window colour, stand for the light and the dark appearance; the
 * colours are first resolved against them directly. The destination view and the themed scroll bar
 * are then given the same palettes and grabbed as images, and their pixels are compared with the
 * resolved colours. Both widgets go through more than one palette in a single life, so a colour
 * cached from the first would show up.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include <cmath>
#include <functional>
#include <utility>

#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/CleanupDestinationView.h"
#include "UI/Shell/ThemedScrollBarStyle.h"

namespace quarvel {
namespace {

// The role is set for the active, inactive and disabled groups alike, so the result does not
// depend on whether a widget has the focus.
QPalette paletteWithWindow(const QColor& window) {
  QPalette palette;
  palette.setColor(QPalette::Window, window);
  return palette;
}

const QPalette lightPalette = paletteWithWindow(QColor(239, 239, 239));
const QPalette darkPalette = paletteWithWindow(QColor(42, 42, 42));

struct Expected {
  float red, green, blue;
};

struct ColourCase {
  const char* name;
  // An accessor and not a colour, so that the theme is asked inside the loop.
  std::function<const AdaptiveColor&()> colour;
  Expected light;
  Expected dark;
};

// Half a step of an 8-bit channel is 1/510, just under 0.002, so a colour may be stored in 8 bits
// and still pass: 0.17 becomes 43/255, or 0.1686. The alpha has to be exactly opaque.
void expectColour(const QColor& actual, Expected expected, const char* what) {
  EXPECT_NEAR(actual.redF(), expected.red, 0.002) << what;
  EXPECT_NEAR(actual.greenF(), expected.green, 0.002) << what;
  EXPECT_NEAR(actual.blueF(), expected.blue, 0.002) << what;
  EXPECT_EQ(actual.alphaF(), 1.0f) << what;
}

TEST(CategoryThemeTest, EachColourResolvesForTheLightAndTheDarkPalette) {
  const ColourCase cases[] = {
      {"accent", &CategoryTheme::accent, {0.17f, 0.41f, 0.36f}, {0.60f, 0.82f, 0.72f}},
      {"background", &CategoryTheme::background, {0.984f, 0.988f, 0.988f}, {0.13f, 0.13f, 0.13f}},
      {"panel", &CategoryTheme::panel, {1, 1, 1}, {0.17f, 0.17f, 0.17f}},
      {"sidebar", &CategoryTheme::sidebar, {0.95f, 0.965f, 0.96f}, {0.11f, 0.11f, 0.11f}},
      {"border", &CategoryTheme::border, {0.88f, 0.92f, 0.90f}, {0.26f, 0.26f, 0.26f}},
  };
  for (const ColourCase& test : cases) {
    expectColour(test.colour().resolve(lightPalette), test.light, test.name);
    expectColour(test.colour().resolve(darkPalette), test.dark, test.name);
  }
}

TEST(CategoryThemeTest, AppearanceIsDecidedByTheWindowColourAndDefaultsToLight) {
  EXPECT_EQ(CategoryTheme::appearance(lightPalette), Appearance::light);
  EXPECT_EQ(CategoryTheme::appearance(darkPalette), Appearance::dark);
  EXPECT_EQ(CategoryTheme::appearance(paletteWithWindow(QColor(Qt::black))), Appearance::dark);
  EXPECT_EQ(CategoryTheme::appearance(paletteWithWindow(QColor(Qt::white))), Appearance::light);
  // An invalid QColor has black channels, so judging it by lightness alone would give dark; it has
  // to count as light.
  EXPECT_EQ(CategoryTheme::appearance(paletteWithWindow(QColor())), Appearance::light);
}

TEST(CleanupDestinationViewTest, EachLanguageShowsAllThreeLinesInThatLanguage) {
  struct Case {
    bool english;
    QString title, explanationStart, noteStart;
  };
  const Case cases[] = {
      {false, QStringLiteral("Mover a Papelera \u00B7 predeterminado"),
       QStringLiteral("Las limpiezas revisadas"), QStringLiteral("El espacio no se libera")},
      {true, QStringLiteral("Move to Trash \u00B7 default"),
       QStringLiteral("Reviewed cleanups of supported items"),
       QStringLiteral("Disk space is not necessarily freed")},
  };
  // Starts in English while the first case is Spanish, so each round makes a real change of
  // language. The freshly built view beside it shows that both ways lead to the same text.
  CleanupDestinationView switched(true);
  for (const Case& test : cases) {
    CleanupDestinationView view(test.english);
    switched.setEnglish(test.english);
    for (const CleanupDestinationView* shown : {&view, &switched}) {
      EXPECT_EQ(shown->title(), test.title);
      EXPECT_TRUE(shown->explanation().startsWith(test.explanationStart));
      EXPECT_TRUE(shown->note().startsWith(test.noteStart));
    }
  }
}

TEST(CleanupDestinationViewTest, BackgroundIsTheAccentAtSevenPercentAndFollowsThePalette) {
  CleanupDestinationView view(true);
  view.resize(480, 200);
  struct Case {
    const QPalette* palette;
    Appearance appearance;
  };
  // The light palette comes back at the end to show that the dark one leaves nothing behind.
  for (Case test : {Case{&lightPalette, Appearance::light}, Case{&darkPalette, Appearance::dark},
                    Case{&lightPalette, Appearance::light}}) {
    view.setPalette(*test.palette);
    const QColor accent = CategoryTheme::accent().resolve(test.appearance);
    EXPECT_EQ(view.backgroundColor().rgb(), accent.rgb());
    EXPECT_NEAR(view.backgroundColor().alphaF(), 0.07, 0.005);

    // What a person sees in the padding: the accent laid over the window.
    const QImage image = view.grab().toImage();
    // Four pixels below the top edge at half the width, clear of the text.
    const QColor seen = image.pixelColor(image.width() / 2, 4);
    const QColor window = test.palette->color(QPalette::Window);
    for (auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
      // In the light round the accent's red is 43 and the window's 239, so 0.07 * 43 + 0.93 * 239
      // gives about 225. The tolerance takes up the rounding of the alpha and of the blend.
      const double expected = 0.07 * (accent.*channel)() + 0.93 * (window.*channel)();
      EXPECT_NEAR((seen.*channel)(), expected, 2.5);
    }
  }
}

// A page a little taller than its window: the scroll bar's thumb is the
// darker part in the light appearance (the lighter one in the dark), both in
// the app's colours, and a bar follows a change of palette as it repaints.
TEST(ThemedScrollBarStyleTest, TheThumbStandsOutFromItsTrackInEitherAppearance) {
  // setStyle takes no ownership, so the style is declared before the area and is destroyed after
  // the bar that uses it.
  ThemedScrollBarStyle style(QStringLiteral("fusion"));
  QScrollArea area;
  area.resize(300, 200);
  auto* content = new QWidget;
  // 260 high in an area of 200: enough for a scroll range, yet little enough to leave a long thumb
  // and a short stretch of track.
  content->setMinimumSize(280, 260);
  area.setWidget(content);
  QScrollBar* bar = area.verticalScrollBar();
  bar->setStyle(&style);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  ASSERT_GT(bar->maximum(), 0);

  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    bar->setPalette(dark ? darkPalette : lightPalette);
    // initStyleOption is protected in QScrollBar, so the option is filled in by hand from the
    // bar's own values. The style then computes the rectangles from the same range and position
    // the bar is painted with.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QRect thumb =
        style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    const QRect groove =
        style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
    // The track is sampled one pixel above the bottom of the groove. With the bar at its start the
    // thumb lies at the top, and this gap keeps its edge out of the sample.
    ASSERT_GT(groove.bottom() - thumb.bottom(), 4) << "some track shows below the thumb";
    const QImage image = bar->grab().toImage();
    const QColor thumbColour = image.pixelColor(thumb.center());
    const QColor trackColour = image.pixelColor(groove.center().x(), groove.bottom() - 1);
    const Appearance appearance = dark ? Appearance::dark : Appearance::light;
    const QColor sidebar = CategoryTheme::sidebar().resolve(appearance);
    for (const auto& [drawn, theme] : {std::pair{trackColour.red(), sidebar.red()},
                                       std::pair{trackColour.green(), sidebar.green()},
                                       std::pair{trackColour.blue(), sidebar.blue()}}) {
      EXPECT_NEAR(drawn, theme, 1) << "the track is the sidebar colour";
    }
    // The gap of 20 in lightness has to point the opposite way in each appearance. In the light
    // one the thumb must also be darker than the border colour.
    if (dark) {
      EXPECT_GT(thumbColour.lightness(), trackColour.lightness() + 20);
    } else {
      EXPECT_LT(thumbColour.lightness(), trackColour.lightness() - 20);
      EXPECT_LT(thumbColour.lightness(), CategoryTheme::border().light.lightness());
    }
  }
}

}  // namespace
}  // namespace quarvel
