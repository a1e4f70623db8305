#pragma once

#include <cstdint>
#include <expected>
#include <variant>

#include "QuarvelAssistant/AssistantError.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelMetadataIndex/IndexViews.h"
#include "QuarvelMetadataIndex/MetadataIndexError.h"

namespace quarvel {

// A context read ends with the index's own error, or cancelled.
using AssistantContextError = std::variant<MetadataIndexError, AssistantCancelled>;

// Reads one page of the saved index context: the overview and one page of
// records. Blocks the calling worker thread.
class AssistantContextReading {
 public:
  virtual ~AssistantContextReading() = default;

  // `page` counts from 1; relative paths come back only with `includePaths`.
  virtual std::expected<IndexContextPage, AssistantContextError> read(
      std::int64_t page, bool includePaths, const DiagnosticCancellation& cancellation) const = 0;
};

}  // namespace quarvel
