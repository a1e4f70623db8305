/*
 * Shows what a read found, either as a panel of checkable lines with a move button or as a single
 * message. The constructor works out the findings once and runs exactly one of the two builders. A
 * click on a line or on the button only emits a signal; the owner decides and sends the selection
 * back through setSelection(), which sets the ticks and enables the controls. lines_ links the two
 * directions by mapping each selection id to its checkbox.
 */
#include "UI/CacheCleanup/CleanupFindingsView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/CacheCleanup/CacheCleanupRun.h"
#include "UI/CacheCleanup/CleanupTexts.h"
#include "UI/CacheCleanup/CleanupWidgets.h"
#include "UI/Pages/ProcessHoldersText.h"
#include "UI/Pages/RoundedPanel.h"
#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using cleanup_texts::pick;
using namespace cleanup_widgets;
using namespace cleanup_screen;

namespace {

QString sizeText(const Localizer& sizes, const std::vector<CacheCleanupPlan>& plans,
                 const std::vector<MavenMarkerPlan>& markers) {
  return QString::fromStdString(CacheCleanupRun::size(plans, markers, sizes));
}

}  // namespace

CleanupFindingsView::CleanupFindingsView(bool english, CleaningCategory category,
                                         const Localizer& sizes,
                                         const CacheCleanupBatchPlan* review,
                                         const std::vector<MavenMarkerPlan>& markers,
                                         int mavenUnverified, bool incomplete, QWidget* parent,
                                         const std::vector<ProcessHolder>& mavenHolders)
    : QWidget(parent),
      english_(english),
      findings_(cleanup_screen::findings(review, markers.size(), incomplete, mavenUnverified,
                                         mavenHolders)) {
  setObjectName(QStringLiteral("findings"));
  // Each builder installs its own layout on this widget, so only one of them may run.
  if (findings_.kind == FindingsCase::offer) {
    buildPanel(sizes, review, markers, incomplete);
  } else {
    buildMessage(category);
  }
}

void CleanupFindingsView::buildPanel(const Localizer& sizes, const CacheCleanupBatchPlan* review,
                                     const std::vector<MavenMarkerPlan>& markers, bool incomplete) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new RoundedPanel(12, CategoryTheme::panel(), this);
  panel->setObjectName(QStringLiteral("findingsPanel"));
  outer->addWidget(panel);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);

  // Markers can be offered without a review; the empty list then leaves the heading and the loop
  // below to work with no plans.
  const std::vector<CacheCleanupPlan> plans =
      review != nullptr ? review->plans : std::vector<CacheCleanupPlan>{};
  // The heading gives the total of everything on offer, ticked or not, so it stays the same when
  // the selection changes.
  QLabel* heading =
      label(pick(english_, "You can clean ", "Puedes limpiar ") + sizeText(sizes, plans, markers),
            TextStyle::title2, false, panel);
  heading->setObjectName(QStringLiteral("heading"));
  column->addWidget(heading);

  for (const CacheCleanupPlan& plan : plans) {
    column->addWidget(
        makeLine(plan.row.id, cleanup_texts::title(plan, english_), sizeText(sizes, {plan}, {})));
  }
  // All markers share one line and one id, so they are chosen together. Three markers give
  // "Incomplete Java downloads (3)" with their combined size.
  if (!markers.empty()) {
    column->addWidget(
        makeLine(std::string(markersID),
                 pick(english_, "Incomplete Java downloads", "Descargas Java incompletas") +
                     QStringLiteral(" (") + QString::number(markers.size()) + QStringLiteral(")"),
                 sizeText(sizes, {}, markers)));
  }

  move_ = new QPushButton(pick(english_, "Move to Trash…", "Enviar a Papelera…"), panel);
  move_->setObjectName(QStringLiteral("moveToTrash"));
  makeDestructive(*move_);
  connect(move_, &QPushButton::clicked, this, &CleanupFindingsView::moveRequested);
  column->addWidget(move_, 0, Qt::AlignLeft);

  if (incomplete) {
    QLabel* caption = label(pick(english_,
                                 "Only checked items are offered. Part of the scan remains "
                                 "incomplete.",
                                 "Solo se ofrecen los elementos comprobados. Parte del análisis "
                                 "quedó pendiente."),
                            TextStyle::caption, true, panel);
    caption->setObjectName(QStringLiteral("incompleteCaption"));
    column->addWidget(caption);
  }
  // Starts with every line unticked and the move button disabled, until the owner passes its real
  // selection.
  setSelection({}, false);
}

