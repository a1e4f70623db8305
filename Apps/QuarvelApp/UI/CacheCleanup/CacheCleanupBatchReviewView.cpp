/*
 * Lays out a batch of cleanup plans for a last look before the caches go to the Trash, and moves
 * nothing itself: the decision leaves through the confirm and cancel callbacks. The constructor
 * builds everything once from the stored batch, with one panel for each plan and one entry for
 * each blocked cache. Whether there are plans, and whether some process references were hidden,
 * decides which optional parts appear. Afterwards setBusy is what switches the buttons, so the
 * owner calls it when work starts or ends.
 */
#include "UI/CacheCleanup/CacheCleanupBatchReviewView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

#include "UI/CacheCleanup/CleanupTexts.h"
#include "UI/CacheCleanup/CleanupWidgets.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Pages/ProcessHoldersText.h"
#include "UI/Pages/RoundedPanel.h"
#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using cleanup_texts::pick;
using namespace cleanup_widgets;

// The arguments are moved into the members, so the body has to read batch_ and not the emptied
// parameter. Either callback may be empty; the click handlers test it first, since calling an
// empty std::function throws.
CacheCleanupBatchReviewView::CacheCleanupBatchReviewView(bool english, CacheCleanupBatchPlan batch,
                                                         bool busy, std::function<void()> confirm,
                                                         std::function<void()> cancel,
                                                         Localizer sizes, QWidget* parent)
    : QWidget(parent),
      english_(english),
      batch_(std::move(batch)),
      busy_(busy),
      confirm_(std::move(confirm)),
      cancel_(std::move(cancel)),
      sizes_(std::move(sizes)) {
  setObjectName(QStringLiteral("cacheCleanupBatchReviewView"));
  // Only plans count: a batch with 0 plans and 4 blocked caches gets the "No eligible items"
  // heading and no move button, yet still lists the 4 with their reasons.
  const bool ready = !batch_.plans.empty();
  // One hidden reference is enough. The flag adds two things, a short caption under the count and
  // a longer explanation in the list, so that a closed provider is not read as proof that nothing
  // else uses the caches.
  const bool partialCoverage = batch_.protectedForeignReferences() >= 1;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);

  QLabel* heading = label(
      ready ? pick(english_, "Review selection", "Revisar selección")
            : pick(english_, "No eligible items to clean", "No hay elementos aptos para limpiar"),
      TextStyle::largeTitle, false, this);
  heading->setObjectName(QStringLiteral("title"));
  heading->setAccessibleName(heading->text());
  // A plain label has no heading role of its own, so the description tells a screen reader what it
  // is.
  heading->setAccessibleDescription(QStringLiteral("heading"));
  column->addWidget(heading);

  // Counts caches, not the items inside them: 3 plans and 2 blocked read "3 caches ready · 2
  // blocked", even if one plan holds several items.
  QLabel* count = label(QString::number(batch_.plans.size()) +
                            pick(english_, " caches ready · ", " cachés listas · ") +
                            QString::number(batch_.blocked.size()) + QLatin1Char(' ') +
                            pick(english_, "blocked", "bloqueadas"),
                        TextStyle::headline, false, this);
  count->setObjectName(QStringLiteral("count"));
  column->addWidget(count);

  if (partialCoverage) {
    QLabel* note = label(pick(english_,
                              "Provider closed; coverage of other processes is partial. This "
                              "does not certify global inactivity.",
                              "Proveedor cerrado; cobertura de otros procesos parcial. No "
                              "certifica inactividad global."),
                         TextStyle::caption, true, this);
    note->setObjectName(QStringLiteral("coverageNote"));
    column->addWidget(note);
  }

  // Only this list scrolls. The heading and count above it, and the notes and buttons below, stay
  // in view however many caches there are. Ready plans come before blocked ones.
  auto* list = new QWidget;
  auto* listColumn = new QVBoxLayout(list);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(14);
  for (const CacheCleanupPlan& plan : batch_.plans) {
    listColumn->addWidget(makePlanPanel(plan, list));
  }
  for (const CacheCleanupBlock& block : batch_.blocked) {
    listColumn->addWidget(makeBlockEntry(block, list));
  }
  if (partialCoverage) {
    QLabel* scope = label(
        pick(
            english_,
            "The provider was checked as closed. The system hid references from other processes; "
            "accessible references were checked. This does not certify global inactivity. The "
            "allowlist, revalidation and Trash recovery remain in place.",
            "El proveedor se comprobó cerrado. El sistema ocultó referencias de otros procesos; se "
            "revisaron las accesibles. Esto no certifica inactividad global. Se mantienen la "
            "lista permitida, la revalidación y la recuperación por Papelera."),
        TextStyle::callout);
    // The full explanation sits in a group that can be folded, at the end of the list, while the
    // caption near the top stays visible.
    coverage_ = new DisclosureGroup(pick(english_, "Check coverage", "Alcance de la comprobación"),
                                    scope, list);
    coverage_->setObjectName(QStringLiteral("coverage"));
    listColumn->addWidget(coverage_);
  }
  // Takes up the spare height so that a short list stays at the top instead of spreading out.
  listColumn->addStretch(1);
  QScrollArea* scroll = scrollArea(list, this);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  column->addWidget(scroll, 1);

  // This note and the next are shown even when nothing is ready to move.
  column->addWidget(label(
      pick(english_,
           "Only ready items move, never blocked ones. Profiles, cookies, sessions, passwords, "
           "history, offline data, projects and environments remain. Caches may regenerate and "
           "require downloads.",
           "Solo se moverán las listas, nunca las bloqueadas. Se conservan perfiles, cookies, "
           "sesiones, contraseñas, historial, datos offline, proyectos y entornos. Las cachés "
           "pueden regenerarse y requerir descargas."),
      TextStyle::callout, false, this));
  column->addWidget(label(
      pick(english_,
           "Trash only: no emptying or backup, and space is not freed yet. Keep apps closed. "
           "Restore by dragging to the paths shown without overwriting; Restore in the file "
           "manager, or trash-restore, puts each item back at the original path shown.",
           "Solo Papelera: sin vaciado ni respaldo y sin liberar espacio todavía. Mantén "
           "cerradas las apps. Para recuperar, arrastra a las rutas indicadas sin sobrescribir; "
           "«Restaurar» en el gestor de archivos, o trash-restore, devuelve cada elemento a la "
           "ruta original indicada."),
      TextStyle::caption, true, this));

  auto* buttons = new QHBoxLayout;
  back_ = new QPushButton(pick(english_, "Back to results", "Volver a los resultados"), this);
  back_->setObjectName(QStringLiteral("back"));
  // A disabled button ignores its shortcut, so Escape is dead while busy.
  back_->setShortcut(QKeySequence(Qt::Key_Escape));
  // Going back is refused during a move, here as well as through the disabled button.
  connect(back_, &QPushButton::clicked, this, [this] {
    if (!busy_ && cancel_) cancel_();
  });
  buttons->addWidget(back_);
  buttons->addStretch(1);
  // The move button exists only when there is something to move; otherwise move_ has no button and
  // a plain line takes its place. This is why setBusy tests the pointer.
  if (ready) {
    // The number is that of the ready plans, the same as in the count line: 3 plans give "Move 3
    // ready caches to Trash".
    move_ = new QPushButton(pick(english_, "Move ", "Mover ") +
                                QString::number(batch_.plans.size()) + QLatin1Char(' ') +
                                pick(english_, "ready caches to Trash", "cachés listas a Papelera"),
                            this);
    move_->setObjectName(QStringLiteral("move"));
    makeDestructive(*move_);
    // Only passes the decision on. The view does not mark itself busy here; that is left to
    // whoever handles the callback, through setBusy.
    connect(move_, &QPushButton::clicked, this, [this] {
      if (!busy_ && confirm_) confirm_();
    });
    buttons->addWidget(move_);
  } else {
    QLabel* nothing = label(pick(english_, "Nothing was moved", "No se movió nada"),
                            TextStyle::callout, true, this);
    nothing->setObjectName(QStringLiteral("nothingMoved"));
    nothing->setWordWrap(false);
    buttons->addWidget(nothing);
  }
  column->addLayout(buttons);
  // Has to come last, because it uses the buttons created above. It applies the busy state the
  // view was opened with.
  setBusy(busy_);
}

