/*
 * Wraps the conversation view in a scroll area that only scrolls vertically, and passes the model,
 * pilot and settings callback straight on to it.
 */
#include "UI/Assistant/AssistantView.h"

#include <QHBoxLayout>

#include "UI/Assistant/AssistantConversationView.h"

namespace quarvel {

AssistantView::AssistantView(bool english, AssistantPanelModel& model, AssistantOpenAIPilot& pilot,
                             std::function<void()> openSettings, QWidget* parent)
    : QScrollArea(parent) {
  setObjectName(QStringLiteral("assistantView"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // At most 800 wide, on the leading edge of the space given.
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  conversation_ = new AssistantConversationView(english, model, pilot, std::move(openSettings));
  conversation_->setMaximumWidth(800);
  // The conversation takes all the width up to its maximum: in a row 1000 wide it stops at 800 and
  // the stretch takes the other 200.
  row->addWidget(conversation_, 1);
  row->addStretch(0);
  setWidget(holder);
}

}  // namespace quarvel
