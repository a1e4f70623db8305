/*
 * Stacks a header row, a divider and one content widget in a column without outer margins. The
 * page does not navigate by itself: a click on the back button, or its shortcut, only emits
 * backRequested() for the owner to act on. The texts are set once in the constructor, so another
 * title or language needs a new page.
 */
#include "UI/Window/InformationPage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/Shell/KeyGlyphs.h"
#include "UI/Shell/SymbolIcons.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

InformationPage::InformationPage(const QString& title, bool showBack, bool english,
                                 QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 16, 16, 16);
  header->setSpacing(12);
  if (showBack) {
    back_ = new QPushButton(SymbolIcons::icon("chevron.left"),
                            english ? QStringLiteral("Back") : QStringLiteral("Atr\u00E1s"), this);
    back_->setObjectName(QStringLiteral("informationBack"));
    // Attached to the button, so the key acts only while it is shown and enabled.
    back_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    back_->setToolTip(nativeKeyText(QStringLiteral("\u2318[")));
    connect(back_, &QPushButton::clicked, this, &InformationPage::backRequested);
    header->addWidget(back_);
  }
  title_ = makeLabel(title, TextStyle::headline, this);
  title_->setObjectName(QStringLiteral("informationTitle"));
  title_->setWordWrap(false);
  // Lets Tab reach the label, which a QLabel does not allow by default; a click still does not
  // focus it.
  title_->setFocusPolicy(Qt::TabFocus);
  title_->setAccessibleName(title);
  header->addWidget(title_);
  header->addStretch(1);
  column->addLayout(header);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  column->addWidget(divider);

  // The page becomes the parent and deletes the content with itself, so content must not be null.
  content_->setParent(this);
  column->addWidget(content_, 1);
}

QString InformationPage::title() const {
  return title_->text();
}

void InformationPage::setBackEnabled(bool enabled) {
  // A page built without the back button ignores the call.
  if (back_ != nullptr) back_->setEnabled(enabled);
}

void InformationPage::focusTitle() {
  title_->setFocus(Qt::OtherFocusReason);
}

}  // namespace quarvel
