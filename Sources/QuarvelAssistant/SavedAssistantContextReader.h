#pragma once

#include <cstdint>
#include <functional>

#include "QuarvelAssistant/AssistantContextReading.h"
#include "QuarvelMetadataIndex/MetadataIndex.h"

namespace quarvel {

// The context reader over the metadata index: all scopes, no text, pages of
// 20 records, read at the current time.
class SavedAssistantContextReader final : public AssistantContextReading {
 public:
  static constexpr std::int64_t pageSize = 20;

  explicit SavedAssistantContextReader(
      MetadataIndex index,
      std::function<IndexTime()> clock = [] { return std::chrono::system_clock::now(); });

  const MetadataIndex& index() const { return index_; }

  // Cancellation is looked at before and after the read; a result that
  // arrives after it is dropped.
  std::expected<IndexContextPage, AssistantContextError> read(
      std::int64_t page, bool includePaths,
      const DiagnosticCancellation& cancellation) const override;

 private:
  MetadataIndex index_;
  std::function<IndexTime()> clock_;
};

}  // namespace quarvel
