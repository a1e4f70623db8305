/*
 * Lays out one image and passes the user's tick on to the owner. A click on the box or on the tags
 * ends in the box's clicked signal, which leaves the card as selectionToggled with the image's id.
 * The owner answers through follow, which sets the tick and the enabled state. It must also be
 * called once after construction, because the constructor leaves the box enabled even for a
 * referenced image.
 */
#include "UI/Docker/DockerImageCard.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "QuarvelLocalization/Localizer.h"
#include "UI/Docker/DockerCategoryTexts.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using docker_texts::pick;

namespace {

// A tag or an id without spaces cannot wrap; past the card's width it is cut
// there instead of widening the whole page.
void mayNarrow(QLabel& label) {
  // Ignored makes the layout disregard the text's preferred width. Changing a copy of the policy
  // keeps its other settings, such as the height that depends on the width, which wrapped text
  // needs.
  QSizePolicy policy = label.sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Ignored);
  label.setSizePolicy(policy);
}

}  // namespace

// Texts are chosen once, so another language needs a new card. Of the image only the id is kept.
DockerImageCard::DockerImageCard(const DockerImage& image, bool referenced, bool english,
                                 const Localizer& sizes, QWidget* parent)
    : RoundedPanel(12, CategoryTheme::panel(), parent), id_(image.id), referenced_(referenced) {
  setObjectName(QString::fromStdString("image:" + image.id));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);

  // The tags wrap in a label of their own; a tick box's text would not.
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  const QString text = docker_texts::imageLabel(image, english);
  toggle_ = new QCheckBox(this);
  toggle_->setObjectName(QStringLiteral("imageToggle"));
  // The box has no text of its own, so assistive tools get the tags from here.
  toggle_->setAccessibleName(text);
  label_ = makeLabel(text, TextStyle::headline, this);
  label_->setObjectName(QStringLiteral("imageLabel"));
  // A plain label has no clicked signal; eventFilter supplies that behaviour.
  label_->installEventFilter(this);
  mayNarrow(*label_);
  top->addWidget(toggle_, 0, Qt::AlignTop);
  top->addWidget(label_, 1);
  column->addLayout(top);
  // clicked comes from the user or from click(), not from setChecked, so follow does not trigger
  // it.
  connect(toggle_, &QCheckBox::clicked, this,
          [this](bool checked) { emit selectionToggled(id_, checked); });

  auto* row = new QHBoxLayout;
  QLabel* size =
      makeLabel(QString::fromStdString(sizes.fileBytes(image.bytes)), TextStyle::body, this);
  size->setObjectName(QStringLiteral("size"));
  size->setWordWrap(false);
  row->addWidget(size);
  row->addStretch(1);
  QWidget* status =
      referenced
          ? makeSymbolLabel(
                "lock.shield",
                pick(english, "Protected · referenced", "Protegida · tiene referencias"),
                TextStyle::body, this)
          : makeSymbolLabel("info.circle",
                            pick(english, "No observed references", "Sin referencias observadas"),
                            TextStyle::body, this);
  status->setObjectName(QStringLiteral("status"));
  if (auto* statusText = status->findChild<QLabel*>(QStringLiteral("text"))) {
    statusText->setWordWrap(false);
    if (referenced) {
      makeSecondary(*statusText);
    } else {
      QPalette palette = statusText->palette();
      palette.setColor(QPalette::WindowText, CategoryTheme::accent().resolve(*this));
      statusText->setPalette(palette);
    }
  }
  row->addWidget(status);
  column->addLayout(row);

  // Made without a parent and handed to the disclosure group as its content.
  QLabel* identifier = makeLabel(QString::fromStdString(image.id), TextStyle::caption, nullptr);
  identifier->setObjectName(QStringLiteral("identifier"));
  identifier->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  mayNarrow(*identifier);
  details_ = new DisclosureGroup(pick(english, "Details", "Detalles"), identifier, this);
  column->addWidget(details_);
}

// The blocker silences setChecked. An unreferenced image is locked while the model is busy and
// freed by the next call; a referenced one stays locked in both states.
void DockerImageCard::follow(bool selected, bool busy) {
  const QSignalBlocker blocker(toggle_);
  toggle_->setChecked(selected);
  toggle_->setEnabled(!busy && !referenced_);
}

bool DockerImageCard::eventFilter(QObject* watched, QEvent* event) {
  // A click on the tags ticks the box, as a click on a box's own text would.
  if (watched == label_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && toggle_->isEnabled()) {
    // Takes the same path as a click on the box. Returning true keeps the release from the label;
    // with a disabled box the event goes on to the base class instead.
    toggle_->click();
    return true;
  }
  return RoundedPanel::eventFilter(watched, event);
}

}  // namespace quarvel
