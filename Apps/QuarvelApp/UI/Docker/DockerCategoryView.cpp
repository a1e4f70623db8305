/*
 * Builds the Docker page for one language and keeps it in step with the model. The build step lays
 * out the fixed parts and an empty results column, and ends in a refresh. That refresh, which also
 * runs on the model's changed signal, sets what is visible and enabled, and redraws the results
 * only when the model's snapshot differs from the one last drawn. Clicks go the other way, into
 * the model, and the page shows whatever the model then holds. The pointers to controls inside the
 * results are shared by the builders and the refresh, and are null while no inventory is shown.
 */
#include "UI/Docker/DockerCategoryView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "UI/Docker/DockerCategoryTexts.h"
#include "UI/Docker/DockerImageCard.h"
#include "UI/Pages/AdaptiveGridLayout.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Pages/RoundedPanel.h"
#include "UI/Pages/ScanSourcePicker.h"
#include "UI/Shell/CategoryPageParts.h"
#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/ModulePresentation.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using category_page::clear;
using category_page::paintText;
using category_page::plainColumn;
using category_page::secondaryLabel;
using docker_texts::pick;

namespace {

// Marks what needs attention: an incomplete reading, a failed review and the blocked images.
const QColor orange(255, 149, 0);

// The text part of a symbol label.
QLabel* textOf(QWidget* symbolLabel) {
  // findChild gives null when there is no such child, and the callers here dereference the result
  // at once. The widget passed in must therefore hold a QLabel named "text".
  return symbolLabel->findChild<QLabel*>(QStringLiteral("text"));
}

}  // namespace

DockerCategoryView::DockerCategoryView(bool english, DockerCategoryModel& model, QWidget* parent)
    : DockerCategoryView(english, model, AppInfo::main(), PlatformFormats::system(), parent) {}

// Only a flag is taken from info, so that object need not outlive the call. The signal is
// connected before the build, whose closing refresh shows at once a snapshot the model already
// holds.
DockerCategoryView::DockerCategoryView(bool english, DockerCategoryModel& model,
                                       const AppInfo& info, PlatformFormats formats,
                                       QWidget* parent)
    : QWidget(parent),
      english_(english),
      model_(&model),
      localValidation_(info.localValidation()),
      formats_(std::move(formats)) {
  setObjectName(QStringLiteral("dockerCategoryView"));
  category_page::paint(*this);

  auto* outer = plainColumn(this, 0);
  area_ = new QScrollArea(this);
  area_->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width. With the horizontal bar off, anything wider could
  // not be scrolled to, so long texts on this page have to wrap or give way.
  area_->setWidgetResizable(true);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the page's own background show behind the content.
  area_->viewport()->setAutoFillBackground(false);
  outer->addWidget(area_);

  connect(&model, &DockerCategoryModel::changed, this, &DockerCategoryView::refresh);
  build();
}

DockerCategoryView::~DockerCategoryView() = default;

// Texts are fixed when their widgets are made, so a new language means a new build. The same
// language returns early and keeps the current widgets.
void DockerCategoryView::setEnglish(bool english) {
  if (english == english_) return;
  english_ = english;
  build();
}

