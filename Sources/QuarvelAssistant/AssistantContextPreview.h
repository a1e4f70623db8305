#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "QuarvelAssistant/OpenAIRequestPreview.h"
#include "QuarvelMetadataIndex/IndexViews.h"

namespace quarvel {

// The index part of the context document. It carries sizes, counts, dates,
// flags, kinds, categories and reason texts only: never a path, a name, a
// record or scope identifier, or a process detail, whatever the page holds.
struct AssistantContextPreview {
  // The page size the item numbers assume.
  static constexpr std::int64_t pageSize = 20;

  // A preview whose context is the index part alone: the flags, the read's
  // time, one object per scope numbered from 1, the page's numbers and one
  // object per record numbered across pages. `invalidInput` when the index
  // holds nothing yet; otherwise the preview's own checks.
  static std::expected<OpenAIRequestPreview, OpenAIPilotError> make(
      const std::string& question, const IndexContextPage& snapshot);

  // The document as it is sent: members sorted by name at every level,
  // pretty-printed. `invalidInput` for text that is not UTF-8.
  static std::expected<std::string, OpenAIPilotError> write(const nlohmann::json& document);
};

}  // namespace quarvel
