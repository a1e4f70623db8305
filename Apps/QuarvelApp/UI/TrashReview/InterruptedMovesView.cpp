#include "UI/TrashReview/InterruptedMovesView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/RevealButton.h"
#include "UI/Shell/CategoryPageParts.h"
#include "UI/StorageAreas/StorageAreaTexts.h"
#include "UI/StorageAreas/StorageAreaWidgets.h"
#include "UI/TrashReview/InterruptedMovesModel.h"
#include "UI/TrashReview/InterruptedMovesTexts.h"

namespace quarvel {

using namespace storage_area_widgets;
namespace texts = interrupted_move_texts;

InterruptedMovesView::InterruptedMovesView(bool english, InterruptedMovesModel& model,
                                           StorageAreaFormats formats, QWidget* parent,
                                           Reveal reveal)
    : QWidget(parent),
      english_(english),
      model_(&model),
      formats_(std::move(formats)) {
  setObjectName(QStringLiteral("interruptedMoves"));
  auto* column = category_page::plainColumn(this, 12);
  progress_ = category_page::progressRow(texts::reading(english_), 160, this, &progressText_);
  progress_->setObjectName(QStringLiteral("interruptedMovesProgress"));
  column->addWidget(progress_);

  status_ = label({}, TextStyle::callout, false, this);
  status_->setObjectName(QStringLiteral("interruptedMovesStatus"));
  column->addWidget(status_);
  revealButton_ = new QPushButton(texts::revealButton(english_), this);
  revealButton_->setObjectName(QStringLiteral("revealRecoveryFolder"));
  reveal_ = RevealButton::attach(
      revealButton_, [this, service = pageRevealService(std::move(reveal), RevealTarget::folder,
                                                        RevealStyle::openFolder)] {
        std::optional<RevealButton::Request> request;
        if (!revealFolder_.empty()) {
          request = revealRequest(this, english_, revealFolder_, service);
        }
        return request;
      });
  column->addWidget(revealButton_, 0, Qt::AlignLeft);

  listHost_ = new QWidget(this);
  list_ = category_page::plainColumn(listHost_, 12);
  column->addWidget(listHost_);

  connect(&model, &InterruptedMovesModel::changed, this, &InterruptedMovesView::refresh);
  refresh();
}

void InterruptedMovesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (model_ && !event->spontaneous()) model_->read();
}

void InterruptedMovesView::showStatus() {
  // Once the list's new lines have their places.
  QTimer::singleShot(0, this, [this] {
    for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(up)) {
        area->ensureWidgetVisible(status_, 0, 24);
        return;
      }
    }
  });
}

void InterruptedMovesView::refresh() {
  if (!model_) return;
  const InterruptedMovesModel& model = *model_;
  progress_->setVisible(model.busy());
  progressText_->setText(model.acting() ? texts::working(english_) : texts::reading(english_));

  // The status line: the last action's outcome, or a read that failed.
  QString status;
  bool refused = false;
  revealFolder_.clear();
  if (const auto& action = model.lastAction()) {
    if (action->failure) {
      status = texts::refusal(action->failure->reason, english_);
      revealFolder_ = action->failure->folder;
      refused = true;
    } else if (action->kind == InterruptedMovesModel::ActionResult::Kind::putBack) {
      status = texts::putBackDone(action->itemName, english_);
    } else {
      status = texts::leftoverRemoved(english_);
    }
  } else if (model.readError() && !model.busy()) {
    status = texts::readFailed(english_);
    refused = true;
  }
  status_->setText(status);
  status_->setVisible(!status.isEmpty());
  QPalette colours = palette();
  status_->setPalette(colours);
  if (refused) makeOrange(*status_);
  revealButton_->setVisible(!revealFolder_.empty());
  reveal_->setAllowed(!model.busy());
  // The outcome shows above the list, often out of sight of the card that
  // was pressed: the page scrolls to it once the action has ended.
  if (model.acting()) {
    awaitingOutcome_ = true;
  } else if (!model.busy() && awaitingOutcome_) {
    awaitingOutcome_ = false;
    if (!status.isEmpty()) showStatus();
  }

  // Hidden while refilled, so that showing it shows every new line.
  listHost_->hide();
  category_page::clear(list_);
  const auto& listing = model.listing();
  const bool anything = listing && (!listing->moves.empty() || !listing->changed.empty());
  if (!anything) return;

  QLabel* title = label(texts::heading(english_), TextStyle::title2, false, listHost_);
  title->setObjectName(QStringLiteral("interruptedMovesHeading"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  list_->addWidget(title);
  list_->addWidget(label(texts::introduction(english_), TextStyle::callout, true, listHost_));

  for (const InterruptedMove& move : listing->moves) {
    auto* card = new RoundedPanel(12, listHost_);
    card->setObjectName(QStringLiteral("interruptedMove"));
    card->setProperty("moveId", QString::fromStdString(move.id));
    auto* lines = new QVBoxLayout(card);
    lines->setContentsMargins(17, 17, 17, 17);
    lines->setSpacing(6);
    QLabel* name =
        selectableLabel(texts::itemName(move, english_), TextStyle::headline, false, card);
    name->setObjectName(QStringLiteral("itemName"));
    lines->addWidget(name);
    lines->addWidget(
        label(texts::kindLine(move, english_,
                              formats_.sizes.fileBytes(static_cast<std::int64_t>(move.bytes))),
              TextStyle::callout, false, card));
    lines->addWidget(
        selectableLabel(texts::originalPath(move, english_), TextStyle::caption, false, card));
    std::optional<std::string> date;
    if (move.startedAt) {
      date = storage_area_texts::readingDate(
          std::chrono::system_clock::time_point(std::chrono::seconds(*move.startedAt)), english_,
          formats_.timeZone);
    }
    lines->addWidget(label(texts::started(english_, date), TextStyle::caption, true, card));
    lines->addWidget(
        selectableLabel(texts::stagingFolder(move, english_), TextStyle::caption, true, card));
    const bool leftover = move.kind == InterruptedMove::Kind::leftover;
    if (leftover)
      lines->addWidget(label(texts::leftoverNote(english_), TextStyle::caption, true, card));
    auto* button = new QPushButton(
        leftover ? texts::removeLeftoverButton(english_) : texts::putBackButton(english_), card);
    button->setObjectName(leftover ? QStringLiteral("removeLeftover") : QStringLiteral("putBack"));
    button->setEnabled(!model.busy());
    // The model redraws this list as it starts, so the button acts once its
    // own click has returned.
    connect(
        button, &QPushButton::clicked, this,
        [this, id = move.id, leftover] {
          if (!model_) return;
          if (leftover) {
            model_->removeLeftover(id);
          } else {
            model_->putBack(id);
          }
        },
        Qt::QueuedConnection);
    lines->addWidget(button, 0, Qt::AlignLeft);
    list_->addWidget(card);
  }
  for (const std::string& changed : listing->changed) {
    QLabel* line = selectableLabel(texts::changedFolder(changed, english_), TextStyle::caption,
                                   false, listHost_);
    makeOrange(*line);
    list_->addWidget(line);
  }
  listHost_->show();
}

}  // namespace quarvel
