#include "UI/TrashReview/TrashReviewView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

#include "Platform/UserLocations.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelTrash/TrashDemoEngine.h"
#include "QuarvelTrash/TrashMover.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/MoveJournalText.h"
#include "UI/Pages/NoFileManagerNotice.h"
#include "UI/Pages/PlatformFormats.h"
#include "UI/Pages/RevealButton.h"
#include "UI/Shell/OutcomeHeadline.h"
#include "UI/Shell/TextStyle.h"
#include "UI/StorageAreas/StorageAreaWidgets.h"

namespace quarvel {

namespace {

const QColor orange(255, 149, 0);

using storage_area_widgets::qt;

QLabel* styledLabel(const QString& text, TextStyle style, const char* name = nullptr) {
  QLabel* created = makeLabel(text, style, nullptr);
  if (name != nullptr) created->setObjectName(QString::fromUtf8(name));
  return created;
}

QLabel* coloured(QLabel* created, const QColor& colour) {
  QPalette palette = created->palette();
  palette.setColor(QPalette::WindowText, colour);
  created->setPalette(palette);
  return created;
}

QLabel* bold(QLabel* created) {
  QFont font = created->font();
  font.setBold(true);
  created->setFont(font);
  return created;
}

QLabel* selectable(QLabel* created) {
  created->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return created;
}

QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QString count(std::int64_t value) {
  return QString::number(value);
}

// Moves to the user's Trash: $XDG_DATA_HOME/Trash, the folder that holds
// files/ and info/.
std::vector<TrashMoveOutcome> moveToUserTrash(const TrashReviewPlan& plan) {
  const PlatformLocations& locations = UserLocations::current().locations;
  const TrashMover mover(locations.trashFolder());
  return TrashDemoEngine::execute(plan, mover.itemMover(), locations.moveJournal());
}

}  // namespace

TrashReviewView::TrashReviewView(TrashReviewPlan plan, bool english,
                                 std::function<void()> onAttempt, std::optional<int> heightLimit,
                                 QWidget* parent, Services services)
    : BusySheet(parent),
      plan_(std::move(plan)),
      english_(english),
      onAttempt_(std::move(onAttempt)),
      services_(std::move(services)) {
  if (!services_.execute) services_.execute = &moveToUserTrash;
  std::optional<int> available;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    available = screen->availableGeometry().height();
  }
  setUp("trashReviewSheet", text("Revisar envío a la Papelera", "Review move to Trash"), sheetWidth,
        heightLimit ? *heightLimit : heightFor(available));
  rebuild();
}

int TrashReviewView::heightFor(std::optional<int> availableScreenHeight) {
  if (!availableScreenHeight) return 720;
  return std::clamp(*availableScreenHeight - 100, 420, 720);
}

bool TrashReviewView::moveAllowed(bool confirmed, bool confirmedAdvanced,
                                  std::int64_t exceptionalItems, bool busy,
                                  std::size_t readyCount) {
  return confirmed && (confirmedAdvanced || exceptionalItems < 1) && !busy && readyCount > 0;
}

QString TrashReviewView::text(const char* spanish, const char* english) const {
  return QString::fromUtf8(english_ ? english : spanish);
}

