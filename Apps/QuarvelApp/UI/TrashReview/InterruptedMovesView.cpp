#include "UI/TrashReview/InterruptedMovesView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/RevealButton.h"
#include "UI/Shell/AppNotifications.h"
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
      formats_(std::move(formats)),
      revealService_(pageRevealService(reveal, RevealTarget::folder, RevealStyle::openFolder)) {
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
  reveal_ = RevealButton::attach(revealButton_, [this] {
    std::optional<RevealButton::Request> request;
    if (!revealFolder_.empty()) {
      request = revealRequest(this, english_, revealFolder_, revealService_);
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

void InterruptedMovesView::showWidget(QWidget* widget) {
  // Once the list's new lines have their places.
  QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(widget)] {
    if (!target) return;
    for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(up)) {
        area->ensureWidgetVisible(target, 0, 24);
        return;
      }
    }
  });
}

void InterruptedMovesView::scrollIntoView() {
  auto* heading = findChild<QLabel*>(QStringLiteral("interruptedMovesHeading"));
  if (heading == nullptr) return;
  // The heading at the top of the page's view, with the block below it.
  for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(up)) {
      if (area->widget() == nullptr) return;
      const QPoint at = heading->mapTo(area->widget(), QPoint(0, 0));
      area->ensureVisible(at.x(), at.y() + area->viewport()->height() - 24, 0, 0);
      area->ensureVisible(at.x(), at.y(), 0, 24);
      return;
    }
  }
}

QWidget* InterruptedMovesView::card(const InterruptedMove& move) {
  using Kind = InterruptedMove::Kind;
  auto* card = new RoundedPanel(12, listHost_);
  card->setObjectName(QStringLiteral("interruptedMove"));
  card->setProperty("moveId", QString::fromStdString(move.id));
  auto* lines = new QVBoxLayout(card);
  lines->setContentsMargins(17, 17, 17, 17);
  lines->setSpacing(6);
  const auto caption = [&](const QString& text, const char* name, bool orange = false) {
    QLabel* line = selectableLabel(text, TextStyle::caption, true, card);
    line->setObjectName(QString::fromLatin1(name));
    if (orange) makeOrange(*line);
    lines->addWidget(line);
    return line;
  };
  QLabel* name = selectableLabel(texts::itemName(move, english_), TextStyle::headline, false, card);
  name->setObjectName(QStringLiteral("itemName"));
  lines->addWidget(name);
  lines->addWidget(
      label(texts::kindLine(move, english_,
                            formats_.sizes.fileBytes(static_cast<std::int64_t>(move.bytes))),
            TextStyle::callout, false, card));
  if (move.deletion) caption(texts::deletion(move, english_), "deletionNote", true);
  if (const QString where = texts::place(move, english_); !where.isEmpty()) {
    caption(where, "itemPlace");
  }
  if (move.kind == Kind::outOfReach) caption(texts::outOfReach(move, english_), "outOfReach", true);
  if (move.kind == Kind::unreadable) caption(texts::unreadable(move, english_), "unreadable", true);
  if (move.folder == InterruptedMove::Folder::moved) {
    caption(texts::movedFolder(move, english_), "movedFolder");
  }
  if (move.kind != Kind::unreadable) caption(texts::originalPath(move, english_), "originalPath");
  std::optional<std::string> date;
  if (move.startedAt) {
    date = storage_area_texts::readingDate(
        std::chrono::system_clock::time_point(std::chrono::seconds(*move.startedAt)), english_,
        formats_.timeZone);
  }
  lines->addWidget(label(texts::started(english_, date), TextStyle::caption, true, card));
  if (move.kind == Kind::holdsItem || move.kind == Kind::leftover) {
    caption(texts::stagingFolder(move, english_), "stagingFolder");
  }
  if (move.kind == Kind::leftover) caption(texts::leftoverNote(english_), "leftoverNote");
  if (move.deletion) caption(texts::backupLine(move, english_), "backupLine");

  // A refusal of this row's action stands by it, naming its item.
  const auto& action = model_->lastAction();
  const bool refused = action && action->failure && action->id == move.id;
  if (refused) {
    caption(texts::refusal(action->failure->reason, move.itemName, english_), "refusal", true);
    refusedCard_ = card;
  }

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  const auto addButton = [&](const QString& text, const char* name, auto clicked) {
    auto* button = new QPushButton(text, card);
    button->setObjectName(QString::fromLatin1(name));
    button->setEnabled(!model_->busy());
    // The model redraws this list as it starts, so the button acts once its
    // own click has returned.
    connect(button, &QPushButton::clicked, this, clicked, Qt::QueuedConnection);
    buttons->addWidget(button);
  };
  // The folder's check runs in a task; the button shows it is busy meanwhile.
  const auto addRevealButton = [&](const QString& text, const char* name,
                                   const std::string& folder) {
    auto* button = new QPushButton(text, card);
    button->setObjectName(QString::fromLatin1(name));
    RevealButton::attach(button, [this, folder] {
      return std::optional<RevealButton::Request>(
          revealRequest(this, english_, folder, revealService_));
    })->setAllowed(!model_->busy());
    buttons->addWidget(button);
  };
  switch (move.kind) {
    case Kind::holdsItem:
      addButton(move.deletion ? texts::putBackWhatIsLeftButton(english_)
                              : texts::putBackButton(english_),
                "putBack", [this, id = move.id] {
                  if (model_) model_->putBack(id);
                });
      break;
    case Kind::leftover:
      addButton(texts::removeLeftoverButton(english_), "removeLeftover", [this, id = move.id] {
        if (model_) model_->removeLeftover(id);
      });
      break;
    case Kind::outOfReach:
      addRevealButton(texts::showWhereItWasButton(english_), "showWhereItWas", move.whereItWas);
      break;
    case Kind::unreadable:
      addRevealButton(texts::revealButton(english_), "revealRecord", move.whereItWas);
      break;
  }
  if (move.deletion && !move.backupPath.empty()) {
    addButton(texts::restoreBackupButton(english_), "restoreBackup",
              [backup = QString::fromStdString(move.backupPath)] {
                AppNotifications::shared().postOpenRestore(backup);
              });
  }
  // The folder the refusal is about, to look at before trying again.
  if (refused && !action->failure->folder.empty()) {
    addRevealButton(texts::revealButton(english_), "revealRefused", action->failure->folder);
  }
  buttons->addStretch(1);
  lines->addLayout(buttons);
  return card;
}

