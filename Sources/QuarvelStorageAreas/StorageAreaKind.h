#pragma once

#include <optional>
#include <string_view>

namespace quarvel {

// What one storage-area read measures.
enum class StorageAreaKind { temporary, browsers, trash, python, java };

std::string_view toString(StorageAreaKind kind);

// Accepts exactly the five raw values (case-sensitive).
std::optional<StorageAreaKind> storageAreaKindFromString(std::string_view text);

}  // namespace quarvel
