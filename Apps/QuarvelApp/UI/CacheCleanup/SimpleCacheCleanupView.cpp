/*
 * Runs the page on which a person analyzes one category, picks items and sends them to the Trash.
 * Signals from the model and the run end in refresh(), which reads both again, derives the
 * controls through the rules in cleanup_screen and rebuilds just the sections whose recorded
 * revision, status or outcomes no longer match. The selection lives here as a set of ids:
 * applyDefaultSelection() fills it, toggle() edits it, and confirm() hands it to the run once the
 * dialog is accepted. Showing and hiding the page starts and ends its reports to the surrounding
 * presentation.
 */
#include "UI/CacheCleanup/SimpleCacheCleanupView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "UI/CacheCleanup/CacheCleanupRun.h"
#include "UI/CacheCleanup/CleanupFindingsView.h"
#include "UI/CacheCleanup/CleanupOutcomeMemory.h"
#include "UI/CacheCleanup/CleanupOutcomeView.h"
#include "UI/CacheCleanup/CleanupTexts.h"
#include "UI/CacheCleanup/CleanupWidgets.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Pages/PlatformFormats.h"
#include "UI/Pages/ProcessHoldersText.h"
#include "UI/Pages/ScanSourcePicker.h"
#include "UI/Shell/CategoryPageParts.h"
#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/TextStyle.h"
#include "UI/StorageAreas/StorageAreaModel.h"

