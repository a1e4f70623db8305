/*
 * Lists recognised locations as rows and measures one of them at a time on a pool thread. A row's
 * button queues scan, which marks the page busy, runs the measure service and posts the answer
 * back to the main thread, where it is stored under the location's id. After each change of state
 * render builds the rows afresh, so no row keeps state of its own. Listing the applications is a
 * separate task that can overlap a measure, so a token tells its current answer from a dropped
 * one.
 */
#include "UI/Modules/AssistedMetadataView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QThreadPool>
#include <QVBoxLayout>

#include <QScrollArea>
#include "UI/Modules/AssistedMetadata.h"
#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/RevealButton.h"
#include "UI/Shell/DetachedTask.h"

#include "UI/Pages/ModuleWidgets.h"

namespace quarvel {

using moduleWidgets::pick;

// The budget counts entries, not files: a flat folder of 12000 regular files gives at most 10000
// files and `limited` set, and fewer if the 2 seconds run out first.
AssistedMetadataView::Services AssistedMetadataView::systemServices() {
  return {[](const RecognizedLocation& location, const std::vector<RecognizedLocation>& allowed) {
            return AssistedMetadata::measure(location, allowed, AssistedMetadata::pageBudget);
          },
          fileManagerService(RevealTarget::folder)};
}

AssistedMetadataView::AssistedMetadataView(bool applications, PlatformLocations locations,
                                           Localizer localizer, QWidget* parent, Services services)
    : QWidget(parent),
      applications_(applications),
      platform_(std::move(locations)),
      localizer_(std::move(localizer)),
      services_(std::move(services)) {
  // Sets title_ and intro_, so it comes before the first render, which writes their texts.
  QVBoxLayout* column = moduleWidgets::pageColumn(this, title_, intro_);

  auto* content = new QWidget;
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, 0, 0);
  applicationsNote_ = moduleWidgets::captionLabel();
  applicationsNote_->setVisible(applications_);
  list->addWidget(applicationsNote_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  list->addLayout(rows_);
  list->addStretch(1);
  column->addWidget(moduleWidgets::scrollArea(content), 1);

  progress_ = new QProgressBar;
  progress_->setRange(0, 0);  // indeterminate
  progress_->setTextVisible(false);
  progress_->setVisible(false);
  column->addWidget(progress_);
  footnote_ = moduleWidgets::captionLabel();
  column->addWidget(footnote_);
  close_ = new QPushButton;
  close_->setObjectName("close");
  connect(close_, &QPushButton::clicked, this, &QWidget::close);
  column->addWidget(close_, 0, Qt::AlignLeft);

  if (applications_) {
    listApplications();
  } else {
    // Filled in at once, with no task, so listing_ stays null for caches.
    listed_ = RecognizedLocation::caches(platform_);
  }
  // Comes after the listing has begun, so that the first render finds listing_ set and shows the
  // progress bar.
  render();
}

AssistedMetadataView::~AssistedMetadataView() {
  // A page destroyed during a measure gets no answer, so setBusy never runs again; without this
  // the host would go on believing it busy.
  if (reportedTo_ && reportedTo_->busy) reportedTo_->busy(false);
}

void AssistedMetadataView::setLocalizer(const Localizer& localizer) {
  localizer_ = localizer;
  render();
}

// Every language but Spanish gets the English texts.
bool AssistedMetadataView::english() const {
  return localizer_.language() != AppLanguage::spanish;
}

std::vector<RecognizedLocation> AssistedMetadataView::locations() const {
  // Empty until the first listing of the applications has answered.
  return listed_.value_or(std::vector<RecognizedLocation>{});
}

void AssistedMetadataView::listApplications() {
  auto run = std::make_shared<int>(0);
  // The token is compared by address. The callback holds its own reference, so a later listing
  // cannot get the same address while this one is pending.
  listing_ = run;
  // Listing reads folders, which may lie on a file system that stopped
  // answering: never on the window's thread.
  const bool started = startDetached(
      this,
      [platform = platform_] {
#ifdef __APPLE__
        // Works on a copy of the platform locations, so the task touches no member of the page.
        return RecognizedLocation::installedApplications(
            RecognizedLocation::applications(platform));
#else
        // Linux has no folders of app bundles; these have something of their
        // own to measure, which a system package's desktop entry has not.
        return RecognizedLocation::linuxApplications(platform);
#endif
      },
      [this, run](std::vector<RecognizedLocation> listed) {
        // A newer listing has replaced this one; its own answer will clear listing_ and fill the
        // rows.
        if (listing_ != run) return;
        listing_.reset();
        listed_ = std::move(listed);
        render();
      });
  if (!started) {
    listing_.reset();
    // An empty list rather than none: showEvent asks for a list before it starts another listing,
    // so the next show can try again.
    listed_.emplace();
  }
}

void AssistedMetadataView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown again: the applications are listed anew, the last list kept
  // meanwhile.
  if (applications_ && !event->spontaneous() && listed_ && !busy_) {
    // The first show normally comes while the constructor's listing still runs and listed_ is
    // unset, so it does not start a second one. Spontaneous events, such as a minimised window
    // being restored, do not count as showing again.
    listApplications();
    render();
  }
  // Inside a host the page fills what it is given; on its own it is a window
  // of fixed size with a close button.
  const bool hosted = ModulePresentation::find(*this).has_value();
  close_->setVisible(!hosted);
  // A page placed inside another widget without a host is no window and keeps the size its layout
  // gives it.
  if (!hosted && isWindow()) setFixedSize(660, 600);
}

