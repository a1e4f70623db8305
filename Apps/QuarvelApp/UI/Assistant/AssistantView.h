#pragma once

#include <QScrollArea>

#include <functional>

namespace quarvel {

class AssistantConversationView;
class AssistantOpenAIPilot;
class AssistantPanelModel;

// The assistant page of the main window: one scrolling column over the
// panel model and its pilot. `openSettings` shows the settings page.
class AssistantView : public QScrollArea {
  Q_OBJECT

 public:
  // `pilot` is the panel model's own.
  AssistantView(bool english, AssistantPanelModel& model, AssistantOpenAIPilot& pilot,
                std::function<void()> openSettings, QWidget* parent = nullptr);

  AssistantConversationView* conversation() const { return conversation_; }

 private:
  AssistantConversationView* conversation_;
};

}  // namespace quarvel