namespace quarvel {

using category_page::clear;
using category_page::plainColumn;
using cleanup_texts::pick;
using namespace cleanup_widgets;
using namespace cleanup_screen;

namespace {

// The marker paths the details list at most.
constexpr std::size_t listedMarkers = 50;

// Passes the made label back through `label` when the text must change later; callers with a fixed
// text pass null.
QWidget* progressRow(const QString& text, QLabel** label, QWidget* parent) {
  QLabel* made = nullptr;
  QWidget* row = category_page::progressRow(text, 120, parent, &made);
  made->setObjectName(QStringLiteral("progressText"));
  if (label != nullptr) *label = made;
  return row;
}

// Any category other than java and browsers gets the Python text.
QString categoryText(CleaningCategory category, bool english) {
  if (category == CleaningCategory::java) {
    return pick(english,
                "Only recognized Gradle caches and small Maven failed-download "
                "markers. JDKs, "
                "dependencies, code, configuration and credentials are kept. "
                "Quit IDEs and Java "
                "processes before analyzing.",
                "Solo cachés Gradle reconocidas y pequeños marcadores de "
                "descargas fallidas de "
                "Maven. Se conservan JDK, dependencias, código, configuración "
                "y credenciales. "
                "Cierra IDE y procesos Java antes de analizar.");
  }
  if (category == CleaningCategory::browsers) {
    return pick(english,
                "Chrome and Brave: supported caches only. Cookies, sessions, "
                "passwords, history "
                "and offline data are kept. Safari cleanup is not available in "
                "this version. "
                "Quit browsers before analyzing.",
                "Chrome y Brave: solo cachés compatibles. Cookies, sesiones, "
                "contraseñas, "
                "historial y datos offline se conservan. Safari no se limpia "
                "en esta versión. "
                "Cierra los navegadores antes de analizar.");
  }
  return pick(english,
              "Only downloadable Python caches: http, http-v2 and wheels. "
              "Code, environments and "
              "unknown files are kept. Browsers, Java and Codex have their own "
              "categories.",
              "Solo cachés descargables de Python: http, http-v2 y wheels. Se "
              "conservan código, "
              "entornos y archivos desconocidos. Navegadores, Java y Codex "
              "tienen su propia "
              "categoría.");
}

}  // namespace

// Uses the platform's own locale for sizes; the other constructor lets the caller supply the
// formatter.
SimpleCacheCleanupView::SimpleCacheCleanupView(bool english, CacheCleanupRun& run,
                                               CleaningCategory category, QWidget* extraDetails,
                                               QWidget* parent)
    : SimpleCacheCleanupView(english, run, category, extraDetails, PlatformFormats::system().locale,
                             parent) {}

// Builds the whole widget tree first, then connects the signals, then refreshes, because refresh()
// uses the header, status and outcome widgets without checking that they exist.
SimpleCacheCleanupView::SimpleCacheCleanupView(bool english, CacheCleanupRun& run,
                                               CleaningCategory category, QWidget* extraDetails,
                                               Localizer sizes, QWidget* parent)
    : QWidget(parent),
      english_(english),
      category_(category),
      run_(&run),
      model_(run.model()),
      sizes_(std::move(sizes)) {
  setObjectName(QStringLiteral("simpleCacheCleanupView"));
  category_page::paint(*this);

  // Made without a parent; the scroll area takes ownership when scrollArea() passes it to
  // setWidget().
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(22);

  column->addWidget(makeHeader(content));
  column->addWidget(label(pick(english_,
                               "Find what you can clean. Nothing moves without your "
                               "confirmation.",
                               "Analiza qué puedes limpiar. Nada se mueve sin tu confirmación."),
                          TextStyle::body, true, content));

  demoNote_ =
      symbolLabel("testtube.2", pick(english_, "Demo · test files", "Demo · archivos de prueba"),
                  TextStyle::body, content);
  demoNote_->setObjectName(QStringLiteral("demoNote"));
  paintAccent(*textOf(demoNote_));
  column->addWidget(demoNote_);

  status_ = new QWidget(content);
  status_->setObjectName(QStringLiteral("status"));
  statusColumn_ = plainColumn(status_, 14);
  column->addWidget(status_);

  outcomeBox_ = new QWidget(content);
  outcomeBox_->setObjectName(QStringLiteral("outcomeBox"));
  plainColumn(outcomeBox_, 0);
  column->addWidget(outcomeBox_);

  QLabel* footer = label(pick(english_,
                              "Files go to Trash. Space is freed when it is emptied; Quarvel "
                              "never empties it automatically.",
                              "Los archivos van a Papelera. El espacio se libera al vaciarla; "
                              "Quarvel no la vacía automáticamente."),
                         TextStyle::caption, true, content);
  footer->setObjectName(QStringLiteral("footer"));
  column->addWidget(footer);
  column->addWidget(makeDetails(extraDetails, content));
  column->addStretch(1);

  area_ = scrollArea(content, this);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  plainColumn(this, 0)->addWidget(area_);

  // Made before this page listens to the run, so that it counts a finished
  // move before the page looks at the outcomes.
  CleanupOutcomeMemory::of(run);
  // A change of the model goes through modelChanged(), which raises the revision, while a change
  // of the run goes straight to refresh(). Progress of a move therefore updates the existing
  // widgets instead of rebuilding them.
  if (model_) {
    connect(model_, &StorageAreaModel::changed, this, &SimpleCacheCleanupView::modelChanged);
  }
  connect(&run, &CacheCleanupRun::changed, this, &SimpleCacheCleanupView::refresh);
  connect(&run, &CacheCleanupRun::finished, this, [this] {
    // Cleared before refresh() so that ids just handed to the run do not stay chosen. They are
    // selected again when the ready ids or the review id differ from those last seen; if both are
    // the same, the selection stays empty.
    selected_.clear();
    refresh();
  });
  applyDefaultSelection();
  refresh();
}

SimpleCacheCleanupView::~SimpleCacheCleanupView() {
  // Torn down without being hidden first: a read still must not outlive the
  // page that shows it.
  if (model_) {
    // Disconnected before cancel(), so that a change announced by the cancelled read cannot call
    // into a page that is being destroyed.
    model_->disconnect(this);
    if (isVisible() && model_->busy()) model_->cancel();
  }
  if (run_) run_->disconnect(this);
}

// Both the Cancel and the Analyze button are created, and refresh() shows one of them at a time.
// source_ is assigned only when the model supports a demo, so its users check it for null.
QWidget* SimpleCacheCleanupView::makeHeader(QWidget* parent) {
  auto* header = new QWidget(parent);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  QWidget* heading =
      symbolLabel(icon(category_), title(category_, english_), TextStyle::largeTitle, header);
  heading->setObjectName(QStringLiteral("heading"));
  row->addWidget(heading, 0, Qt::AlignVCenter);
  row->addStretch(1);

  cancel_ = new QPushButton(pick(english_, "Cancel", "Cancelar"), header);
  cancel_->setObjectName(QStringLiteral("cancel"));
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (model_) model_->cancel();
  });
  row->addWidget(cancel_, 0, Qt::AlignVCenter);

  analyze_ = new QPushButton(pick(english_, "Analyze", "Analizar"), header);
  analyze_->setObjectName(QStringLiteral("analyze"));
  connect(analyze_, &QPushButton::clicked, this, [this] {
    if (!model_ || !run_) return;
    // Comes before scan() because refresh() reads the outcome memory on every change the scan
    // announces.
    CleanupOutcomeMemory::of(*run_).putAway();
    // Repeats the options of the last read and keeps the current source, real or demo.
    model_->scan(model_->lastOptions(), model_->isDemo());
  });
  row->addWidget(analyze_, 0, Qt::AlignVCenter);

  if (model_ && model_->supportsDemo()) {
    source_ = new ScanSourcePicker(english_, header);
    connect(source_, &ScanSourcePicker::demoChosen, this, [this](bool demo) {
      if (!model_ || !run_) return;
      CleanupOutcomeMemory::of(*run_).putAway();
      model_->selectSource(demo);
      // Updates the page at once for the outcomes just put away, without depending on the model to
      // announce the new source.
      refresh();
    });
    row->addWidget(source_, 0, Qt::AlignVCenter);
  }
  return header;
}

