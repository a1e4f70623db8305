#pragma once

#include <string>

#include "QuarvelStorageAreas/StorageReadState.h"

namespace quarvel {

// One folder a read opened or meant to open; id is its absolute path.
struct StorageAreaLocation {
  std::string id;
  std::string label;
  StorageReadState state = StorageReadState::notRead;

  bool operator==(const StorageAreaLocation&) const = default;
};

}  // namespace quarvel
