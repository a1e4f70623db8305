#pragma once

#include <expected>

#include "QuarvelMetadataIndex/MetadataIndexError.h"
#include "QuarvelMetadataIndex/SymmetricKey.h"

namespace quarvel {

// Whatever supplies the index key. The same key seals the index file and
// keys its record identifiers. Implementations are safe to call from any
// thread.
class MetadataIndexKeyProvider {
 public:
  virtual ~MetadataIndexKeyProvider() = default;

  // The stored key, for an index file that already exists. Never creates one.
  virtual std::expected<SymmetricKey, MetadataIndexError> existingKey() const = 0;

  // The stored key, or a new random one stored first, for an index that does
  // not exist yet.
  virtual std::expected<SymmetricKey, MetadataIndexError> createOrLoadKey() const = 0;
};

}  // namespace quarvel