QWidget* TrashReviewView::itemRow(const TrashReviewItem& item) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("itemRow"));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  QWidget* name = makeSymbolLabel(item.isDirectory ? "folder" : "doc", qt(item.name),
                                  TextStyle::headline, nullptr);
  name->setObjectName(QStringLiteral("itemName"));
  column->addWidget(name);

  const std::string size = item.logicalBytes == 0
                               ? std::string("0 B")
                               : PlatformFormats::system().locale.fileBytes(item.logicalBytes);
  QString detail;
  if (item.isDirectory) {
    detail = text("Carpeta completa · ", "Entire folder · ") + count(item.fileCount) +
             (item.fileCount == 1 ? text(" archivo · ", " file · ")
                                  : text(" archivos · ", " files · ")) +
             qt(size);
  } else {
    detail = text("Archivo · ", "File · ") + qt(size);
  }
  column->addWidget(styledLabel(detail, TextStyle::body, "itemDetail"));

  const TrashExceptionSummary& exceptions = item.exceptions;
  if (exceptions.projectEntries + exceptions.symbolicLinks + exceptions.sharedWriteEntries >= 1) {
    QWidget* heading = makeSymbolLabel("exclamationmark.shield",
                                       text("Excepciones revisadas", "Reviewed exceptions"),
                                       TextStyle::caption, nullptr);
    if (auto* headingText = heading->findChild<QLabel*>(QStringLiteral("text"))) bold(headingText);
    column->addWidget(heading);
    column->addWidget(styledLabel(
        text("Metadatos de proyecto", "Project metadata") + ": " +
            count(exceptions.projectEntries) + " · " +
            text("Enlaces sin recorrer", "Links not followed") + ": " +
            count(exceptions.symbolicLinks) + " · " +
            text("Elementos propios con escritura compartida", "Owned shared-write items") + ": " +
            count(exceptions.sharedWriteEntries),
        TextStyle::caption, "exceptionCounts"));
    auto* examples = new QWidget;
    auto* list = new QVBoxLayout(examples);
    list->setContentsMargins(0, 0, 0, 0);
    for (const TrashExceptionExample& example : exceptions.examples) {
      list->addWidget(selectable(styledLabel(qt(example.path), TextStyle::caption)));
    }
    auto* group = new DisclosureGroup(text("Ver elementos afectados (hasta 12 ejemplos)",
                                           "See affected items (up to 12 examples)"),
                                      examples);
    group->setObjectName(QStringLiteral("exceptionExamples"));
    column->addWidget(group);
  }

  if (outcomes_) {
    const auto outcome = std::ranges::find(*outcomes_, item.name, &TrashMoveOutcome::name);
    if (outcome != outcomes_->end()) {
      QWidget* result = nullptr;
      if (outcome->moved) {
        result = makeSymbolLabel("checkmark.circle", text("En la Papelera", "Moved to Trash"),
                                 TextStyle::body, nullptr);
      } else if (outcome->cacheFailure == CacheCleanupError::journal) {
        result = makeSymbolLabel("exclamationmark.triangle", notRecordedText(false, english_),
                                 TextStyle::body, nullptr);
      } else if (!outcome->recoveryURL) {
        result = makeSymbolLabel(
            "exclamationmark.triangle",
            text(
                "No se movió. Cambió, no es compatible o el sistema rechazó la operación. Vuelve a "
                "analizar.",
                "Not moved. It changed, is unsupported or the system rejected the operation. "
                "Rescan."),
            TextStyle::body, nullptr);
      } else {
        result = makeSymbolLabel(
            "exclamationmark.triangle",
            text("No se pudo confirmar o restaurar. Revisa la Papelera y la ubicación de "
                 "recuperación indicada; no la borres.",
                 "Could not confirm or restore. Check Trash and the recovery location below; do "
                 "not delete it."),
            TextStyle::body, nullptr);
      }
      result->setObjectName(QStringLiteral("itemResult"));
      column->addWidget(result);
      if (!outcome->moved && outcome->recoveryURL) {
        column->addWidget(
            selectable(styledLabel(qt(*outcome->recoveryURL), TextStyle::caption, "recoveryPath")));
        auto* reveal = new QPushButton(
            text("Mostrar recuperación en el gestor de archivos", "Show recovery in file manager"));
        reveal->setObjectName(QStringLiteral("revealRecovery"));
        reveal->setAutoDefault(false);
        RevealButton::attach(reveal, [this, path = *outcome->recoveryURL] {
          return std::optional(revealRequest(
              this, english_, path, pageRevealService(services_.reveal, RevealTarget::folder)));
        });
        column->addWidget(reveal, 0, Qt::AlignLeft);
      }
    }
  }
  column->addWidget(divider());
  return row;
}

