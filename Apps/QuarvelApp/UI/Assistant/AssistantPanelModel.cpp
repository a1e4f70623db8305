/*
 * Assembles the assistant page's services and hands the user's question to the pilot.
 * `makeDefault` builds them from the key store upwards and passes them to the constructor, which
 * owns the context and pilot and shares the reader. `ask` gives the pilot the question together
 * with that reader, and `clear` stops the pilot before it resets the fields and the context. The
 * setters emit only on a real change, so a slot that writes the same value back does not loop.
 */
#include "UI/Assistant/AssistantPanelModel.h"

#include <QDir>

#include <unistd.h>

#include "Platform/UserLocations.h"
#include "QuarvelAssistant/AssistantAPIKeyStore.h"
#include "QuarvelAssistant/OpenAIHTTPS.h"
#include "QuarvelAssistant/SavedAssistantContextReader.h"
#include "QuarvelAssistant/SavedAssistantQuestionReader.h"
#include "QuarvelMetadataIndex/KeychainMetadataIndexKey.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/SecretServiceKeyStore.h"
#include "UI/Assistant/AssistantContextModel.h"
#include "UI/Assistant/AssistantOpenAIPilot.h"

namespace quarvel {

std::unique_ptr<AssistantPanelModel> AssistantPanelModel::makeDefault(
    std::shared_ptr<PreferenceStore> preferences) {
  const UserLocations& resolved = UserLocations::current();
  const PlatformLocations& locations = resolved.locations;
  // Qt's home path is only the fallback for when no home was resolved.
  const LocationContext user{resolved.home.value_or(QDir::homePath().toStdString()),
                             resolved.environment};
  auto store = std::make_shared<SecretServiceKeyStore>();
  // Each call builds a separate index handle; both handles get their key through the one `store`.
  const auto index = [&] {
    return MetadataIndex(MetadataIndex::defaultRoot(locations.applicationSupport),
                         std::make_shared<KeychainMetadataIndexKey>(store, true), user);
  };
  auto pilot = std::make_unique<AssistantOpenAIPilot>(std::make_shared<AssistantAPIKeyStore>(store),
                                                      std::make_shared<OpenAIHTTPS>(),
                                                      std::move(preferences));
  auto context = std::make_unique<AssistantContextModel>(
      std::make_shared<SavedAssistantContextReader>(index()));
  auto reader = std::make_shared<SavedAssistantQuestionReader>(
      std::make_shared<SavedAssistantContextReader>(index()), AssistantReadings::system(user));
  return std::make_unique<AssistantPanelModel>(std::move(context), std::move(pilot),
                                               std::move(reader));
}

// `context_` and `pilot_` are never null after this, so their accessors dereference them without a
// check. The reader has no replacement: a null one is kept and handed to the pilot as it is.
AssistantPanelModel::AssistantPanelModel(std::unique_ptr<AssistantContext> context,
                                         std::unique_ptr<AssistantPilot> pilot,
                                         std::shared_ptr<AssistantQuestionReading> reader,
                                         QObject* parent)
    : QObject(parent),
      context_(context ? std::move(context) : std::make_unique<EmptyAssistantContext>()),
      pilot_(pilot ? std::move(pilot) : std::make_unique<UnavailableAssistantPilot>()),
      reader_(std::move(reader)) {}

QString AssistantPanelModel::defaultQuestion(bool english) {
  return english
             ? QStringLiteral(
                   "What is using the most storage and memory, based on the available "
                   "evidence?")
             : QStringLiteral(
                   "\u00BFQu\u00E9 est\u00E1 consumiendo m\u00E1s espacio y memoria, seg\u00FAn "
                   "la informaci\u00F3n disponible?");
}

void AssistantPanelModel::setSelection(AssistantModelSelection selection) {
  if (selection_ == selection) return;
  selection_ = std::move(selection);
  emit selectionChanged();
}

void AssistantPanelModel::setDraft(const QString& draft) {
  if (draft_ == draft) return;
  draft_ = draft;
  emit draftChanged();
}

void AssistantPanelModel::ask(bool english) {
  QString question = draft_.trimmed();
  if (question.isEmpty()) question = defaultQuestion(english);
  pilot_->ask(question, reader_);
}

void AssistantPanelModel::clear() {
  // The pilot stops first, so slots run by the signals of the two setters below find no question
  // in flight.
  pilot_->invalidate();
  setDraft(QString());
  setSelection(AssistantModelSelection{});
  context_->clear();
  // Clearing a context need not reset its choice about paths, so that is switched off separately.
  if (context_->includePaths()) {
    context_->clear();
    context_->setIncludePaths(false);
  }
}

}  // namespace quarvel
