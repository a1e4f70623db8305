/*
 * Checks that applying a language installs or removes Qt's Spanish translations, with one
 * QFileDialog text as the probe. Translators are application-wide state, so each test ends with
 * its catalog destroyed; a leftover one would turn the next test's English texts Spanish.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>

#include <memory>

#include "Platform/QtTranslationCatalog.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

// Without a matching translator, translate() returns the source text, so "Look in:" is also the
// sign that none is installed.
QString lookIn() {
  return QCoreApplication::translate("QFileDialog", "Look in:");
}

// Spanish installs Qt's Spanish catalog, English takes it out again, and
// each change is seen at once by everything that asks Qt for its texts.
TEST(QtTranslationCatalogTest, FollowsTheLanguageBothWays) {
  QtTranslationCatalog catalog;
  struct Step {
    AppLanguage language;
    const char* expected;
  };
  // The last step repeats Spanish: applying the language already in force must change nothing.
  for (const Step& step :
       {Step{AppLanguage::spanish, "Ver en:"}, Step{AppLanguage::english, "Look in:"},
        Step{AppLanguage::spanish, "Ver en:"}, Step{AppLanguage::spanish, "Ver en:"}}) {
    catalog.apply(step.language);
    EXPECT_EQ(lookIn(), QString::fromUtf8(step.expected));
    EXPECT_EQ(catalog.installed().has_value(), step.language == AppLanguage::spanish);
  }
}

TEST(QtTranslationCatalogTest, GoingAwayLeavesQtsOwnTexts) {
  {
    QtTranslationCatalog catalog;
    catalog.apply(AppLanguage::spanish);
    // Without this the final check could pass with no catalog ever installed.
    ASSERT_EQ(lookIn(), QStringLiteral("Ver en:"));
  }
  EXPECT_EQ(lookIn(), QStringLiteral("Look in:"));
}

TEST(QtTranslationCatalogTest, AMissingCatalogLeavesEnglish) {
  testing::TemporaryFolder empty;
  QtTranslationCatalog catalog(QString::fromStdString(empty.path().string()));
  catalog.apply(AppLanguage::spanish);
  EXPECT_FALSE(catalog.installed().has_value());
  EXPECT_EQ(lookIn(), QStringLiteral("Look in:"));
}

}  // namespace
}  // namespace quarvel
