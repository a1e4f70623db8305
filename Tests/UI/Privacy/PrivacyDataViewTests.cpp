/*
 * Checks which paragraphs the privacy page shows, in which language, and how the page sits in its
 * window. An AppInfo read from a small property list decides whether the trash review is offered;
 * that flag, a Localizer and a list of section ids are what a view is built from. The layout tests
 * read the result through paragraphs(), a flat list of headings and bodies, so they depend on
 * positions: a new fixed block shifts the later indexes. The last two tests show real windows and
 * need a platform that can expose them.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelLocalization/Localizer.h"
#include "Support/HangDeadline.h"
#include "UI/Privacy/PrivacyDataView.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/Shell/ModuleNavigation.h"
#include "UI/Shell/ModulePresentation.h"
#include "UI/Window/DashboardFakes.h"
#include "UI/Window/InformationPage.h"

namespace quarvel {
namespace {

// The order matters: the layout test finds bodies by position, with scan at index 1 and history at
// index 3.
const QStringList windowSections = {"diagnostics", "scan",     "preferences", "history",
                                    "export",      "deletion", "support"};

// The preferred languages decide the AppLanguage::system cases. The span views the by-value
// parameter, which lives until this call is over.
Localizer localizer(AppLanguage language, std::vector<std::string> preferred = {"en_US"}) {
  return Localizer(language, std::span<const std::string>(preferred), "US");
}

// Entries go in unescaped, so callers pass ready XML. An empty string gives an empty dict, the
// case with no keys set.
std::string plist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + entries +
         "</dict></plist>";
}

std::string text(const Localizer& localizer, const std::string& key) {
  return localizer.text(key);
}

TEST(PrivacyDataViewTest, TrashReviewIsOfferedByThePersonalPolicyOrAConfiguredSandbox) {
  struct Case {
    std::string info;
    bool offered;
  };
  const std::string local = "<key>QuarvelLocalValidation</key><true/>";
  // Root and token come together. The last case keeps the root but swaps the token for text that
  // is not a UUID, and the offer goes away.
  const std::string sandbox =
      "<key>QuarvelTrashDemoRoot</key><string>/tmp/sandbox</string>"
      "<key>QuarvelTrashDemoToken</key><string>EDDBEBE9-EF18-401A-8A26-AD6722BC44BA</string>";
  // The third case differs from the second in the value's type: the string "true" does not count
  // as the boolean, so the review stays off.
  const Case cases[] = {
      {"", false},
      {"<key>QuarvelDirectCleanupEnabled</key><true/>", true},
      {"<key>QuarvelDirectCleanupEnabled</key><string>true</string>", false},
      {local + "<key>QuarvelPersonalTrashEnabled</key><true/>", true},
      // Outside a local test build neither switch of the test build counts.
      {"<key>QuarvelPersonalTrashEnabled</key><true/>" + sandbox, false},
      {local + sandbox, true},
      {local + "<key>QuarvelTrashDemoRoot</key><string>/tmp/sandbox</string>"
               "<key>QuarvelTrashDemoToken</key><string>not-a-token</string>",
       false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(PrivacyDataView::trashReviewOffered(AppInfo::fromPropertyList(plist(test.info))),
              test.offered)
        << test.info;
  }
}

TEST(PrivacyDataViewTest, TheTrashReviewChangesTheSummaryTheScanBodyAndAddsTheBackups) {
  struct Case {
    AppLanguage language;
    bool offered;
  };
  for (const Case test : {Case{AppLanguage::english, false}, Case{AppLanguage::english, true},
                          Case{AppLanguage::spanish, false}, Case{AppLanguage::spanish, true}}) {
    SCOPED_TRACE(std::to_string(int(test.language)) + (test.offered ? " offered" : ""));
    const Localizer words = localizer(test.language);
    const bool english = test.language == AppLanguage::english;
    PrivacyDataView view(words, windowSections, test.offered);
    // With the review off the list runs: 0 categories heading, 2 assistant heading, 3 its
    // paragraph, 4 Java heading. With it on, the backups paragraph takes 4 and Java moves to 5.
    // The sections come later, as pairs of title and body.
    const QStringList paragraphs = view.paragraphs();

    const QString summary = view.summary()->text();
    if (test.offered) {
      EXPECT_TRUE(summary.startsWith(english ? "Direct beta: local diagnostics"
                                             : "Beta directa: diagn\u00F3sticos locales"));
    } else {
      // Without the review the summary is the catalog's own text, so rewording the catalog needs
      // no change here.
      EXPECT_EQ(summary.toStdString(), text(words, "privacy.summary"));
    }

    // Fixed blocks first, then the catalog sections in the order given.
    const QString javaHeading = "Java";
    // Yields end() when no paragraph opens this way, which is the expected result when the review
    // is not offered.
    const auto backups = std::find_if(paragraphs.begin(), paragraphs.end(), [&](const QString& p) {
      return p.startsWith(english ? "Backups: only after" : "Respaldos: solo tras");
    });
    EXPECT_EQ(backups != paragraphs.end(), test.offered);
    const qsizetype assistant = paragraphs.indexOf(
        english ? "Private OpenAI pilot \u00B7 optional" : "Piloto privado OpenAI \u00B7 opcional");
    // The positions checked below count from this one, so a wrong value ends the test here.
    ASSERT_EQ(assistant, 2);
    EXPECT_EQ(paragraphs[0],
              english ? "Categories and local data" : "Categor\u00EDas y datos locales");
    if (test.offered) {
      EXPECT_EQ(backups - paragraphs.begin(), assistant + 2);
    }
    EXPECT_EQ(paragraphs.indexOf(javaHeading), assistant + (test.offered ? 3 : 2));

    // indexOf() gives -1 for a missing title; the assertion below then fails before the value is
    // used as an offset.
    const qsizetype firstSection =
        paragraphs.indexOf(QString::fromStdString(text(words, "privacy.diagnostics.title")));
    ASSERT_GT(firstSection, paragraphs.indexOf(javaHeading));
    for (qsizetype index = 0; index < windowSections.size(); ++index) {
      const std::string key = "privacy." + windowSections[index].toStdString();
      // value() gives an empty string past the end, so a list that is too short fails the
      // comparison instead of being indexed out of range.
      EXPECT_EQ(paragraphs.value(firstSection + 2 * index).toStdString(),
                text(words, key + ".title"));
    }
    // Seven sections make 14 entries from firstSection on, and nothing may follow them. Being an
    // ASSERT, it also guards the direct indexing at +3 and +7 below.
    ASSERT_EQ(paragraphs.size(), firstSection + 2 * windowSections.size());

    // Section i has its title at 2 * i and its body one later: scan is 1, so 2 * 1 + 1 = 3, and
    // history is 3, so 2 * 3 + 1 = 7.
    const QString scanBody = paragraphs[firstSection + 3];
    if (test.offered) {
      EXPECT_TRUE(scanBody.startsWith(english
                                          ? "Diagnostics read metadata. The Trash operation"
                                          : "Los diagn\u00F3sticos leen metadatos. La operaci"));
    } else {
      EXPECT_EQ(scanBody.toStdString(), text(words, "privacy.scan.body"));
    }
    EXPECT_EQ(paragraphs[firstSection + 7].toStdString(), text(words, "privacy.history.body"));

    // Plain text keeps Qt from reading markup in a label; its default, Qt::AutoText, would decide
    // from the content.
    for (QLabel* label : view.findChildren<QLabel*>()) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
  }
}

TEST(PrivacyDataViewTest, TheAssistantParagraphNamesTheFixedHost) {
  for (AppLanguage language : {AppLanguage::english, AppLanguage::spanish}) {
    PrivacyDataView view(localizer(language), {}, false);
    // Index 3 is the paragraph right after the assistant heading at 2. The empty section list does
    // not move it, because sections follow the fixed blocks.
    const QString paragraph = view.paragraphs()[3];
    EXPECT_TRUE(paragraph.contains(language == AppLanguage::english
                                       ? "with your question to api.openai.com. No technical"
                                       : "junto con tu pregunta a api.openai.com. No hay"))
        << paragraph.toStdString();
  }
}

TEST(PrivacyDataViewTest, FixedParagraphsFollowTheLocalizersLanguage) {
  // A system language that is neither Spanish nor English reads English.
  const std::vector<std::pair<Localizer, QString>> cases = {
      {localizer(AppLanguage::spanish), "Codex y proyectos locales"},
      {localizer(AppLanguage::english), "Codex and local projects"},
      {localizer(AppLanguage::system, {"fr_FR"}), "Codex and local projects"},
      {localizer(AppLanguage::system, {"es_MX"}), "Codex y proyectos locales"},
  };
  for (const auto& [words, codexHeading] : cases) {
    PrivacyDataView view(words, {}, true);
    EXPECT_TRUE(view.paragraphs().contains(codexHeading)) << codexHeading.toStdString();
  }
}

// The Java paragraph's batch size is a word of its own in both languages.
TEST(PrivacyDataViewTest, TheJavaParagraphSpacesTheBatchSize) {
  const std::pair<AppLanguage, QString> cases[] = {
      {AppLanguage::english, "Maven markers are handed off in batches of up to 16, with"},
      {AppLanguage::spanish, "Los marcadores Maven se entregan en lotes de hasta 16, con"},
  };
  for (const auto& [language, sentence] : cases) {
    // The view is a temporary that ends with this statement, so the list is held by value to keep
    // the iterators below valid.
    const QStringList paragraphs = PrivacyDataView(localizer(language), {}, true).paragraphs();
    const auto java = std::find_if(paragraphs.begin(), paragraphs.end(),
                                   [](const QString& p) { return p.contains("Maven"); });
    ASSERT_NE(java, paragraphs.end());
    EXPECT_TRUE(java->contains(sentence)) << java->toStdString();
  }
}

TEST(PrivacyDataViewTest, StandsAloneWithACloseButtonAndFillsAHost) {
  // The window lives on the stack and owns the layout and the view through Qt's parent links, so
  // neither is deleted by hand.
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* standalone = new PrivacyDataView(localizer(AppLanguage::english), windowSections, false);
  column->addWidget(standalone);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_FALSE(standalone->hosted());
  // The layout does not stretch the view: standing alone it has 680 by 600, the figures the hosted
  // view must exceed below.
  EXPECT_EQ(standalone->size(), QSize(680, 600));
  ASSERT_TRUE(standalone->closeButton()->isVisible());
  EXPECT_EQ(standalone->closeButton()->text(), "Close information");
  // Shortcuts depend on the active window, so activation is awaited before Escape is sent. The key
  // goes to the outer window, and that whole window is expected to close.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !window.isVisible(); }, quarvel::testing::hangMilliseconds));

  // Declared before host and so destroyed after it, because the presentation installed on host is
  // made from it.
  ModuleNavigation navigation;
  QWidget host;
  // The presentation goes on the host, not on the view. It is what makes hosted() true, hides the
  // close button and lets the view grow.
  ModulePresentation::install(host, ModulePresentation::informationPage(navigation));
  auto* hosted = new PrivacyDataView(localizer(AppLanguage::english), windowSections, false);
  (new QVBoxLayout(&host))->addWidget(hosted);
  // Larger than 680 by 600 both ways, so the checks can tell filling the host from the standalone
  // size.
  host.resize(1000, 800);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  EXPECT_TRUE(hosted->hosted());
  EXPECT_FALSE(hosted->closeButton()->isVisible());
  EXPECT_GT(hosted->width(), 680);
  EXPECT_GT(hosted->height(), 600);
}

TEST(PrivacyDataViewTest, TheWindowRedrawsThePageWhenTheLanguageChanges) {
  DashboardView::Options options;
  options.model = std::make_unique<testing::FakeDashboardModel>();
  auto features =
      std::make_unique<testing::RecordingFeatures>(std::make_shared<std::vector<std::string>>());
  features->buildPages = false;
  options.features = std::move(features);
  options.languages = testing::fixedLanguages(AppLanguage::english);
  options.history = testing::unusedHistory();
  // This key turns the trash review on, hence the "Direct beta" summary expected below.
  options.appInfo =
      AppInfo::fromPropertyList(plist("<key>QuarvelDirectCleanupEnabled</key><true/>"));
  DashboardView window(std::move(options));
  window.resize(1200, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.state().setPrimaryPage(DashboardPage::privacyData);

  // Looks the page up anew at each call, since a pointer kept across the language change could
  // refer to a page that was replaced. The cast gives null when the content is of another type.
  const auto page = [&] {
    return qobject_cast<PrivacyDataView*>(window.informationPage()->content());
  };
  ASSERT_NE(page(), nullptr);
  EXPECT_TRUE(page()->hosted());
  EXPECT_FALSE(page()->closeButton()->isVisible());
  EXPECT_TRUE(page()->summary()->text().startsWith("Direct beta"));
  EXPECT_EQ(page()->titleLabel()->text(), "Privacy and data");

  // No event loop turn comes between the selection and the next checks, so the Spanish page has to
  // be in place when select() returns.
  window.languages().select(AppLanguage::spanish);
  ASSERT_NE(page(), nullptr);
  EXPECT_TRUE(page()->summary()->text().startsWith("Beta directa"));
  EXPECT_EQ(page()->titleLabel()->text(), "Privacidad y datos");
  EXPECT_TRUE(page()->paragraphs().contains("Categor\u00EDas y datos locales"));
  // Lets queued work run, then checks that the page still counts as hosted.
  QTest::qWait(10);
  EXPECT_TRUE(page()->hosted());
}

}  // namespace
}  // namespace quarvel