void InterruptedMovesView::refresh() {
  if (!model_) return;
  const InterruptedMovesModel& model = *model_;
  progress_->setVisible(model.busy());
  progressText_->setText(model.acting() ? texts::working(english_) : texts::reading(english_));
  const auto& listing = model.listing();

  // The status line: the last action's outcome when its row is gone, or a
  // read that failed. A refusal whose row is still listed stands by it.
  QString status;
  bool refused = false;
  revealFolder_.clear();
  const auto& action = model.lastAction();
  const bool rowListed =
      action && listing && std::ranges::any_of(listing->moves, [&](const InterruptedMove& move) {
        return move.id == action->id;
      });
  if (action) {
    if (action->failure && !rowListed) {
      status = texts::refusal(action->failure->reason, action->itemName, english_);
      revealFolder_ = action->failure->folder;
      refused = true;
    } else if (!action->failure &&
               action->kind == InterruptedMovesModel::ActionResult::Kind::putBack) {
      status = texts::putBackDone(action->listed, english_);
    } else if (!action->failure) {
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

  // Hidden while refilled, so that showing it shows every new line.
  listHost_->hide();
  category_page::clear(list_);
  refusedCard_ = nullptr;
  const bool anything = listing && (!listing->moves.empty() || !listing->changed.empty() ||
                                    listing->journal.refusal ||
                                    !listing->journal.notRecords.empty());
  if (anything) {
    QLabel* title = label(texts::heading(english_), TextStyle::title2, false, listHost_);
    title->setObjectName(QStringLiteral("interruptedMovesHeading"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    list_->addWidget(title);
    if (!listing->moves.empty()) {
      const bool allStagedMoves =
          std::ranges::all_of(listing->moves, [](const InterruptedMove& move) {
            return move.kind == InterruptedMove::Kind::holdsItem &&
                   move.item == InterruptedMove::Item::staged && !move.deletion;
          });
      QLabel* introduction = label(texts::introduction(allStagedMoves, english_),
                                   TextStyle::callout, true, listHost_);
      introduction->setObjectName(QStringLiteral("interruptedMovesIntroduction"));
      list_->addWidget(introduction);
    }
    if (listing->journal.refusal) {
      QLabel* line = selectableLabel(texts::journalRefusal(*listing->journal.refusal, english_),
                                     TextStyle::callout, true, listHost_);
      line->setObjectName(QStringLiteral("journalRefusal"));
      makeOrange(*line);
      list_->addWidget(line);
    }
    for (const std::string& entry : listing->journal.notRecords) {
      QLabel* line =
          selectableLabel(texts::notRecord(entry, english_), TextStyle::caption, true, listHost_);
      line->setObjectName(QStringLiteral("notRecord"));
      makeOrange(*line);
      list_->addWidget(line);
    }
    // The engine names only the first ones: a folder others may write in can
    // hold any number.
    const std::size_t named = listing->journal.notRecords.size();
    if (listing->journal.notRecordCount > named) {
      QLabel* line =
          label(texts::moreNotRecords(listing->journal.notRecordCount - named, english_),
                TextStyle::caption, true, listHost_);
      line->setObjectName(QStringLiteral("moreNotRecords"));
      makeOrange(*line);
      list_->addWidget(line);
    }
    for (const InterruptedMove& move : listing->moves) list_->addWidget(card(move));
    for (const std::string& changed : listing->changed) {
      QLabel* line = selectableLabel(texts::changedFolder(changed, english_), TextStyle::caption,
                                     false, listHost_);
      makeOrange(*line);
      list_->addWidget(line);
    }
    listHost_->show();
  }

  // The outcome may show out of sight of the card that was pressed: the
  // page scrolls to it once the action has ended.
  if (model.acting()) {
    awaitingOutcome_ = true;
  } else if (!model.busy() && awaitingOutcome_) {
    awaitingOutcome_ = false;
    if (refusedCard_ != nullptr) {
      showWidget(refusedCard_);
    } else if (!status.isEmpty()) {
      showWidget(status_);
    }
  }
}

}  // namespace quarvel
