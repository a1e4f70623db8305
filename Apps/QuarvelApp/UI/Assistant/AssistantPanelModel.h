#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "QuarvelAssistant/AssistantModelSelection.h"
#include "QuarvelCore/PreferenceStore.h"
#include "UI/Assistant/AssistantServices.h"

namespace quarvel {

// The assistant page's model: what the user types, the chosen model, and the
// pilot, context and question reader that do the work. The main window owns
// one for its whole life. Main thread only.
class AssistantPanelModel : public QObject {
  Q_OBJECT

 public:
  // A missing context or pilot is replaced by one that holds and sends
  // nothing: a stand-in for tests. The application's is `makeDefault`.
  AssistantPanelModel(std::unique_ptr<AssistantContext> context,
                      std::unique_ptr<AssistantPilot> pilot,
                      std::shared_ptr<AssistantQuestionReading> reader, QObject* parent = nullptr);

  // The application's: the pilot on the user's key store, the Responses
  // transport and `preferences`; the context model and the question reader
  // each on their own handle of the metadata index in the application's
  // data folder, under the index key from the key store.
  static std::unique_ptr<AssistantPanelModel> makeDefault(
      std::shared_ptr<PreferenceStore> preferences);

  static QString defaultQuestion(bool english);

  const AssistantModelSelection& selection() const { return selection_; }
  void setSelection(AssistantModelSelection selection);
  const QString& draft() const { return draft_; }
  void setDraft(const QString& draft);

  AssistantPilot& pilot() const { return *pilot_; }
  AssistantContext& context() const { return *context_; }
  const std::shared_ptr<AssistantQuestionReading>& reader() const { return reader_; }

  // Asks the draft without its surrounding blanks, or the default question
  // when nothing is left. The draft stays as typed.
  void ask(bool english);
  // Starts a new question: stops the one in flight, empties the draft and
  // the selection, and clears the context; including paths never survives.
  void clear();

 signals:
  void selectionChanged();
  void draftChanged();

 private:
  AssistantModelSelection selection_;
  QString draft_;
  std::unique_ptr<AssistantContext> context_;
  std::unique_ptr<AssistantPilot> pilot_;
  std::shared_ptr<AssistantQuestionReading> reader_;
};

}  // namespace quarvel