// Makes a complete new content tree and then swaps it in. The pointers to the fixed parts are
// reassigned on the way, so the final refresh reaches only new widgets.
void DockerCategoryView::build() {
  // Has no parent yet; the scroll area takes ownership in setWidget below.
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(20);

  column->addWidget(makeHeader(content));
  column->addWidget(secondaryLabel(pick(english_, "See where Docker storage is concentrated.",
                                        "Descubre dónde se concentra el espacio de Docker."),
                                   TextStyle::body, content));

  demoNote_ = makeSymbolLabel(
      "testtube.2",
      pick(english_, "Example · not your device’s data", "Ejemplo · no son datos de tu equipo"),
      TextStyle::body, content);
  demoNote_->setObjectName(QStringLiteral("demoNote"));
  paintText(*textOf(demoNote_), CategoryTheme::accent().resolve(*this));
  column->addWidget(demoNote_);

  progress_ = category_page::progressRow(
      pick(english_, "Inspecting local Docker…", "Consultando Docker local…"), 120, content);
  progress_->setObjectName(QStringLiteral("progress"));
  column->addWidget(progress_);

  prompt_ = makeLabel(pick(english_,
                           "Press Analyze. Opening this category does not start Docker or run a "
                           "query.",
                           "Pulsa Analizar. No se inicia Docker ni se consulta nada al abrir esta "
                           "categoría."),
                      TextStyle::body, content);
  prompt_->setObjectName(QStringLiteral("prompt"));
  column->addWidget(prompt_);

  results_ = new QWidget(content);
  results_->setObjectName(QStringLiteral("results"));
  resultsColumn_ = plainColumn(results_, 20);
  column->addWidget(results_);

  QWidget* footer =
      makeSymbolLabel("lock.shield",
                      pick(english_, "Analysis only · Docker cleanup awaits backup",
                           "Solo análisis · limpieza de Docker pendiente de respaldo"),
                      TextStyle::caption, content);
  footer->setObjectName(QStringLiteral("footer"));
  makeSecondary(*textOf(footer));
  column->addWidget(footer);
  column->addStretch(1);

  // Replacing the content deletes the old one with everything in it.
  shown_.reset();
  // These are cleared before setWidget destroys what they point to. With shown_ empty, an existing
  // snapshot counts as different in refresh and its results are built again, now in the new
  // language; with no snapshot both sides are empty and nothing is built.
  selectAll_ = nullptr;
  cards_.clear();
  reviewButton_ = nullptr;
  reviewFailure_ = nullptr;
  reviewBlock_ = nullptr;
  area_->setWidget(content);
  // setWidget turns the background fill on, so switching it off has to come after that call.
  content->setAutoFillBackground(false);
  // Must stay last: refresh uses the button, the note, the progress row, the prompt and the
  // results without a null check.
  refresh();
}

// Also sets analyze_ and source_, which belong to the new header. Outside a local validation build
// source_ stays null, which is why refresh tests it.
QWidget* DockerCategoryView::makeHeader(QWidget* parent) {
  auto* header = new QWidget(parent);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  QWidget* heading =
      makeSymbolLabel("shippingbox", QStringLiteral("Docker"), TextStyle::largeTitle, header);
  heading->setObjectName(QStringLiteral("heading"));
  row->addWidget(heading);
  row->addStretch(1);

  analyze_ = new QPushButton(pick(english_, "Analyze", "Analizar"), header);
  analyze_->setObjectName(QStringLiteral("analyze"));
  // Repeats the source in use: the example is read again as the example, the real Docker as the
  // real one.
  connect(analyze_, &QPushButton::clicked, this, [this] {
    if (model_) model_->scan(model_->isDemo());
  });
  row->addWidget(analyze_);

  source_ = nullptr;
  if (localValidation_) {
    source_ = new ScanSourcePicker(english_, header);
    // The direct refresh puts the picker and the example note on the model's own source, whether
    // or not the call changed it.
    connect(source_, &ScanSourcePicker::demoChosen, this, [this](bool demo) {
      if (model_) model_->selectSource(demo);
      refresh();
    });
    row->addWidget(source_);
  }
  return header;
}

