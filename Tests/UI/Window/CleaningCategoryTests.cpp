/*
 * Checks the cleaning categories from their raw names up to the home page that shows them. The
 * first tests pin the string conversions and the texts in both languages; the others build a
 * CleaningOverviewView, find its cards, rows and labels through Qt's object tree, and click, read
 * or measure them. The home reports an opened category through the callback given at construction,
 * which is how a test sees what a click did.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>

#include "UI/Shell/PlannedCategoryRow.h"
#include "UI/TrashReview/InterruptedMovesTexts.h"
#include "UI/Window/CategoryCard.h"
#include "UI/Window/CleaningOverviewView.h"

namespace quarvel {
namespace {

TEST(CleaningCategoryTest, RawValuesAreExactAndInDeclarationOrder) {
  // Position matters here: index 2 must be "trash" both in this array and in
  // allCleaningCategories, and each name must convert back to the same category.
  const char* raw[] = {"applications", "temporary", "trash",    "codex",  "chatgpt",
                       "docker",       "browsers",  "whatsapp", "python", "java"};
  ASSERT_EQ(allCleaningCategories.size(), std::size(raw));
  for (std::size_t index = 0; index < std::size(raw); ++index) {
    EXPECT_EQ(toString(allCleaningCategories[index]), raw[index]);
    EXPECT_EQ(cleaningCategoryFromString(raw[index]), allCleaningCategories[index]);
  }
  // Parsing is exact: a capital letter, an empty string, a trailing space or an added hyphen each
  // gives nullopt, with no trimming or case folding.
  for (const char* wrong : {"Applications", "", "java ", "chat-gpt"}) {
    EXPECT_EQ(cleaningCategoryFromString(wrong), std::nullopt) << wrong;
  }
}

TEST(CleaningCategoryTest, TextsComeInBothLanguagesAndSymbolsDoNot) {
  EXPECT_EQ(title(CleaningCategory::temporary, false), QStringLiteral("Temporales"));
  EXPECT_EQ(title(CleaningCategory::temporary, true), QStringLiteral("Temporary files"));
  EXPECT_EQ(detail(CleaningCategory::java, false),
            QStringLiteral("Maven, Gradle y versiones instaladas"));
  // The symbol lookup takes no language argument, unlike title and detail.
  EXPECT_EQ(icon(CleaningCategory::java), "cup.and.saucer");
  // The planned categories' card text is their detail.
  EXPECT_EQ(CategoryCard::description(CleaningCategory::chatgpt, true),
            QStringLiteral("Local caches; conversations protected"));
  EXPECT_EQ(CategoryCard::description(CleaningCategory::whatsapp, false),
            detail(CleaningCategory::whatsapp, false));
}

TEST(CleaningOverviewViewTest, ShowsEightCardsInTheirGroupsAndPlannedRowsOnly) {
  // Declared before the view because the callback holds a reference to it, so it must outlive the
  // view.
  std::vector<CleaningCategory> opened;
  CleaningOverviewView home(true, [&](CleaningCategory category) { opened.push_back(category); });
  const auto cards = home.widget()->findChildren<CategoryCard*>();
  std::vector<CleaningCategory> order;
  std::vector<QString> actions;
  // Cards are visited in the order findChildren meets them in the object tree. One `expected` list
  // serves twice, for the cards' own categories and for what their clicks reported, so each click
  // must report its own category exactly once.
  for (CategoryCard* card : cards) {
    order.push_back(card->category());
    actions.push_back(CategoryCard::actionText(card->category(), true));
    card->click();
  }
  const std::vector<CleaningCategory> expected = {
      CleaningCategory::temporary, CleaningCategory::browsers,     CleaningCategory::python,
      CleaningCategory::java,      CleaningCategory::applications, CleaningCategory::codex,
      CleaningCategory::docker,    CleaningCategory::trash};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(opened, expected);
  EXPECT_EQ(actions, (std::vector<QString>{"Analyze", "Analyze", "Analyze", "Analyze", "Analyze",
                                           "See projects", "See usage", "Open"}));
  ASSERT_EQ(CleaningOverviewView::groups().size(), 3u);
  EXPECT_EQ(CleaningOverviewView::groups()[0].categories.size(), 4u);

  const auto planned = home.widget()->findChildren<PlannedCategoryRow*>();
  ASSERT_EQ(planned.size(), 2);
  EXPECT_EQ(planned[0]->category(), CleaningCategory::chatgpt);
  EXPECT_EQ(planned[1]->category(), CleaningCategory::whatsapp);
  // A planned row is disabled and its click must open nothing, so `opened` stays at the eight
  // entries the cards left.
  for (PlannedCategoryRow* row : planned) {
    EXPECT_FALSE(row->isEnabled());
    row->click();
  }
  EXPECT_EQ(opened.size(), expected.size());
  EXPECT_EQ(planned[0]->accessibleName(), QStringLiteral("ChatGPT, in preparation, unavailable"));
}

TEST(CleaningOverviewViewTest, SpanishHomeHasNoEnglishText) {
  // No card is clicked in this test, so the home can take an empty callback.
  CleaningOverviewView home(false, {});
  QStringList texts;
  // Only QLabel texts are gathered; text that a button or a custom widget paints itself is not
  // covered.
  for (QLabel* label : home.widget()->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Haz espacio, sin complicarte.")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Limpiar cach\u00E9s")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Ver consumo")));
  EXPECT_TRUE(texts.contains(QStringLiteral("En preparaci\u00F3n")));
  // QStringList::contains compares whole strings, so "Open" fails the test only when a label reads
  // exactly that, not when it is part of a longer text.
  for (const char* english : {"Make room, keep it simple.", "Clean caches", "Analyze", "Open",
                              "In preparation", "Trash"}) {
    EXPECT_FALSE(texts.contains(QString::fromUtf8(english))) << english;
  }
  const auto planned = home.widget()->findChildren<PlannedCategoryRow*>();
  // Stops the test before planned[0] would index an empty list.
  ASSERT_FALSE(planned.isEmpty());
  EXPECT_EQ(planned[0]->accessibleName(),
            QStringLiteral("ChatGPT, en preparaci\u00F3n, no disponible"));
}

// At the default window size the home's widest line, the count of what
// interrupted moves left, wraps: the page never scrolls sideways and the
// line stays whole inside it, in either language.
TEST(CleaningOverviewViewTest, TheInterruptedMovesLineWrapsAtTheDefaultSize) {
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    CleaningOverviewView home(english, [](CleaningCategory) {});
    // The window's 900 less the sidebar's 228.
    home.resize(900 - 228, 600);
    home.show();
    auto* line = home.findChild<QAbstractButton*>(QStringLiteral("interruptedMovesLine"));
    ASSERT_NE(line, nullptr);
    // Each of the two counts is tried alone with the other at zero, which makes four measured
    // texts over both languages.
    for (const QString& text : {interrupted_move_texts::homeLine(12, 0, english),
                                interrupted_move_texts::homeLine(0, 3, english)}) {
      line->setText(text);
      line->show();
      // The new text changes the layout only once events are handled; the sizes read below would
      // otherwise be stale.
      QCoreApplication::processEvents();
      EXPECT_FALSE(home.horizontalScrollBar()->isVisible()) << text.toStdString();
      // Maps the line's right edge into viewport coordinates, so an overhang counts even if no
      // scroll bar appears.
      EXPECT_LE(line->mapTo(home.viewport(), QPoint(line->width(), 0)).x(),
                home.viewport()->width());
      EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "no line is cut off";
      // Proves the text really wraps here. A text short enough for one line would pass the checks
      // above without testing anything.
      EXPECT_GT(line->heightForWidth(line->width()), line->fontMetrics().height())
          << "it needs two lines at this width";
    }
  }
}

}  // namespace
}  // namespace quarvel
