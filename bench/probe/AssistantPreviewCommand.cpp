#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "QuarvelAssistant/SavedAssistantContextReader.h"
#include "QuarvelAssistant/SavedAssistantQuestionReader.h"
#include "QuarvelMetadataIndex/KeychainMetadataIndexKey.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/SecretServiceKeyStore.h"

// The assistant's request for one question, exactly as it would be sent:
// the real readings and the first page of the metadata index at --folder
// (the application's by default). It has no transport and never reads the
// API key; the index key is read from the key store only when an index file
// exists.
namespace quarvel::probe::assistant_preview {

using nlohmann::ordered_json;

constexpr const char* usageText = "<question> [--folder DIR]";

using quarvel::probe::printLine;

int usage(const std::string& message) {
  return quarvel::probe::printUsageLine(message + "; usage: quarvel-probe assistant-preview " +
                                        usageText);
}

const char* messageOf(OpenAIPilotError error) {
  switch (error) {
    case OpenAIPilotError::invalidInput:
      return "The question is blank, longer than 2,000 characters, or holds the service's "
             "secret-key prefix, or the context document is over 24,000 bytes.";
    case OpenAIPilotError::tooLarge: return "The request body would be over 32,768 bytes.";
    default: return "The question could not be prepared.";
  }
}

int run(const std::vector<std::string>& arguments) {
  std::vector<std::string> positional;
  std::optional<std::string> folder;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--folder") {
      if (i + 1 >= arguments.size()) return usage("--folder needs a value");
      folder = arguments[++i];
      if (!folder->starts_with('/')) return usage("--folder takes an absolute path");
    } else if (argument.starts_with("--")) {
      return usage("unknown option " + argument);
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 1) return usage("one question, as one argument");

  const Environment variables = processEnvironment();
  const std::string home = processHomeFolder(variables).value_or("");
  const LocationContext context{home, variables};
  const std::string root = folder.value_or(MetadataIndex::defaultRoot(
      PlatformLocations::current(home, variables, ::geteuid()).applicationSupport));
  const MetadataIndex index(
      root,
      std::make_shared<KeychainMetadataIndexKey>(std::make_shared<SecretServiceKeyStore>(), true),
      context);
  const SavedAssistantQuestionReader reader(std::make_shared<SavedAssistantContextReader>(index),
                                            AssistantReadings::system(context));
  DiagnosticCancellation cancellation;
  const auto preview = reader.prepare(positional[0], cancellation);
  if (!preview) {
    const auto* error = std::get_if<OpenAIPilotError>(&preview.error());
    if (error == nullptr) {
      return printLine({{"error", describe(preview.error())}, {"message", "Not prepared."}}, 1);
    }
    return printLine({{"error", toString(*error)}, {"message", messageOf(*error)}}, 1);
  }
  // The body's bytes and nothing else: no line break after them.
  std::fwrite(preview->body.data(), 1, preview->body.size(), stdout);
  return 0;
}

const bool registered = registerCommand("assistant-preview", {usageText, run});

}  // namespace quarvel::probe::assistant_preview