// Empties the column and drops the pointers into it before making anything new. The snapshot is
// copied into shown_, so that later refreshes can compare against exactly what was drawn. Without
// a snapshot the column stays empty.
void DockerCategoryView::rebuildResults() {
  clear(resultsColumn_);
  selectAll_ = nullptr;
  cards_.clear();
  reviewButton_ = nullptr;
  reviewFailure_ = nullptr;
  reviewBlock_ = nullptr;
  shown_ = model_ ? model_->snapshot() : std::nullopt;
  if (!shown_) return;

  if (shown_->summary) resultsColumn_->addWidget(makeSummary(*shown_->summary, results_));
  // The two halves of a reading can be missing independently. A summary without an inventory gives
  // the cards, this notice and the interpretation, but no image group. An inventory that is
  // present with zero images is not incomplete; makeImages has its own line for that.
  if (!shown_->summary || !shown_->inventory) {
    QWidget* notice = makeSymbolLabel(
        "info.circle",
        pick(english_,
             "Incomplete reading. Check that Docker is running. Missing data is not zero.",
             "Consulta incompleta. Comprueba que Docker esté en marcha. Los datos que "
             "faltan no equivalen a cero."),
        TextStyle::body, results_);
    notice->setObjectName(QStringLiteral("incomplete"));
    paintText(*textOf(notice), orange);
    resultsColumn_->addWidget(notice);
    if (const QString tried = docker_texts::triedLine(shown_->tried, english_); !tried.isEmpty()) {
      QLabel* details = secondaryLabel(tried, TextStyle::caption, results_);
      details->setObjectName(QStringLiteral("incompleteDetails"));
      // Lets the user copy the paths that were tried.
      details->setTextInteractionFlags(Qt::TextSelectableByMouse);
      resultsColumn_->addWidget(details);
    }
  }
  if (shown_->inventory) {
    auto* images = new DisclosureGroup(
        pick(english_, "Images and selection · read only", "Imágenes y selección · solo consulta"),
        makeImages(*shown_->inventory, nullptr), results_);
    images->setObjectName(QStringLiteral("imagesGroup"));
    resultsColumn_->addWidget(images);
  }
  auto* interpretation = new DisclosureGroup(
      pick(english_, "How to interpret these results", "Cómo interpretar estos datos"),
      makeInterpretation(*shown_), results_);
  interpretation->setObjectName(QStringLiteral("interpretationGroup"));
  resultsColumn_->addWidget(interpretation);
}