QWidget* CleanupFindingsView::makeLine(const std::string& id, const QString& title,
                                       const QString& size) {
  // Created without a parent; adding it to the panel's column gives it one, and with that an
  // owner.
  auto* line = new QWidget;
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  auto* box = new QCheckBox(title, line);
  box->setObjectName(QStringLiteral("line"));
  box->setProperty("selectionID", QString::fromStdString(id));
  row->addWidget(box, 1);
  QLabel* bytes = label(size, TextStyle::body, true, line);
  bytes->setObjectName(QStringLiteral("size"));
  bytes->setWordWrap(false);
  row->addWidget(bytes, 0, Qt::AlignRight);
  const QString selectionID = QString::fromStdString(id);
  // Uses clicked, which setChecked() does not emit. Ticks set by setSelection() therefore do not
  // come back as toggled() and cannot start a loop between the view and its owner.
  connect(box, &QCheckBox::clicked, this,
          [this, selectionID](bool on) { emit toggled(selectionID, on); });
  // Ids must differ between lines: a repeated one would replace the earlier checkbox here, and
  // setSelection() would no longer reach it.
  lines_[id] = box;
  return line;
}

void CleanupFindingsView::buildMessage(CleaningCategory category) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  QWidget* message = nullptr;
  // Each case has to set message, because it is used right after the switch.
  switch (findings_.kind) {
    case FindingsCase::incomplete:
      message =
          symbolLabel("exclamationmark.triangle",
                      pick(english_, "The check could not be completed. Nothing has been deleted.",
                           "No se pudo completar la comprobación. No se ha eliminado nada."),
                      TextStyle::body, this);
      paintOrange(*textOf(message));
      break;
    case FindingsCase::blocked:
      // The blocked kind must come with a reason, which is dereferenced here. The block is built
      // with an empty first member because only the text for the reason and recovery folder is
      // wanted.
      message = symbolLabel("info.circle",
                            cleanup_texts::blockReason(
                                CacheCleanupBlock{{}, *findings_.reason, findings_.recoveryFolder},
                                category, english_),
                            TextStyle::body, this);
      break;
    case FindingsCase::unverified:
      message = symbolLabel(
          "info.circle",
          pick(english_, "Some items could not be checked. They were kept; see Details.",
               "Algunos elementos no pudieron comprobarse. Se conservaron; "
               "revisa Detalles."),
          TextStyle::body, this);
      break;
    // The constructor sends offer to buildPanel(), so in practice this branch serves nothing;
    // offer is listed to keep the switch complete.
    case FindingsCase::offer:
    case FindingsCase::nothing: {
      message = symbolLabel("checkmark.circle",
                            pick(english_, "No supported caches to clean right now.",
                                 "No hay cachés compatibles para limpiar ahora."),
                            TextStyle::body, this);
      // Between the body and the second title in size.
      QLabel* text = textOf(message);
      QFont font = text->font();
      // Scales the label's own size, for example from 12 to 15 points. The font must be sized in
      // points, since pointSizeF() returns -1 for one sized in pixels.
      font.setPointSizeF(font.pointSizeF() * 1.25);
      text->setFont(font);
      break;
    }
  }
  message->setObjectName(QStringLiteral("message"));
  column->addWidget(message);
  // Added below the message whatever its kind; an empty text means there is nobody to name and no
  // line is made.
  if (const QString holders = processHoldersText(findings_.holders, english_); !holders.isEmpty()) {
    QLabel* line = selectableLabel(holders, TextStyle::caption, true, this);
    line->setObjectName(QStringLiteral("holders"));
    column->addWidget(line);
  }
}

QCheckBox* CleanupFindingsView::checkbox(const std::string& id) const {
  const auto found = lines_.find(id);
  return found == lines_.end() ? nullptr : found->second;
}

// Goes through the lines rather than the selection, so an id without a line here is ignored. With
// lines a and b, selecting {a, x} ticks a, unticks b and enables the button when no move runs,
// while {x} alone leaves it disabled.
void CleanupFindingsView::setSelection(const std::set<std::string>& selected, bool moving) {
  bool anyChosen = false;
  for (const auto& [id, box] : lines_) {
    const bool on = selected.contains(id);
    anyChosen = anyChosen || on;
    box->setChecked(on);
    box->setEnabled(!moving);
  }
  // The message form has no move button, so this call is harmless there.
  if (move_ != nullptr) move_->setEnabled(anyChosen && !moving);
}

}  // namespace quarvel
