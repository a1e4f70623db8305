#pragma once

#include <optional>
#include <string_view>

namespace quarvel {

// How far a row or a location was read. Rows are never `missing` or `notRead`.
enum class StorageReadState { complete, partial, unavailable, missing, cancelled, notRead };

std::string_view toString(StorageReadState state);

// Accepts exactly the six raw values (case-sensitive).
std::optional<StorageReadState> storageReadStateFromString(std::string_view text);

}  // namespace quarvel