// The field and the buttons change together: the click handlers read the field, and the Escape
// shortcut follows the state of the back button.
void CacheCleanupBatchReviewView::setBusy(bool busy) {
  busy_ = busy;
  back_->setEnabled(!busy);
  if (move_ != nullptr) move_->setEnabled(!busy);
}

// Shows one plan as a heading followed by two lines for each item, its full path and its size.
QWidget* CacheCleanupBatchReviewView::makePlanPanel(const CacheCleanupPlan& plan,
                                                    QWidget* parent) const {
  auto* panel = new RoundedPanel(9, CategoryTheme::panel(), parent);
  panel->setObjectName(QStringLiteral("plan"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(5);
  column->addWidget(
      label(cleanup_texts::rowHeading(plan.row, english_), TextStyle::headline, false, panel));
  for (const TrashReviewItem& item : plan.items) {
    // The plan stores the root once and the items by name, so a root of /a/b and a name of c show
    // /a/b/c. The text can be selected because the note below sends the user to these paths to
    // restore by hand.
    column->addWidget(selectableLabel(QString::fromStdString(plan.root + "/" + item.name),
                                      TextStyle::caption, false, panel));
    column->addWidget(label(QString::fromStdString(sizes_.fileBytes(item.logicalBytes)),
                            TextStyle::caption, true, panel));
  }
  return panel;
}

// Uses a plain widget where a plan gets a panel, which sets the blocked caches apart, but keeps
// the same margins of 12 and spacing of 5 so that the text of both lines up.
QWidget* CacheCleanupBatchReviewView::makeBlockEntry(const CacheCleanupBlock& block,
                                                     QWidget* parent) const {
  auto* entry = new QWidget(parent);
  entry->setObjectName(QStringLiteral("block"));
  auto* column = new QVBoxLayout(entry);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(5);
  column->addWidget(symbolLabel("lock.shield", cleanup_texts::rowHeading(block.row, english_),
                                TextStyle::headline, entry));
  column->addWidget(
      selectableLabel(QString::fromStdString(block.row.path), TextStyle::caption, false, entry));
  // Says why the cache was left out, worked out from the whole block and not only from its row.
  column->addWidget(
      label(cleanup_texts::reviewReason(block, english_), TextStyle::caption, true, entry));
  // An empty text means there are no processes to name, and the line is then left out instead of
  // leaving a gap.
  if (const QString holders = processHoldersText(block.holders, english_); !holders.isEmpty()) {
    QLabel* line = selectableLabel(holders, TextStyle::caption, true, entry);
    line->setObjectName(QStringLiteral("holders"));
    column->addWidget(line);
  }
  return entry;
}

}  // namespace quarvel