QWidget* SimpleCacheCleanupView::makeDetails(QWidget* extraDetails, QWidget* parent) {
  auto* content = new QWidget;
  auto* column = plainColumn(content, 6);
  column->addWidget(label(categoryText(category_, english_), TextStyle::caption, false, content));
  // Adding it to the layout makes the details own this widget; null means the category has no
  // extra details.
  if (extraDetails != nullptr) column->addWidget(extraDetails);
  auto* read = new QWidget(content);
  read->setObjectName(QStringLiteral("readDetails"));
  // The lines about the read get a column of their own, so rebuildDetails() can clear them without
  // touching the category text and the extra widget above.
  readColumn_ = plainColumn(read, 4);
  column->addWidget(read);
  details_ = new DisclosureGroup(
      pick(english_, "What is checked and details", "Qué se revisa y detalles"), content, parent);
  details_->setObjectName(QStringLiteral("details"));
  return details_;
}

// Gathers the facts and leaves the decision to the free function of the same name, which needs its
// namespace spelled out because this member hides it. Facts of a missing run or model stay false,
// which leads to the notRead state when both are gone.
ScreenControls SimpleCacheCleanupView::controls() const {
  ScreenFacts facts;
  if (run_) {
    facts.moving = run_->moving();
    // stop() can be empty, so it is tested before the token is asked; no token counts as no stop
    // requested.
    facts.stopRequested = run_->stop() && run_->stop()->isCancelled();
    facts.hasOutcomes = !CleanupOutcomeMemory::of(*run_).shown().empty();
  }
  if (model_) {
    facts.reading = model_->busy();
    facts.waitingForSystem = model_->waitingForSystem();
    facts.hasReport = model_->report().has_value();
  }
  return cleanup_screen::controls(facts);
}

bool SimpleCacheCleanupView::incomplete() const {
  if (!model_) return false;
  const auto& review = model_->cleanupReview();
  // The rules take a pointer, so an empty review becomes null. The pointer leads into the model's
  // own review and must not be kept past this call.
  return cleanup_screen::incomplete(model_->report(), review ? &*review : nullptr,
                                    model_->mavenIncomplete(), model_->interruption().has_value());
}

std::vector<std::string> SimpleCacheCleanupView::readyIDs() const {
  if (!model_) return {};
  const auto& review = model_->cleanupReview();
  return cleanup_screen::readyIDs(review ? &*review : nullptr, !model_->preparedMaven().empty());
}

void SimpleCacheCleanupView::modelChanged() {
  // Raised before refresh(), which compares it with statusRevision_ and detailsRevision_ to see
  // that the status and details are out of date.
  ++modelRevision_;
  refresh();
}