void AssistedMetadataView::scan(const RecognizedLocation& location) {
  // Also drops a click that was queued before the buttons were disabled.
  if (busy_) return;
  // The old failure goes at once; an old footprint stays on show until a new one replaces it.
  failed_.erase(location.id);
  // The rows shown now are the only ones the walk may touch.
  const std::vector<RecognizedLocation> allowed = locations();
  // Comes after `allowed` is copied and before the task starts, so the answer always finds the
  // page busy.
  setBusy(location.id);
  // The page may be gone before the walk ends. The task only carries this pointer; it is tested on
  // the main thread, where widgets are destroyed.
  QPointer<AssistedMetadataView> page(this);
  const Measure measure = services_.measure;
  QThreadPool::globalInstance()->start([page, measure, location, allowed] {
    const auto footprint = measure(location, allowed);
    // Posted to the application object, which does not depend on the page still existing.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [page, id = location.id, footprint] {
          if (!page) return;
          if (footprint) {
            page->results_[id] = *footprint;
          } else {
            // The kind of error is dropped here: each failure shows the same message.
            page->failed_.insert(id);
          }
          // The result is stored first, because setBusy renders the rows from it.
          page->setBusy(std::nullopt);
          // Last, so that a slot finds the result stored and isBusy() false, and may even start
          // the next scan.
          emit page->measured(QString::fromStdString(id));
        },
        Qt::QueuedConnection);
  });
}

// Tells the host only when the page turns from idle to busy or back, but renders in either case.
void AssistedMetadataView::setBusy(std::optional<std::string> id) {
  const bool was = busy_.has_value();
  busy_ = std::move(id);
  if (busy_.has_value() != was) {
    // The host is looked up at the start and kept, so the one that heard "busy" also hears the
    // end, even if the page has moved to another parent meanwhile.
    if (busy_) reportedTo_ = ModulePresentation::find(*this);
    if (reportedTo_ && reportedTo_->busy) reportedTo_->busy(busy_.has_value());
    if (!busy_) reportedTo_.reset();
  }
  render();
}

void AssistedMetadataView::render() {
  const bool en = english();
  title_->setText(applications_ ? pick(en, "Aplicaciones instaladas", "Installed applications")
                                : pick(en, "Cachés reconocidas", "Recognized caches"));
  intro_->setText(pick(
      en,
      "Exploración de metadatos en ubicaciones concretas. No lee contenido, no sigue enlaces y no "
      "elimina archivos del sistema ni aplicaciones. Una caché puede estar en uso: su edad o "
      "tamaño no demuestran que sea prescindible.",
      "Metadata exploration at specific locations. No content reading, link following or deletion "
      "of system files or apps. A cache may be in use: age or size does not prove it is "
      "disposable."));
  applicationsNote_->setText(
      pick(en,
           "Hasta 200 aplicaciones de /Applications y tu carpeta Applications; el tamaño se "
           "consulta solo al pulsar Analizar.",
           "Up to 200 apps from /Applications and your Applications folder; size is inspected "
           "only when you press Inspect."));
  footnote_->setText(pick(
      en,
      "Los tamaños son lógicos y pueden compartir bloques. Este módulo solo diagnostica: las "
      "rutas críticas conservan sus protecciones. Revisa con la aplicación correspondiente antes "
      "de retirar cachés.",
      "Sizes are logical and may share blocks. This module diagnoses only; critical paths remain "
      "protected. Review caches through the relevant application before removal."));
  close_->setText(pick(en, "Cerrar", "Close"));
  close_->setEnabled(!busy_);
  // Shown for a measure or a listing, whereas the buttons are disabled by a measure only.
  progress_->setVisible(busy_.has_value() || listing_ != nullptr);

  while (QLayoutItem* item = rows_->takeAt(0)) {
    // Deleting a layout item does not delete its widget, so both are deleted here.
    delete item->widget();
    delete item;
  }
  for (const RecognizedLocation& location : locations()) rows_->addWidget(row(location));
}

