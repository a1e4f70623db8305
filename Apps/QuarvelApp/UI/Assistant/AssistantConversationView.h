#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "QuarvelAssistant/OpenAIPilotError.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quarvel {

class AssistantOpenAIPilot;
class AssistantPanelModel;
class DisclosureGroup;
class ScopedKeyboardShortcut;

// The assistant page's column: the question editor, Ask or the progress
// with Cancel, the way to Settings while sending is off, the privacy note,
// the error, the answer and the information used. It keeps no state of its
// own beyond what it shows: the draft is the panel model's, the rest the
// pilot's. Everything it shows from outside (the answer, the context
// document) is plain text.
class AssistantConversationView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int maximumQuestionCharacters = 2'000;

  AssistantConversationView(bool english, AssistantPanelModel& model, AssistantOpenAIPilot& pilot,
                            std::function<void()> openSettings, QWidget* parent = nullptr);

  // The text shown for a failure, in the page's language.
  static QString errorText(OpenAIPilotError error, bool english);
  QString errorText(OpenAIPilotError error) const { return errorText(error, english_); }

  // The first `limit` user-perceived characters of `text`.
  static QString firstCharacters(const QString& text, int limit);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void refresh();
  void editorChanged();

  bool english_;
  QPointer<AssistantPanelModel> model_;
  QPointer<AssistantOpenAIPilot> pilot_;
  std::function<void()> openSettings_;
  bool previewShown_ = false;

  QPlainTextEdit* editor_ = nullptr;
  QWidget* askRow_ = nullptr;
  QPushButton* askButton_ = nullptr;
  ScopedKeyboardShortcut* askShortcut_ = nullptr;
  QWidget* checkingRow_ = nullptr;
  QWidget* connectRow_ = nullptr;
  QWidget* errorRow_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QPushButton* reviewButton_ = nullptr;
  QWidget* answer_ = nullptr;
  QLabel* answerText_ = nullptr;
  DisclosureGroup* information_ = nullptr;
  QPlainTextEdit* informationText_ = nullptr;
};

}  // namespace quarvel