// Selects every ready item when a read brings something new, and otherwise leaves the person's
// choices alone. Say a and b are ready and b is unticked: the next refresh() finds the same ids
// and the same review id and returns early, so b stays unticked. A new review id selects both
// again, even with unchanged ids.
void SimpleCacheCleanupView::applyDefaultSelection() {
  if (!model_) return;
  const auto& review = model_->cleanupReview();
  const std::optional<Uuid> reviewID = review ? std::optional<Uuid>(review->id) : std::nullopt;
  std::vector<std::string> ready = readyIDs();
  if (seenReady_ && *seenReady_ == ready && seenReview_ == reviewID) return;
  selected_ = std::set<std::string>(ready.begin(), ready.end());
  seenReady_ = std::move(ready);
  seenReview_ = reviewID;
}

// Brings the page in line with the model and the run, and can be called at any time once the
// constructor has built the widgets. The selection is settled first, because the marker caption
// and the findings below are drawn from it.
void SimpleCacheCleanupView::refresh() {
  if (!model_ || !run_) return;
  applyDefaultSelection();
  const ScreenControls now = controls();

  analyze_->setVisible(!now.cancelShown);
  analyze_->setEnabled(now.headerEnabled);
  cancel_->setVisible(now.cancelShown);
  if (source_ != nullptr) {
    source_->setDemo(model_->isDemo());
    source_->setEnabled(now.sourceEnabled);
  }
  demoNote_->setVisible(model_->isDemo());

  // Compares the status area, not the screen state. Going from moving to stopping keeps
  // StatusArea::moveProgress, so with an unchanged revision the row stays in place and just the
  // Stop button is disabled further down.
  if (statusRevision_ != modelRevision_ || shownStatus_ != now.status ||
      shownFindings_ != now.findingsShown) {
    rebuildStatus(now);
  }
  if (moveLabel_ != nullptr) {
    moveLabel_->setText(run_->moveProgress().isEmpty()
                            ? pick(english_, "Moving to Trash…", "Enviando a Papelera…")
                            : run_->moveProgress());
  }
  if (stop_ != nullptr) stop_->setEnabled(now.stopEnabled);
  // The caption speaks of batches, so it shows just when the marker line is selected and markers
  // were prepared.
  if (markerCaption_ != nullptr) {
    markerCaption_->setVisible(!chosenMarkers(model_->preparedMaven(), selected_).empty());
  }
  // Runs after a possible rebuild, so a newly made findings view also gets the current selection.
  if (findings_ != nullptr) findings_->setSelection(selected_, run_->moving());

  // shownOutcomes_ is empty until the first call, which forces one build even when there is no
  // outcome to show.
  if (!shownOutcomes_ || *shownOutcomes_ != CleanupOutcomeMemory::of(*run_).shown()) {
    rebuildOutcome();
  }
  if (detailsRevision_ != modelRevision_) rebuildDetails();
  reportMoving();
}