// Builds one row from the stored state; the caller's layout takes ownership of it. The object name
// holds the location's id, so "row." plus the id finds it.
QWidget* AssistedMetadataView::row(const RecognizedLocation& location) {
  const bool en = english();
  auto* box = new QWidget;
  box->setObjectName(QString::fromStdString("row." + location.id));
  auto* lines = new QVBoxLayout(box);
  lines->setContentsMargins(0, 5, 0, 5);
  lines->setSpacing(5);

  QLabel* name = moduleWidgets::plainLabel(QString::fromStdString(location.title));
  name->setFont(moduleWidgets::headlineFont(name->font()));
  lines->addWidget(name);
  QLabel* path = moduleWidgets::captionLabel();
  path->setText(QString::fromStdString(location.path));
  path->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lines->addWidget(path);

  auto* buttons = new QHBoxLayout;
  auto* inspect = new QPushButton(pick(en, "Analizar", "Inspect"));
  inspect->setObjectName("inspect");
  auto* reveal =
      new QPushButton(pick(en, "Mostrar en el gestor de archivos", "Show in file manager"));
  reveal->setObjectName("reveal");
  inspect->setEnabled(!busy_);
  buttons->addWidget(inspect);
  buttons->addWidget(reveal);
  buttons->addStretch(1);
  lines->addLayout(buttons);
  // Rows are rebuilt on every change, so the slots queue their work instead
  // of running it inside the button that the rebuild deletes.
  connect(
      inspect, &QPushButton::clicked, this, [this, location] { scan(location); },
      Qt::QueuedConnection);
  // With no reveal service the request stays empty. The services and the language are read at the
  // click, not when the row is built.
  RevealButton::attach(reveal, [this, path = location.path] {
    std::optional<RevealButton::Request> request;
    if (services_.reveal) request = revealRequest(this, english(), path, services_.reveal);
    return request;
  })->setAllowed(!busy_);

  // No entry means never measured with success, which is not the same as a footprint of zero
  // bytes.
  if (const auto found = results_.find(location.id); found != results_.end()) {
    const MetadataFootprint& footprint = found->second;
    QLabel* totals = moduleWidgets::plainLabel(
        QString::fromStdString(localizer_.fileBytes(footprint.logicalBytes)) + " · " +
        QString::number(footprint.files) + " " + pick(en, "archivos observados", "observed files"));
    totals->setObjectName("totals");
    lines->addWidget(totals);
    QLabel* coverage = moduleWidgets::captionLabel();
    coverage->setObjectName("coverage");
    // With 2 entries skipped and the budget used up this reads "Omissions: 2 · Limited coverage".
    // Skipped entries alone do not make the coverage limited.
    coverage->setText(pick(en, "Omisiones", "Omissions") + ": " +
                      QString::number(footprint.skipped) + " · " +
                      (footprint.limited ? pick(en, "Cobertura limitada", "Limited coverage")
                                         : pick(en, "Recorrido terminado", "Traversal finished")));
    lines->addWidget(coverage);
  }
  if (failed_.contains(location.id)) {
    QLabel* failure = moduleWidgets::wrappedLabel();
    failure->setObjectName("failure");
    failure->setText(
        pick(en, "Ubicación ausente, sin acceso o no verificable; no equivale a tamaño cero.",
             "Location missing, inaccessible or unverifiable; not a zero size."));
    lines->addWidget(failure);
  }
  return box;
}

}  // namespace quarvel
