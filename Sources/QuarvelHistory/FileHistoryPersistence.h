#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "QuarvelHistory/HistoryPersistence.h"
#include "QuarvelSystem/FileDescriptor.h"

namespace quarvel {

// The history as one private file, "history.json", in a private folder that
// the caller chooses. The folder and the file must belong to the user and have
// no group or other permission bits; neither may be a symbolic link. Every
// failure is HistoryError::fileWriteUnknown.
class FileHistoryPersistence final : public HistoryPersistence {
 public:
  static constexpr std::string_view fileName = "history.json";
  static constexpr std::size_t maximumBytes = 262'144;
  // Directory entries examined when clearing staging leftovers, "." and ".."
  // included.
  static constexpr std::size_t maximumFolderEntries = 256;

  // The folder is made on the first write (never its parents).
  explicit FileHistoryPersistence(std::string directory) : directory_(std::move(directory)) {}

  const std::string& directory() const { return directory_; }

  // The history folder under the user's Application Support folder; a local
  // validation build keeps a history of its own.
  static std::string defaultDirectory(std::string_view applicationSupport, bool localValidation);

  std::expected<std::optional<std::string>, HistoryError> read() override;
  std::expected<void, HistoryError> write(const std::string& bytes) override;
  std::expected<void, HistoryError> remove() override;

  // ".history-" + a UUID + ".tmp", 49 characters: the only names that the clean-up
  // of staging leftovers removes.
  static bool isStagingName(std::string_view name);

 private:
  std::string directory_;
};

}  // namespace quarvel