void SimpleCacheCleanupView::rebuildStatus(const ScreenControls& now) {
  clear(statusColumn_);
  // These four pointers refer to widgets of the column just cleared. They are reset here and set
  // again only by the case that makes them, and refresh() relies on null to skip the others.
  moveLabel_ = nullptr;
  stop_ = nullptr;
  markerCaption_ = nullptr;
  findings_ = nullptr;
  // Records what this build stands for; without these three values refresh() would rebuild the
  // area on every call.
  statusRevision_ = modelRevision_;
  shownStatus_ = now.status;
  shownFindings_ = now.findingsShown;

  switch (now.status) {
    case StatusArea::moveProgress: {
      // Starts with an empty text because refresh() fills the label right after this method
      // returns.
      statusColumn_->addWidget(progressRow(QString(), &moveLabel_, status_));
      stop_ = new QPushButton(pick(english_, "Stop", "Detener"), status_);
      stop_->setObjectName(QStringLiteral("stop"));
      connect(stop_, &QPushButton::clicked, this, [this] {
        if (!run_) return;
        run_->requestStop();
        // The run announces nothing until its running plan ends.
        refresh();
      });
      statusColumn_->addWidget(stop_, 0, Qt::AlignLeft);
      markerCaption_ = label(pick(english_,
                                  "The current batch may finish when stopped. No new batch will "
                                  "start.",
                                  "El lote en curso puede terminar al detener. No se iniciará "
                                  "otro."),
                             TextStyle::caption, true, status_);
      markerCaption_->setObjectName(QStringLiteral("batchCaption"));
      statusColumn_->addWidget(markerCaption_);
      break;
    }
    case StatusArea::readProgress:
      statusColumn_->addWidget(progressRow(pick(english_, "Finding and checking temporary files…",
                                                "Buscando y comprobando temporales…"),
                                           nullptr, status_));
      break;
    case StatusArea::waiting: {
      QWidget* waiting = symbolLabel(
          "clock",
          pick(english_, "The system has not finished the scan. The Trash result is shown below.",
               "El sistema no ha terminado el análisis. El resultado del envío a "
               "Papelera se muestra "
               "abajo."),
          TextStyle::body, status_);
      waiting->setObjectName(QStringLiteral("waiting"));
      paintOrange(*textOf(waiting));
      statusColumn_->addWidget(waiting);
      break;
    }
    case StatusArea::report: {
      // Inside this block `refresh` is the model's comparison with the earlier move and hides the
      // method of that name.
      if (const auto& refresh = model_->cleanupRefresh()) {
        QWidget* notice = nullptr;
        // One notice at most is shown, and returned paths come first: with returnedPaths 2 and
        // different 3, the count of 3 is not mentioned.
        if (refresh->returnedPaths > 0) {
          notice = symbolLabel("arrow.clockwise",
                               pick(english_,
                                    "Some cleaned paths contain data again. Current items are "
                                    "shown; see Details.",
                                    "Algunas rutas limpiadas vuelven a contener datos. Se "
                                    "muestran los elementos actuales; revisa Detalles."),
                               TextStyle::callout, status_);
        } else if (refresh->different > 0) {
          const QString count = QString::number(refresh->different);
          notice = symbolLabel(
              "info.circle",
              english_ ? QStringLiteral("Other items remain: ") + count +
                             QStringLiteral(". Their paths differ from the items already moved "
                                            "to Trash.")
                       : QStringLiteral("Quedan otros elementos pendientes: ") + count +
                             QStringLiteral(". Son rutas distintas de las ya enviadas "
                                            "a Papelera."),
              TextStyle::callout, status_);
        }
        if (notice != nullptr) {
          notice->setObjectName(QStringLiteral("refreshNotice"));
          makeSecondary(*textOf(notice));
          statusColumn_->addWidget(notice);
        }
      }
      // The report status also covers the done state, where outcomes are on screen and no findings
      // are built.
      if (now.findingsShown) {
        const auto& review = model_->cleanupReview();
        findings_ = new CleanupFindingsView(
            english_, category_, sizes_, review ? &*review : nullptr, model_->preparedMaven(),
            model_->mavenUnverified(), incomplete(), status_, model_->mavenHolders());
        connect(findings_, &CleanupFindingsView::toggled, this, &SimpleCacheCleanupView::toggle);
        connect(findings_, &CleanupFindingsView::moveRequested, this,
                &SimpleCacheCleanupView::confirm);
        statusColumn_->addWidget(findings_);
      }
      // Does not depend on findingsShown, so the note also appears beside the outcomes of a
      // finished move.
      if (category_ == CleaningCategory::java && model_->mavenIncomplete()) {
        QLabel* note = label(pick(english_,
                                  "More incomplete downloads may remain to be checked. The next "
                                  "scan may show another batch; this does not mean removed "
                                  "files have reappeared.",
                                  "Aún puede haber más descargas incompletas por revisar. El "
                                  "próximo análisis puede mostrar otro lote; no significa que "
                                  "reaparezcan los archivos retirados."),
                             TextStyle::caption, true, status_);
        note->setObjectName(QStringLiteral("javaNote"));
        statusColumn_->addWidget(note);
      }
      break;
    }
    case StatusArea::nothing: break;
  }
  // A hidden widget takes no room in the column, so an empty status leaves no double gap between
  // its neighbours.
  status_->setVisible(statusColumn_->count() > 0);
}

// Keeps its own copy of the outcomes, both to build the view from and for refresh() to compare
// with the memory next time. Uses run_ unchecked, so it must be called after refresh() has tested
// it.
void SimpleCacheCleanupView::rebuildOutcome() {
  shownOutcomes_ = CleanupOutcomeMemory::of(*run_).shown();
  clear(outcomeBox_->layout());
  outcome_ = nullptr;
  if (!shownOutcomes_->empty()) {
    outcome_ = new CleanupOutcomeView(english_, category_, *shownOutcomes_, outcomeBox_);
    outcomeBox_->layout()->addWidget(outcome_);
  }
  outcomeBox_->setVisible(outcome_ != nullptr);
}

