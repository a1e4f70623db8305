/*
 * Gives each kind one text for both directions: the parser compares its input with what toString
 * returns, so the two cannot drift apart. A new kind needs a case in the switch and a place in the
 * parser's list.
 */
#include "QuarvelStorageAreas/StorageAreaKind.h"

namespace quarvel {

std::string_view toString(StorageAreaKind kind) {
  switch (kind) {
    case StorageAreaKind::temporary: return "temporary";
    case StorageAreaKind::browsers: return "browsers";
    case StorageAreaKind::trash: return "trash";
    case StorageAreaKind::python: return "python";
    case StorageAreaKind::java: return "java";
  }
  return "temporary";
}

std::optional<StorageAreaKind> storageAreaKindFromString(std::string_view text) {
  for (auto kind : {StorageAreaKind::temporary, StorageAreaKind::browsers, StorageAreaKind::trash,
                    StorageAreaKind::python, StorageAreaKind::java}) {
    if (toString(kind) == text) return kind;
  }
  return std::nullopt;
}

}  // namespace quarvel
