#pragma once

namespace quarvel {

// The saved backup destination cannot be used now. Resolving never fails
// with it: the backup sheet reports it in place of whatever resolving the
// destination failed with, so that no other folder is ever tried.
struct BackupDestinationUnavailable {
  bool operator==(const BackupDestinationUnavailable&) const = default;
};

}  // namespace quarvel
