#pragma once

#include <expected>
#include <optional>
#include <string>

#include "QuarvelHistory/HistoryError.h"

namespace quarvel {

// The byte store under the history repository: whole files in, whole files
// out. It knows nothing about entries.
class HistoryPersistence {
 public:
  virtual ~HistoryPersistence() = default;

  // The whole stored history, or no value when there is none.
  virtual std::expected<std::optional<std::string>, HistoryError> read() = 0;
  // Replaces the whole stored history.
  virtual std::expected<void, HistoryError> write(const std::string& bytes) = 0;
  // Deletes the stored history.
  virtual std::expected<void, HistoryError> remove() = 0;
};

}  // namespace quarvel