// Makes one card per row, in the order given. The size is shown as the text the row carries,
// without parsing; no rows give an empty grid.
QWidget* DockerCategoryView::makeSummary(const std::vector<DockerDiskRow>& rows, QWidget* parent) {
  auto* grid = new QWidget(parent);
  grid->setObjectName(QStringLiteral("summary"));
  auto* layout = new AdaptiveGridLayout(190, 12, 12, grid);
  for (const DockerDiskRow& row : rows) {
    auto* card = new RoundedPanel(12, CategoryTheme::panel(), grid);
    card->setObjectName(QStringLiteral("summaryCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(7);
    QLabel* title = makeLabel(docker_texts::title(row.type, english_), TextStyle::headline, card);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    QLabel* size = makeLabel(QString::fromStdString(row.size), TextStyle::title2, card);
    size->setObjectName(QStringLiteral("size"));
    column->addWidget(size);
    layout->addWidget(card);
  }
  return grid;
}

// Creates the controls that refresh and rebuildReview work on later. It sets no ticks and hides
// nothing: refresh does both as soon as rebuildResults returns, so the model's state is applied in
// one place.
QWidget* DockerCategoryView::makeImages(const DockerInventory& inventory, QWidget* parent) {
  auto* section = new QWidget(parent);
  section->setObjectName(QStringLiteral("images"));
  auto* column = plainColumn(section, 12);
  QLabel* heading = makeLabel(
      pick(english_, "Images · ", "Imágenes · ") + QString::number(inventory.images.size()),
      TextStyle::title2, section);
  heading->setObjectName(QStringLiteral("imagesHeading"));
  column->addWidget(heading);

  selectAll_ =
      new QCheckBox(pick(english_, "Select all eligible", "Seleccionar todas aptas"), section);
  selectAll_->setObjectName(QStringLiteral("selectAll"));
  // Listens to clicked, which setChecked does not emit, so the update in refresh cannot come back
  // as a choice. The eligible images are asked for at the click. With two of three ticked the box
  // is clear; one click selects all three, the next sends an empty set.
  connect(selectAll_, &QCheckBox::clicked, this, [this](bool on) {
    if (!model_) return;
    std::set<std::string> ids;
    if (on) {
      for (const DockerImage& image : model_->eligible()) ids.insert(image.id);
    }
    model_->setSelectedIDs(std::move(ids));
  });
  column->addWidget(selectAll_, 0, Qt::AlignLeft);

  // Largest first; equal sizes keep the inventory's order.
  std::vector<DockerImage> ordered = inventory.images;
  // Sorts a copy, since the inventory is part of shown_, which refresh compares with the model's
  // snapshot. Sizes 5, 9, 5 become 9, 5, 5, with the two fives in their former order.
  std::ranges::stable_sort(ordered, std::ranges::greater{}, &DockerImage::bytes);
  for (const DockerImage& image : ordered) {
    auto* card =
        new DockerImageCard(image, inventory.references(image), english_, formats_.locale, section);
    // Edits a copy of the selection and hands back the whole set, so the other ticks survive.
    // Inserting an id already there, or erasing one that is not, leaves the set as it was.
    connect(card, &DockerImageCard::selectionToggled, this,
            [this](const std::string& id, bool selected) {
              if (!model_) return;
              std::set<std::string> ids = model_->selectedIDs();
              if (selected) {
                ids.insert(id);
              } else {
                ids.erase(id);
              }
              model_->setSelectedIDs(std::move(ids));
            });
    cards_.push_back(card);
    column->addWidget(card);
  }

  reviewButton_ = new QPushButton(pick(english_, "Review selection", "Revisar selección"), section);
  reviewButton_->setObjectName(QStringLiteral("review"));
  connect(reviewButton_, &QPushButton::clicked, this, [this] {
    if (model_) model_->reviewSelection();
  });
  column->addWidget(reviewButton_, 0, Qt::AlignLeft);

  reviewFailure_ = makeLabel(pick(english_,
                                  "References could not be checked again. No removal is "
                                  "authorized.",
                                  "No se pudieron comprobar las referencias de nuevo. No se "
                                  "autoriza retirar nada."),
                             TextStyle::body, section);
  reviewFailure_->setObjectName(QStringLiteral("reviewFailure"));
  paintText(*reviewFailure_, orange);
  column->addWidget(reviewFailure_);

  reviewBlock_ = new QWidget(section);
  reviewBlock_->setObjectName(QStringLiteral("reviewBlock"));
  // Gives the block the layout that rebuildReview later fetches from it. The review has a block of
  // its own so that it can be replaced without rebuilding the cards.
  plainColumn(reviewBlock_, 6);
  column->addWidget(reviewBlock_);

  if (inventory.images.empty()) {
    QLabel* none = makeLabel(pick(english_, "No images were returned in this reading.",
                                  "No se recibieron imágenes en esta consulta."),
                             TextStyle::body, section);
    none->setObjectName(QStringLiteral("noImages"));
    column->addWidget(none);
  }
  return section;
}

// The lines per row need a summary; the fixed explanations and the time are shown for every
// snapshot. The section has no parent here and is handed to the disclosure group by the caller.
QWidget* DockerCategoryView::makeInterpretation(const DockerCategorySnapshot& snapshot) {
  auto* section = new QWidget;
  section->setObjectName(QStringLiteral("interpretation"));
  auto* column = plainColumn(section, 8);
  const auto line = [&](const QString& text) {
    column->addWidget(secondaryLabel(text, TextStyle::caption, section));
  };
  if (snapshot.summary) {
    for (const DockerDiskRow& row : *snapshot.summary)
      line(docker_texts::interpretationLine(row, english_));
  }
  line(pick(english_,
            "Images share layers: their sizes must not be added as recoverable space. An "
            "unreferenced image may still be useful; stopped containers are included when "
            "checking references.",
            "Las imágenes comparten capas: no sumes sus tamaños como espacio recuperable. Una "
            "imagen sin referencias puede ser útil; se incluyen contenedores detenidos al "
            "comprobar referencias."));
  line(pick(english_,
            "Local Docker only; no remote servers, credentials, AI or background tasks. "
            "Summary up to 20 s; inventory up to 30 s and 250 images/containers. No prune or "
            "removal of images, containers, volumes or caches.",
            "Solo Docker local, sin servidores remotos, credenciales, IA ni tareas de "
            "fondo. Resumen hasta 20 s; inventario hasta 30 s y 250 imágenes/contenedores. No se "
            "ejecuta prune ni se eliminan imágenes, contenedores, volúmenes o cachés."));
  // Date and time both come from the moment stored in the snapshot, in the same time zone, so a
  // rebuild in another language does not move them.
  line(QString::fromStdString(formats_.locale.longDate(snapshot.observedAt, formats_.timeZone)));
  line(QString::fromStdString(formats_.locale.shortTime(snapshot.observedAt, formats_.timeZone)));
  return section;
}

// Can run any number of times, as it derives everything from the model. If the model is gone, the
// page is left as it stands.
void DockerCategoryView::refresh() {
  if (!model_) return;
  const bool busy = model_->busy();
  const auto& snapshot = model_->snapshot();
  analyze_->setEnabled(!busy);
  if (source_ != nullptr) {
    source_->setEnabled(!busy);
    source_->setDemo(model_->isDemo());
  }
  demoNote_->setVisible(model_->isDemo());
  progress_->setVisible(busy);
  // Idle without a snapshot shows the prompt, busy without one shows only the progress row, and a
  // snapshot hides the prompt in either state.
  prompt_->setVisible(!snapshot && !busy);
  // Compares by value, so an equal reading keeps its widgets. This has to come before the code
  // below, because it replaces the pointers used there. A snapshot that was withdrawn also counts
  // as a difference and empties the results.
  if (snapshot != shown_) rebuildResults();
  results_->setVisible(shown_.has_value());

  const std::set<std::string>& selected = model_->selectedIDs();
  if (selectAll_ != nullptr) {
    const std::vector<DockerImage> eligible = model_->eligible();
    // all_of is true for an empty list, so the emptiness test keeps the box clear when nothing is
    // eligible. With a and b eligible, selecting a alone leaves it clear; selecting both ticks it.
    const bool all = !eligible.empty() && std::ranges::all_of(eligible, [&](const auto& image) {
      return selected.contains(image.id);
    });
    const QSignalBlocker blocker(selectAll_);
    selectAll_->setChecked(all);
    selectAll_->setEnabled(!busy && !eligible.empty());
  }
  for (DockerImageCard* card : cards_) card->follow(selected.contains(card->id()), busy);
  if (reviewButton_ != nullptr) {
    reviewButton_->setVisible(!selected.empty());
    reviewButton_->setEnabled(!busy);
  }
  if (reviewFailure_ != nullptr) reviewFailure_->setVisible(model_->reviewFailed());
  // Unlike the results, the review is redrawn at every refresh, without a comparison.
  rebuildReview();
}

// Does nothing while no inventory is shown. Otherwise the old lines go first, so a review that was
// withdrawn leaves a hidden, empty block.
void DockerCategoryView::rebuildReview() {
  if (reviewBlock_ == nullptr) return;
  QLayout* column = reviewBlock_->layout();
  clear(column);
  // The two branches differ in type, so the result is a temporary, which the const reference keeps
  // alive to the end of the function.
  const auto& review = model_ ? model_->review() : std::nullopt;
  reviewBlock_->setVisible(review.has_value());
  if (!review) return;
  // Shown even when the count is 0, as when every reviewed image was blocked.
  QLabel* count =
      makeLabel(pick(english_, "Reviewed without references: ", "Revisadas sin referencias: ") +
                    QString::number(review->ready.size()),
                TextStyle::headline, reviewBlock_);
  count->setObjectName(QStringLiteral("readyCount"));
  column->addWidget(count);
  for (const DockerImage& image : review->ready) {
    QLabel* ready = makeLabel(docker_texts::readyLine(image), TextStyle::body, reviewBlock_);
    ready->setObjectName(QStringLiteral("ready"));
    column->addWidget(ready);
  }
  for (const auto& [image, reason] : review->blocked) {
    QLabel* blocked = makeLabel(docker_texts::blockedLine(image, reason, english_), TextStyle::body,
                                reviewBlock_);
    blocked->setObjectName(QStringLiteral("blocked"));
    paintText(*blocked, orange);
    column->addWidget(blocked);
  }
  // Closes every review, whatever it found, since a review only checks the selection and removes
  // nothing.
  QWidget* pending = makeSymbolLabel(
      "lock.shield",
      pick(english_, "Removal is pending a compatible backup destination. Nothing was deleted.",
           "Borrado pendiente hasta configurar un respaldo compatible. No se eliminó nada."),
      TextStyle::callout, reviewBlock_);
  pending->setObjectName(QStringLiteral("pending"));
  column->addWidget(pending);
}

// The page may stand in a window that offers no presentation, or one without a busy callback; both
// are tested before the call.
void DockerCategoryView::reportNotBusy() {
  if (auto presentation = ModulePresentation::find(*this); presentation && presentation->busy) {
    presentation->busy(false);
  }
}

// The base class handles the event first and the host is told afterwards; hideEvent keeps the same
// order.
void DockerCategoryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  reportNotBusy();
}

void DockerCategoryView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  reportNotBusy();
}

}  // namespace quarvel