// Lists what the read covered in a fixed order: entries and locations, blocked rows with reason
// and holders, planned rows, then Maven markers. Uses model_ unchecked, as refresh() has already
// tested it.
void SimpleCacheCleanupView::rebuildDetails() {
  detailsRevision_ = modelRevision_;
  clear(readColumn_);
  QWidget* owner = readColumn_->parentWidget();
  // For paths and holders, which a person may want to copy, hence the selectable label. The name
  // is the same for every line of a kind, so it identifies the kind and not a single line.
  const auto line = [&](const QString& text, const char* name) {
    QLabel* made = selectableLabel(text, TextStyle::caption, false, owner);
    made->setObjectName(QString::fromUtf8(name));
    readColumn_->addWidget(made);
  };
  if (const auto& report = model_->report()) {
    readColumn_->addWidget(label(pick(english_, "Entries checked: ", "Entradas revisadas: ") +
                                     QString::number(report->entries),
                                 TextStyle::caption, false, owner));
    for (const StorageAreaLocation& location : report->locations) {
      line(QString::fromStdString(location.id), "location");
    }
  }
  if (const auto& review = model_->cleanupReview()) {
    for (const CacheCleanupBlock& block : review->blocked) {
      line(QString::fromStdString(block.row.path), "blockedPath");
      readColumn_->addWidget(label(cleanup_texts::blockReason(block, category_, english_),
                                   TextStyle::caption, false, owner));
      // An empty text means there are no processes to name, and then no blank line is added.
      if (const QString holders = processHoldersText(block.holders, english_); !holders.isEmpty()) {
        line(holders, "blockHolders");
      }
    }
    for (const CacheCleanupPlan& plan : review->plans) {
      line(QString::fromStdString(plan.row.path), "planPath");
    }
  }
  const std::vector<MavenMarkerPlan>& markers = model_->preparedMaven();
  if (!markers.empty()) {
    auto* files = new QWidget;
    auto* column = plainColumn(files, 4);
    column->addWidget(label(pick(english_,
                                 "Up to 2,000 markers and 100,000 entries per scan. The limit "
                                 "does not change which file types can be cleaned.",
                                 "Hasta 2,000 marcadores y 100,000 entradas por lectura. El "
                                 "límite no cambia qué tipos pueden limpiarse."),
                            TextStyle::caption, false, files));
    // With 120 markers the details say "Showing 50 paths out of 120" and list the first 50; with
    // 30 they list all 30 and leave this line out. The text spells the number out, so it has to
    // change together with listedMarkers.
    if (markers.size() > listedMarkers) {
      QLabel* shown = label(pick(english_, "Showing 50 paths out of ", "Mostrando 50 rutas de ") +
                                QString::number(markers.size()),
                            TextStyle::caption, false, files);
      shown->setObjectName(QStringLiteral("markerCount"));
      column->addWidget(shown);
    }
    for (std::size_t index = 0; index < std::min(markers.size(), listedMarkers); ++index) {
      QLabel* path = selectableLabel(QString::fromStdString(markers[index].marker.url),
                                     TextStyle::caption, false, files);
      path->setObjectName(QStringLiteral("markerPath"));
      column->addWidget(path);
    }
    auto* group = new DisclosureGroup(
        pick(english_, "Java files in this scan", "Archivos Java de este análisis"), files, owner);
    group->setObjectName(QStringLiteral("javaFiles"));
    readColumn_->addWidget(group);
  }
  // Hides the column's widget when the read gave nothing to list.
  readColumn_->parentWidget()->setVisible(readColumn_->count() > 0);
}

void SimpleCacheCleanupView::toggle(const QString& id, bool on) {
  // The selection stays fixed during a move, since the batch caption is derived from it while the
  // move runs.
  if (run_ && run_->moving()) return;
  if (on) {
    selected_.insert(id.toStdString());
  } else {
    selected_.erase(id.toStdString());
  }
  // Passes the new selection back to the findings view. The ready ids have not changed, so the
  // default selection does not overwrite the choice.
  refresh();
}

