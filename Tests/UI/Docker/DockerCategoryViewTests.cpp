/*
 * Checks the Docker page as a user meets it: which parts are on screen, what they say in both
 * languages and what a click does to the model. The fixture owns a scripted reading and a model,
 * and page() builds a view on that model, so views within a test share its reading, selection and
 * busy state. Data goes from the script through the model to the view, so a test waits until the
 * model is no longer busy before it checks results. Widgets are found by object name, which makes
 * those names part of what the view has to keep.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QuarvelAppInfo/AppInfo.h"
#include "ScriptedDockerReading.h"
#include "Support/HangDeadline.h"
#include "UI/Docker/DockerCategoryView.h"
#include "UI/Docker/DockerImageCard.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Pages/ScanSourcePicker.h"
#include "UI/Shell/ModulePresentation.h"

namespace quarvel {
namespace {

using testing::dockerImageID;
using testing::dockerInventory;

// The property list holds this one flag, which decides whether the page offers the source picker.
AppInfo info(bool localValidation) {
  return AppInfo::fromPropertyList(
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                  "<key>QuarvelLocalValidation</key>") +
      (localValidation ? "<true/>" : "<false/>") + "</dict></plist>");
}

// The time zone is fixed, so the date and time lines do not depend on the machine.
PlatformFormats formats(bool english) {
  return {english ? Localizer(AppLanguage::english, {}, "US")
                  : Localizer(AppLanguage::spanish, {}, "ES"),
          "GMT"};
}

// Throws instead of returning null, so a renamed widget fails its test with the name in the
// message rather than crashing the run.
template <class Widget = QWidget>
Widget* child(const QWidget& parent, const QString& name) {
  auto* found = parent.findChild<Widget*>(name);
  if (found == nullptr) throw std::logic_error("no widget " + name.toStdString());
  return found;
}

// Visibility is relative to the page, so the answer does not depend on the page's own window being
// on screen. A widget that does not exist counts as not shown, the same as a hidden one.
bool shown(const QWidget& page, const QString& name) {
  auto* found = page.findChild<QWidget*>(name);
  return found != nullptr && found->isVisibleTo(&page);
}

// Includes hidden labels, so a match does not prove that the text can be seen.
QStringList texts(const QWidget& parent, const QString& name) {
  QStringList found;
  for (auto* label : parent.findChildren<QLabel*>(name)) found << label->text();
  return found;
}

// Unlike texts(), leaves out labels that the page hides, whatever their object name.
QStringList allTexts(const QWidget& parent) {
  QStringList found;
  for (auto* label : parent.findChildren<QLabel*>()) {
    if (label->isVisibleTo(&parent)) found << label->text();
  }
  return found;
}

// findChildren() follows the object tree, which need not match the screen, hence the sort by
// position. Positions come from the layout, so pending events have to be processed first.
std::vector<DockerImageCard*> cards(const QWidget& page) {
  std::vector<DockerImageCard*> found;
  for (auto* card : page.findChildren<DockerImageCard*>()) found.push_back(card);
  // In layout order.
  std::ranges::sort(found, {}, [](const QWidget* card) { return card->y(); });
  return found;
}

class DockerCategoryViewTest : public ::testing::Test {
 protected:
  // The view is resized and shown so that clicks and position checks have real geometry. It must
  // be gone before the fixture's model; a local variable in the test body is.
  std::unique_ptr<DockerCategoryView> page(bool english = true, bool localValidation = false) {
    auto view = std::make_unique<DockerCategoryView>(english, model, info(localValidation),
                                                     formats(english));
    view->resize(900, 1400);
    view->show();
    return view;
  }

  // A failed ASSERT in here leaves read() but not the test that called it. The extra event pass
  // lets the view settle after the model is done.
  void read(bool demo = false) {
    model.scan(demo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds));
    QCoreApplication::processEvents();
  }

  // The image cards sit in this group, so it is opened before a test looks at them or clicks them.
  // The event pass lets the layout place them.
  static void openImages(const QWidget& view) {
    child<DisclosureGroup>(view, "imagesGroup")->setOpen(true);
    QCoreApplication::processEvents();
  }

  testing::ScriptedDockerReading script;
  // Has to stay below script: members are initialized in the order of declaration, and reading()
  // needs a live script. Destruction runs the other way round, so the model goes first.
  DockerCategoryModel model{script.reading()};
};

// One model serves both views, so the empty call list at the end covers both languages.
TEST_F(DockerCategoryViewTest, OpeningThePageReadsNothingAndAsksForAnalyze) {
  for (bool english : {true, false}) {
    auto view = page(english);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(*view, "prompt"));
    EXPECT_EQ(child<QLabel>(*view, "prompt")->text(),
              english ? "Press Analyze. Opening this category does not start Docker or run a "
                        "query."
                      : "Pulsa Analizar. No se inicia Docker ni se consulta nada al abrir esta "
                        "categoría.");
    EXPECT_FALSE(shown(*view, "results"));
    EXPECT_FALSE(shown(*view, "progress"));
    EXPECT_FALSE(shown(*view, "demoNote"));
    EXPECT_FALSE(model.busy());
  }
  EXPECT_TRUE(script.calls().empty());
}

TEST_F(DockerCategoryViewTest, AnalyzeReadsWithTheModelsSourceAndShowsProgressMeanwhile) {
  auto view = page();
  // Held so that the page can be examined between the click and the result.
  script.holding = true;
  QTest::mouseClick(child<QPushButton>(*view, "analyze"), Qt::LeftButton);
  EXPECT_TRUE(model.busy());
  EXPECT_FALSE(model.isDemo());
  EXPECT_TRUE(shown(*view, "progress"));
  EXPECT_FALSE(shown(*view, "prompt"));
  EXPECT_FALSE(child<QPushButton>(*view, "analyze")->isEnabled());
  script.holding = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds));
  EXPECT_FALSE(shown(*view, "progress"));
  EXPECT_TRUE(shown(*view, "results"));
  EXPECT_TRUE(child<QPushButton>(*view, "analyze")->isEnabled());
}

// Either half of the reading can fail alone. A missing summary leaves no cards but keeps the image
// group, a missing inventory does the reverse, and both bring up the notice.
TEST_F(DockerCategoryViewTest, TheSummaryCardsAndTheIncompleteNoticeFollowWhatWasRead) {
  struct Case {
    const char* name;
    bool summary;
    bool inventory;
  };
  script.summary = std::vector<DockerDiskRow>{{"Images", "2", "1", "1.2GB", "400MB (33%)"},
                                              {"Local Volumes", "1", "1", "2GB", "0B (0%)"},
                                              {"Build Cache", "3", "0", "80MB", "80MB (100%)"},
                                              {"Plugins", "0", "0", "0B", "0B"}};
  // Kept aside because the loop overwrites script.summary.
  const auto summary = script.summary;
  const DockerInventory inventory = dockerInventory({}, {});
  const Case cases[] = {
      {"both", true, true}, {"no summary", false, true}, {"no inventory", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script.summary = c.summary ? summary : std::nullopt;
    script.inventory = c.inventory ? std::optional(inventory) : std::nullopt;
    auto view = page(false);
    read();
    EXPECT_EQ(shown(*view, "incomplete"), !(c.summary && c.inventory));
    EXPECT_EQ(view->findChild<QWidget*>("imagesGroup") != nullptr, c.inventory);
    // Images, Local Volumes and Build Cache get Spanish titles. The sizes below stay as Docker
    // wrote them, without conversion or localized marks.
    EXPECT_EQ(texts(*view, "title"),
              c.summary ? QStringList({"Imágenes", "Volúmenes", "Caché de compilación", "Plugins"})
                        : QStringList());
    EXPECT_EQ(texts(*view, "size"),
              c.summary ? QStringList({"1.2GB", "2GB", "80MB", "0B"}) : QStringList());
    // The interpretation: one line per summary row, two fixed lines, date and time.
    const QStringList interpretation = [&] {
      QStringList lines;
      for (auto* label : child(*view, "interpretation")->findChildren<QLabel*>())
        lines << label->text();
      return lines;
    }();
    // Four rows, two fixed lines, date and time make 8 labels; without a summary 4 remain.
    ASSERT_EQ(interpretation.size(), (c.summary ? 4 : 0) + 4);
    if (c.summary) {
      EXPECT_EQ(interpretation[0], "Imágenes: 2 elementos; Docker estima recuperable: 400MB (33%)");
    }
    // Counted from the end so that it holds with and without summary rows: index 8 − 3 = 5 or 4 −
    // 3 = 1 is the second fixed line.
    EXPECT_TRUE(interpretation[interpretation.size() - 3].contains(
        "Resumen hasta 20 s; inventario hasta 30 s y 250 imágenes/contenedores."));
  }
}

// The notice keeps its words; below it, which program and sockets were tried,
// as plain text.
TEST_F(DockerCategoryViewTest, AnIncompleteReadingSaysWhichProgramAndSocketsWereTried) {
  // The missing summary alone makes the reading incomplete; the inventory is there.
  script.summary = std::nullopt;
  script.inventory = dockerInventory({}, {});
  script.tried = {{"/usr/bin/docker", "/usr/local/bin/docker"},
                  {"/home/<b>ana</b>/.docker/desktop/docker.sock", "/run/docker.sock"}};
  struct Case {
    bool english;
    const char* notice;
    const char* details;
  };
  const Case cases[] = {
      {true, "Incomplete reading. Check that Docker is running. Missing data is not zero.",
       "Programs tried: /usr/bin/docker, /usr/local/bin/docker. Sockets tried: "
       "/home/<b>ana</b>/.docker/desktop/docker.sock, /run/docker.sock."},
      {false,
       "Consulta incompleta. Comprueba que Docker esté en marcha. Los datos que faltan no "
       "equivalen a cero.",
       "Programas probados: /usr/bin/docker, /usr/local/bin/docker. Sockets probados: "
       "/home/<b>ana</b>/.docker/desktop/docker.sock, /run/docker.sock."},
  };
  for (const Case& c : cases) {
    auto view = page(c.english);
    read();
    EXPECT_TRUE(allTexts(*child(*view, "incomplete")).contains(QString::fromUtf8(c.notice)));
    ASSERT_TRUE(shown(*view, "incompleteDetails"));
    auto* details = child<QLabel>(*view, "incompleteDetails");
    EXPECT_EQ(details->text(), QString::fromUtf8(c.details));
    // The markup in the socket path must come out as typed characters. With QLabel's automatic
    // detection it could be rendered as bold text instead.
    EXPECT_EQ(details->textFormat(), Qt::PlainText);
  }

  // One program and one socket switch both sentences to the singular.
  script.tried = {{"/usr/bin/docker"}, {"/run/docker.sock"}};
  auto view = page(false);
  read();
  EXPECT_EQ(child<QLabel>(*view, "incompleteDetails")->text(),
            "Programa probado: /usr/bin/docker. Socket probado: /run/docker.sock.");

  // A complete reading has nothing to explain.
  script.summary = std::vector<DockerDiskRow>{{"Images", "1", "0", "5MB", "5MB (100%)"}};
  auto complete = page();
  read();
  // Absent rather than hidden, so the lookup finds nothing.
  EXPECT_EQ(complete->findChild<QWidget*>("incompleteDetails"), nullptr);
}

// The distinct x positions of the cards stand for the columns, so the test does not need the
// grid's layout object.
TEST_F(DockerCategoryViewTest, TheSummaryGridFitsColumnsOfAtLeast190) {
  script.summary = std::vector<DockerDiskRow>(4, {"Images", "1", "0", "1MB", "1MB"});
  auto view = page();
  read();
  std::set<int> counts;
  for (int width : {300, 700, 1200}) {
    view->resize(width, 1400);
    QCoreApplication::processEvents();
    QWidget* grid = child(*view, "summary");
    std::set<int> columns;
    for (auto* card : grid->findChildren<QWidget*>("summaryCard")) {
      columns.insert(card->x());
      EXPECT_GE(card->width(), 190);
      EXPECT_LE(card->geometry().right(), grid->width());
    }
    // As many columns as fit with 12 between them, never more than the cards.
    const int fit = std::max(1, (grid->width() + 12) / (190 + 12));
    // The last column has no gap behind it, which is why 12 is added to the width before dividing.
    // A grid 600 wide gives 612 / 202 = 3 columns, and 3 × 190 + 2 × 12 = 594 does fit.
    EXPECT_EQ(static_cast<int>(columns.size()), std::min(4, fit)) << width;
    counts.insert(static_cast<int>(columns.size()));
  }
  // Without this, a grid stuck at one column count could pass if the three widths happened to ask
  // for the same number.
  EXPECT_GE(counts.size(), 2u);
}

// Largest first, with the identifier as tie-break: of the two 500 byte images, 2 comes before 3.
// The used image leads by its size, not because it is protected.
TEST_F(DockerCategoryViewTest, ImagesAreListedBySizeThenIdWithTheirState) {
  const DockerImage small{dockerImageID('1'), {"small:1"}, 100};
  const DockerImage equalA{dockerImageID('2'), {"a:1", "a:latest"}, 500};
  const DockerImage equalB{dockerImageID('3'), {}, 500};
  const DockerImage used{dockerImageID('4'), {"used:1"}, 2'000'000};
  script.inventory = dockerInventory({small, equalA, equalB, used}, {used.id});
  auto view = page();
  read();
  openImages(*view);
  EXPECT_EQ(child<QLabel>(*view, "imagesHeading")->text(), "Images · 4");
  QStringList labels, sizes;
  for (auto* card : cards(*view)) {
    labels << card->label()->text();
    sizes << child<QLabel>(*card, "size")->text();
    EXPECT_EQ(card->toggle()->isEnabled(), !card->referenced());
    EXPECT_FALSE(card->details()->isOpen());
    EXPECT_EQ(child<QLabel>(*card, "identifier")->text().toStdString(), card->id());
  }
  EXPECT_EQ(labels, QStringList({"used:1", "a:1, a:latest", "Untagged", "small:1"}));
  EXPECT_EQ(sizes, QStringList({"2 MB", "500 B", "500 B", "100 B"}));
  const QStringList shownTexts = allTexts(*view);
  EXPECT_EQ(shownTexts.count("Protected · referenced"), 1);
  EXPECT_EQ(shownTexts.count("No observed references"), 3);
  EXPECT_FALSE(shown(*view, "noImages"));
}

// With no eligible image the select-all box must be off and unticked, even though nothing eligible
// is left unselected.
TEST_F(DockerCategoryViewTest, WhenEveryImageIsUsedNothingCanBeTicked) {
  const DockerImage first{dockerImageID('1'), {"one:1"}, 100};
  const DockerImage second{dockerImageID('2'), {"two:1"}, 200};
  script.inventory = dockerInventory({first, second}, {first.id, second.id});
  auto view = page();
  read();
  openImages(*view);
  auto* selectAll = child<QCheckBox>(*view, "selectAll");
  EXPECT_FALSE(selectAll->isEnabled());
  EXPECT_FALSE(selectAll->isChecked());
  for (auto* card : cards(*view)) {
    EXPECT_FALSE(card->toggle()->isEnabled());
    // Clicks the label, not the disabled toggle, because the label must not be another way to tick
    // a protected image.
    QTest::mouseClick(card->label(), Qt::LeftButton);
  }
  EXPECT_TRUE(model.selectedIDs().empty());
  EXPECT_FALSE(shown(*view, "review"));
}

// Walks one selection through its life: select all, review it against a changed Docker, then
// untick one image, which discards the review.
TEST_F(DockerCategoryViewTest, SelectReviewAndTickAnotherDropsTheReview) {
  const DockerImage used{dockerImageID('1'), {"used:1"}, 900};
  const DockerImage untagged{dockerImageID('a'), {}, 500};
  const DockerImage tagged{dockerImageID('b'), {"old:1"}, 100};
  script.inventory = dockerInventory({used, untagged, tagged}, {used.id});
  auto view = page();
  read();
  openImages(*view);
  EXPECT_FALSE(shown(*view, "review"));

  auto* selectAll = child<QCheckBox>(*view, "selectAll");
  QTest::mouseClick(selectAll, Qt::LeftButton);
  // The used image stays out although the box stands for all.
  EXPECT_EQ(model.selectedIDs(), (std::set<std::string>{untagged.id, tagged.id}));
  EXPECT_TRUE(selectAll->isChecked());
  for (auto* card : cards(*view)) EXPECT_EQ(card->toggle()->isChecked(), !card->referenced());

  // Docker changed meanwhile: the tagged image is now used.
  script.inventories = {dockerInventory({used, untagged, tagged}, {used.id, tagged.id})};
  // Holding the fresh inventory keeps the review running while the disabled controls are checked.
  script.holding = true;
  QTest::mouseClick(child<QPushButton>(*view, "review"), Qt::LeftButton);
  EXPECT_FALSE(child<QPushButton>(*view, "review")->isEnabled());
  EXPECT_FALSE(selectAll->isEnabled());
  for (auto* card : cards(*view)) EXPECT_FALSE(card->toggle()->isEnabled());
  // Groups still open and close while the review runs.
  auto* interpretation = child<DisclosureGroup>(*view, "interpretationGroup");
  QTest::mouseClick(interpretation->header(), Qt::LeftButton);
  EXPECT_TRUE(interpretation->isOpen());
  script.holding = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds));
  QCoreApplication::processEvents();

  EXPECT_TRUE(shown(*view, "reviewBlock"));
  EXPECT_EQ(texts(*view, "readyCount"), QStringList{"Reviewed without references: 1"});
  // An untagged image shows "sha256:" and 13 digits of its id.
  EXPECT_EQ(texts(*view, "ready"), QStringList{"sha256:aaaaaaaaaaaaa"});
  EXPECT_EQ(texts(*view, "blocked"), QStringList{"old:1 · Protected: now referenced"});
  EXPECT_TRUE(allTexts(*view).contains(
      "Removal is pending a compatible backup destination. Nothing was deleted."));

  // Clearing one image: the review no longer belongs to the selection.
  DockerImageCard* taggedCard = cards(*view).back();
  // The tagged image is the smallest with 100 bytes, so its card is the last one.
  ASSERT_EQ(taggedCard->id(), tagged.id);
  QTest::mouseClick(taggedCard->toggle(), Qt::LeftButton);
  EXPECT_EQ(model.selectedIDs(), std::set<std::string>{untagged.id});
  EXPECT_FALSE(shown(*view, "reviewBlock"));
  // One eligible image is now left out, so the box goes off, while the review button stays for the
  // image still selected.
  EXPECT_FALSE(selectAll->isChecked());
  EXPECT_TRUE(shown(*view, "review"));

  // From a partial selection the first click selects both eligible images and the second clears
  // them.
  QTest::mouseClick(selectAll, Qt::LeftButton);
  QTest::mouseClick(selectAll, Qt::LeftButton);
  EXPECT_TRUE(model.selectedIDs().empty());
  EXPECT_FALSE(shown(*view, "review"));
}

// A failed check takes the place of a result: the failure text shows and the block with the counts
// does not. Selection and review go through the model directly, so the page has to follow it
// without a click of its own.
TEST_F(DockerCategoryViewTest, AReviewThatCannotReadDockerSaysNothingIsAuthorized) {
  const DockerImage free{dockerImageID('b'), {"old:1"}, 100};
  script.inventory = dockerInventory({free}, {});
  auto view = page(false);
  read();
  model.setSelectedIDs({free.id});
  script.inventories = {std::nullopt};
  model.reviewSelection();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds));
  openImages(*view);
  EXPECT_TRUE(shown(*view, "reviewFailure"));
  EXPECT_EQ(child<QLabel>(*view, "reviewFailure")->text(),
            "No se pudieron comprobar las referencias de nuevo. No se autoriza retirar nada.");
  EXPECT_FALSE(shown(*view, "reviewBlock"));
}

TEST_F(DockerCategoryViewTest, UntaggedAndBlockedTextsInBothLanguages) {
  const DockerImage untagged{dockerImageID('c'), {}, 100};
  const DockerImage tagged{dockerImageID('d'), {"x:1", "x:2"}, 100};
  struct Case {
    bool english;
    const char* untagged;
    const char* changed;
    const char* referenced;
  };
  const Case cases[] = {
      {true, "Untagged", "x:1, x:2 · Changed since analysis", " · Protected: now referenced"},
      {false, "Sin etiqueta", "x:1, x:2 · Cambió desde el análisis",
       " · Protegida: ahora tiene referencias"},
  };
  for (const Case& c : cases) {
    script.inventory = dockerInventory({untagged, tagged}, {});
    auto view = page(c.english);
    read();
    // Both images have 100 bytes, so the identifier decides and the untagged one comes first.
    EXPECT_EQ(cards(*view).front()->label()->text(), c.untagged);
    // Retagged: changed; the untagged one now used: referenced, with no tags to show.
    script.inventories = {dockerInventory({untagged, {tagged.id, {"x:1"}, 100}}, {untagged.id})};
    model.setSelectedIDs({untagged.id, tagged.id});
    model.reviewSelection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds));
    // The untagged image has no name to put in front, so its line begins with the separator.
    // Losing one of two tags is enough to count as changed.
    EXPECT_EQ(texts(*view, "blocked"), QStringList({c.referenced, c.changed}));
  }
}

// Analyze repeats the source the model is on, so a click after the example reads the example again
// and makes no scripted call.
TEST_F(DockerCategoryViewTest, TheExampleIsLabelledAndAnalyzeKeepsReadingIt) {
  auto view = page(false);
  read(true);
  EXPECT_TRUE(shown(*view, "demoNote"));
  EXPECT_TRUE(allTexts(*view).contains("Ejemplo · no son datos de tu equipo"));
  QTest::mouseClick(child<QPushButton>(*view, "analyze"), Qt::LeftButton);
  EXPECT_TRUE(model.isDemo());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds));
  EXPECT_TRUE(script.calls().empty());
}

// Without the local validation flag the picker is absent, not just hidden.
TEST_F(DockerCategoryViewTest, TheSourcePickerExistsOnlyInALocalTestBuild) {
  {
    auto view = page(true, false);
    EXPECT_EQ(view->findChild<ScanSourcePicker*>(), nullptr);
  }
  auto view = page(true, true);
  auto* picker = view->findChild<ScanSourcePicker*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->itemText(0), "This computer");
  EXPECT_EQ(picker->itemText(1), "Demo");
  EXPECT_LE(picker->maximumWidth(), 150);
  read();
  // Emitted by hand in place of a user's choice. The switch empties the reading, so the page goes
  // back to its prompt.
  emit picker->activated(1);
  EXPECT_TRUE(model.isDemo());
  EXPECT_FALSE(model.snapshot());
  EXPECT_TRUE(picker->demo());
  EXPECT_FALSE(shown(*view, "results"));
  EXPECT_TRUE(shown(*view, "prompt"));

  script.holding = true;
  model.scan(false);
  // Locked while busy, yet it still follows the model: scan(false) has moved the source back from
  // the example.
  EXPECT_FALSE(picker->isEnabled());
  EXPECT_FALSE(picker->demo());
  script.holding = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds));
  EXPECT_TRUE(picker->isEnabled());
}

TEST_F(DockerCategoryViewTest, ReportsNotBusyWhenShownAndHiddenAndNeverBusy) {
  QWidget host;
  // Shared with the callback because host is declared earlier and so destroyed later: a report
  // sent while host and its view go down still finds a live vector.
  auto reports = std::make_shared<std::vector<bool>>();
  ModulePresentation::install(
      host, {[](ModulePage) {}, [reports](bool busy) { reports->push_back(busy); }});
  auto* view = new DockerCategoryView(true, model, info(false), formats(true), &host);
  host.show();
  ASSERT_EQ(*reports, std::vector<bool>{false});
  script.holding = true;
  QTest::mouseClick(child<QPushButton>(*view, "analyze"), Qt::LeftButton);
  view->hide();
  script.holding = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds));
  // The reading ended while the page was away; it shows on return.
  view->show();
  EXPECT_TRUE(shown(*view, "results"));
  // One report for the first show, one for the hide and one for the return. The reading in between
  // adds no true.
  EXPECT_EQ(*reports, (std::vector<bool>{false, false, false}));
}

// Widgets are looked up again after the switch instead of through pointers taken before it. No
// second read() is needed, because the data stays in the model.
TEST_F(DockerCategoryViewTest, ALanguageChangeRebuildsTheTextsAndKeepsTheReading) {
  script.inventory = dockerInventory({{dockerImageID('e'), {}, 100}}, {});
  auto view = page(true);
  read();
  EXPECT_TRUE(allTexts(*view).contains("Analysis only · Docker cleanup awaits backup"));
  view->setEnglish(false);
  QCoreApplication::processEvents();
  const QStringList spanish = allTexts(*view);
  EXPECT_TRUE(spanish.contains("Solo análisis · limpieza de Docker pendiente de respaldo"));
  EXPECT_TRUE(spanish.contains("Descubre dónde se concentra el espacio de Docker."));
  EXPECT_EQ(child<QPushButton>(*view, "analyze")->text(), "Analizar");
  EXPECT_EQ(child<DisclosureGroup>(*view, "imagesGroup")->header()->text(),
            "Imágenes y selección · solo consulta");
  EXPECT_EQ(cards(*view).front()->label()->text(), "Sin etiqueta");
}

}  // namespace
}  // namespace quarvel
