#pragma once

#include "QuarvelCore/ReaderInterfaces.h"

namespace quarvel {

// Capacity and free space of the file system that holds the user's home
// folder. Every call reads afresh.
class VolumeStorageReader : public StorageReading {
 public:
  std::expected<StorageSnapshot, ReaderError> read() override;
};

}  // namespace quarvel