// Asks before anything moves. It does nothing while a dialog is recorded, while a move runs, or
// when the selection matches neither a plan nor a marker. The plans and markers collected here
// serve that test and the size in the message; the run receives the selected ids instead.
void SimpleCacheCleanupView::confirm() {
  if (confirmation_ || !model_ || !run_ || run_->moving()) return;
  const auto& review = model_->cleanupReview();
  const std::vector<CacheCleanupPlan> plans = chosen(review ? &*review : nullptr, selected_);
  const std::vector<MavenMarkerPlan> markers = chosenMarkers(model_->preparedMaven(), selected_);
  if (plans.empty() && markers.empty()) return;

  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("confirmation"));
  dialog->setWindowTitle(title(category_, english_));
  // Blocks input to the page's window while open() returns at once, so the answer arrives through
  // the accepted signal and not as a return value.
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  QLabel* heading =
      label(pick(english_, "Move the selection to Trash?", "¿Enviar la selección a Papelera?"),
            TextStyle::headline, false, dialog);
  heading->setObjectName(QStringLiteral("title"));
  column->addWidget(heading);
  QLabel* message = label(QString::fromStdString(CacheCleanupRun::size(plans, markers, sizes_)) +
                              QStringLiteral(". ") +
                              pick(english_,
                                   "Items will be checked again before moving. Trash will not be "
                                   "emptied and "
                                   "no backup will be created.",
                                   "Se comprobarán otra vez antes de moverlos. No se vaciará "
                                   "Papelera ni se "
                                   "creará respaldo."),
                          TextStyle::body, false, dialog);
  message->setObjectName(QStringLiteral("message"));
  message->setMinimumWidth(360);
  column->addWidget(message);

  // The destructive action comes first, as the confirmation's order says.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* move = new QPushButton(pick(english_, "Move to Trash", "Enviar a Papelera"), dialog);
  move->setObjectName(QStringLiteral("confirmMove"));
  makeDestructive(*move);
  auto* cancel = new QPushButton(pick(english_, "Cancel", "Cancelar"), dialog);
  cancel->setObjectName(QStringLiteral("cancelMove"));
  // Cancel is the default button, so pressing Return as soon as the dialog opens does not start a
  // move.
  cancel->setDefault(true);
  buttons->addWidget(move);
  buttons->addWidget(cancel);
  column->addLayout(buttons);
  connect(move, &QPushButton::clicked, dialog, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // The dialog does not block this code, so the run may be gone by the time of the answer and is
  // tested again. selected_ is read at that moment, not when the dialog was made.
  connect(dialog, &QDialog::accepted, this, [this] {
    if (run_) run_->execute(selected_, english_);
  });
  confirmation_ = dialog;
  dialog->open();
}

// Tells the presentation whether a move is running, once per change: many refreshes during one
// move lead to a single busy(true). reportedMoving_ is empty after the page is shown or left, so
// the next call reports the current value even when it is false.
void SimpleCacheCleanupView::reportMoving() {
  if (!isVisible() || !presentation_ || !presentation_->busy || !run_) return;
  const bool moving = run_->moving();
  if (reportedMoving_ == moving) return;
  reportedMoving_ = moving;
  presentation_->busy(moving);
}

void SimpleCacheCleanupView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous event comes from the window system, such as a restored window. The page was not
  // left then, so the person's selection must survive.
  if (event->spontaneous()) return;
  // Looked up before refresh(), which ends in reportMoving() and needs the presentation to report
  // a move already under way.
  presentation_ = ModulePresentation::find(*this);
  reportedMoving_.reset();
  // Every ready item starts out chosen each time the page is shown.
  seenReady_.reset();
  refresh();
}

void SimpleCacheCleanupView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A minimised window is not a page left.
  if (!event->spontaneous()) leave();
}

// Ends the page's part in what is running when it is hidden.
void SimpleCacheCleanupView::leave() {
  // A read is abandoned with the page; a move runs on to its end.
  if (model_ && model_->busy()) model_->cancel();
  // Sent even if a move is still running, because a hidden page no longer reports. With
  // reportedMoving_ reset below, showing the page again during the same move sends busy(true)
  // anew.
  if (presentation_ && presentation_->busy) presentation_->busy(false);
  reportedMoving_.reset();
}

}  // namespace quarvel