void TrashReviewView::rebuild() {
  QVBoxLayout* column = freshContent(16);

  const bool done = outcomes_.has_value();
  const auto ready = static_cast<std::int64_t>(plan_.items.size());
  const auto blocked = static_cast<std::int64_t>(plan_.blocked.size());
  std::int64_t moved = 0;
  std::int64_t notMoved = 0;
  if (done) {
    moved = std::ranges::count_if(*outcomes_, &TrashMoveOutcome::moved);
    notMoved = static_cast<std::int64_t>(outcomes_->size()) - moved;
  }
  const std::int64_t exceptional = plan_.exceptionalItemCount();

  column->addWidget(title(text("Revisar envío a la Papelera", "Review move to Trash")));

  auto* inner = new QWidget;
  auto* list = new QVBoxLayout(inner);
  list->setContentsMargins(0, 0, 8, 0);
  list->setSpacing(16);
  list->addWidget(makeWarningLine(
      plan_.scope.personal ? text(" elementos personales seleccionados", " selected personal items")
                           : text(" solo elementos Demo", " Demo items only"),
      TextStyle::body, QStringLiteral("scopeLine"), nullptr));
  list->addWidget(selectable(styledLabel(qt(plan_.scope.root), TextStyle::caption, "scopeRoot")));
  list->addWidget(styledLabel(
      (done ? text("Incluidos en esta operación", "Included in this operation")
            : text("Listos para mover", "Ready to move")) +
          ": " + count(ready) + " · " + text("Bloqueados", "Blocked") + ": " + count(blocked),
      TextStyle::headline, "readyHeadline"));
  if (plan_.options.includeProjectItems || plan_.options.allowOwnedSharedWrite) {
    list->addWidget(coloured(
        styledLabel(exceptional < 1
                        ? text("Opciones avanzadas activadas; los elementos listos no necesitaron "
                               "excepciones.",
                               "Advanced options enabled; ready items needed no exceptions.")
                        : text("Revisión avanzada: excepciones utilizadas en ",
                               "Advanced review: exceptions used for ") +
                              count(exceptional) +
                              text(" elementos listos. Revisa sus detalles.",
                                   " ready items. Review their details."),
                    TextStyle::callout, "advancedNote"),
        orange));
  }
  if (blocked > 0) {
    list->addWidget(
        styledLabel(text("Los elementos bloqueados permanecerán en su ubicación. Solo se "
                         "moverán los listos si confirmas.",
                         "Blocked items will stay in their current location. Only ready "
                         "items will be moved if you confirm."),
                    TextStyle::body, "blockedNote"));
  }
  if (done) {
    list->addWidget(makeOutcomeHeadline(
        "checkmark.circle",
        styledLabel(text("En la Papelera", "Moved to Trash") + ": " + count(moved) + " · " +
                        text("No confirmados", "Not confirmed") + ": " + count(notMoved),
                    TextStyle::body, "resultLine"),
        moved, moved + notMoved));
  }
  auto* entries = new QVBoxLayout;
  entries->setSpacing(12);
  for (const TrashReviewItem& item : plan_.items) entries->addWidget(itemRow(item));
  if (blocked > 0) {
    entries->addWidget(styledLabel(text("No se moverán", "Will not be moved"), TextStyle::headline,
                                   "blockedHeadline"));
    for (const TrashReviewFailure& failure : plan_.blocked) {
      QWidget* row = makeSymbolLabel("lock.shield", qt(failure.message(english_, false)),
                                     TextStyle::body, nullptr);
      row->setObjectName(QStringLiteral("blockedRow"));
      entries->addWidget(row);
    }
  }
  if (ready == 0) {
    entries->addWidget(
        styledLabel(text("No hay elementos listos. Cancela para ajustar la selección.",
                         "No items are ready. Cancel to adjust your selection."),
                    TextStyle::body, "noReady"));
  }
  list->addLayout(entries);
  list->addWidget(styledLabel(
      text("Se moverán solo los elementos listos. Las carpetas incluyen todo su contenido. No se "
           "creará un respaldo ni se vaciará la Papelera. Mover allí normalmente no libera "
           "espacio hasta que decidas vaciarla. Puedes revisar y recuperar los elementos desde la "
           "Papelera en el gestor de archivos.",
           "Only ready items will be moved. Folders include all their contents. No backup will "
           "be created and Trash will not be emptied. Moving items there usually does not free "
           "space until you choose to empty it. You can inspect and recover the items from Trash "
           "in the file manager."),
      TextStyle::body, "trashNotice"));
  if (plan_.scope.personal) {
    list->addWidget(styledLabel(
        text("Cierra las apps que usen estos elementos. Si están sincronizadas, los cambios "
             "pueden propagarse a otros dispositivos. Si recuperas algo, arrástralo desde la "
             "Papelera a la carpeta original indicada arriba. Restaurar en el gestor de "
             "archivos, o trash-restore, devuelve cada elemento a la ruta original indicada.",
             "Close apps using these items. If synced, changes may propagate to other devices. "
             "To recover an item, drag it from Trash to the original folder shown above. "
             "Restore in the file manager, or trash-restore, puts each item back at the "
             "original path shown."),
        TextStyle::caption, "personalNotice"));
  }
  QLabel* separate =
      styledLabel(text("Respaldo y eliminación con copia: disponibles como operaciones "
                       "separadas.",
                       "Backup and deletion with a copy are available as separate "
                       "operations."),
                  TextStyle::caption, "separateOperations");
  makeSecondary(*separate);
  list->addWidget(separate);
  list->addStretch(1);

  column->addWidget(scrollArea(inner, "reviewScroll"), 1);
  column->addWidget(divider());

  auto* counts = new QVBoxLayout;
  counts->setSpacing(4);
  const QString blockedPart =
      text("Bloqueados que quedan fuera", "Blocked and excluded") + ": " + count(blocked);
  counts->addWidget(
      styledLabel(done ? text("En la Papelera", "Moved to Trash") + ": " + count(moved) + " · " +
                             text("No confirmados", "Not confirmed") + ": " + count(notMoved) +
                             " · " + blockedPart
                       : text("Listos", "Ready") + ": " + count(ready) + " · " + blockedPart,
                  TextStyle::caption, "countsLine"));
  QLabel* only = styledLabel(text("Solo Papelera. Sin respaldo ni eliminación definitiva.",
                                  "Trash only. No backup or permanent deletion."),
                             TextStyle::caption, "trashOnly");
  makeSecondary(*only);
  counts->addWidget(only);
  column->addLayout(counts);

  QPushButton* move = nullptr;
  QCheckBox* accept = nullptr;
  QCheckBox* confirmation = nullptr;
  if (!done) {
    if (exceptional >= 1) {
      column->addWidget(
          coloured(bold(styledLabel(text("Excepciones en ", "Exceptions in ") + count(exceptional) +
                                        text(" elementos listos", " ready items"),
                                    TextStyle::caption, "exceptionsCaption")),
                   orange));
      accept =
          new QCheckBox(text("Acepto las excepciones detalladas; no implican que los datos "
                             "sean prescindibles o estén inactivos.",
                             "I accept the detailed exceptions; they do not mean the data is "
                             "disposable or inactive."));
      accept->setObjectName(QStringLiteral("acceptExceptions"));
      accept->setChecked(confirmedAdvanced_);
      column->addWidget(accept);
    }
    confirmation =
        new QCheckBox(text("Revisé la lista y cerré las apps que la usan. Confirmo mover solo los ",
                           "I reviewed the list and closed apps using it. Move only the ") +
                      count(ready) + text(" elementos listos.", " ready items."));
    confirmation->setObjectName(QStringLiteral("confirmMove"));
    confirmation->setChecked(confirmed_);
    column->addWidget(confirmation);
    move = new QPushButton(text("Mover ", "Move ") + count(ready) +
                           text(" elementos listos a la Papelera", " ready items to Trash"));
    move->setObjectName(QStringLiteral("moveToTrash"));
    move->setAutoDefault(false);
    destructive(move);
    column->addWidget(move, 0, Qt::AlignLeft);
  }
  auto* progress = new QWidget;
  progress->setObjectName(QStringLiteral("moveProgress"));
  auto* progressRow = new QHBoxLayout(progress);
  progressRow->setContentsMargins(0, 0, 0, 0);
  auto* spinner = new QProgressBar;
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(48, 10);
  progressRow->addWidget(spinner);
  progressRow->addWidget(
      styledLabel(text("Procesando · espera a que termine", "Processing · wait for completion"),
                  TextStyle::body, "progressText"));
  progressRow->addStretch(1);
  column->addWidget(progress);
  QPushButton* close = closeButton(done ? text("Cerrar", "Close") : text("Cancelar", "Cancel"));
  column->addWidget(close, 0, Qt::AlignRight);

  const auto update = [this, move, accept, confirmation, progress, close, ready, exceptional] {
    if (accept != nullptr) accept->setEnabled(!busy_);
    if (confirmation != nullptr) confirmation->setEnabled(!busy_ && ready > 0);
    if (move != nullptr) {
      move->setEnabled(moveAllowed(confirmed_, confirmedAdvanced_, exceptional, busy_,
                                   static_cast<std::size_t>(ready)));
    }
    progress->setVisible(busy_);
    close->setEnabled(!busy_);
  };
  if (accept != nullptr) {
    connect(accept, &QCheckBox::toggled, this, [this, update](bool on) {
      confirmedAdvanced_ = on;
      update();
    });
  }
  if (confirmation != nullptr) {
    connect(confirmation, &QCheckBox::toggled, this, [this, update](bool on) {
      confirmed_ = on;
      update();
    });
  }
  if (move != nullptr) {
    connect(move, &QPushButton::clicked, this, [this, update] {
      confirm();
      update();
    });
  }
  update();
}

void TrashReviewView::confirm() {
  if (!confirmed_ || (plan_.exceptionalItemCount() > 0 && !confirmedAdvanced_) || busy_ ||
      outcomes_ || plan_.items.empty()) {
    return;
  }
  busy_ = true;
  QPointer<TrashReviewView> self(this);
  // The worker holds its own copy of the plan.
  QThreadPool::globalInstance()->start([self, plan = plan_, execute = services_.execute] {
    std::vector<TrashMoveOutcome> outcomes = execute(plan);
    QMetaObject::invokeMethod(
        qApp,
        [self, outcomes = std::move(outcomes)]() mutable {
          if (self) self->finish(std::move(outcomes));
        },
        Qt::QueuedConnection);
  });
}

void TrashReviewView::finish(std::vector<TrashMoveOutcome> outcomes) {
  outcomes_ = std::move(outcomes);
  busy_ = false;
  rebuild();
  if (onAttempt_) onAttempt_();
}

}  // namespace quarvel
