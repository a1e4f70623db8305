#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// The pieces of a path split at "/", empty pieces dropped, so repeated and
// trailing slashes vanish. Nothing is resolved.
std::vector<std::string_view> pathPieces(std::string_view path);

// The pieces of a path that a walk from "/" may follow: the path begins with
// "/", has at least one piece, no NUL byte, and no piece "." or "..".
// Otherwise no value.
std::optional<std::vector<std::string_view>> walkablePathPieces(std::string_view path);

// The path with trailing slashes removed; "/" stays "/".
std::string withoutTrailingSlashes(std::string path);

// True when no byte has its high bit set. Reads eight bytes at a time: names
// and paths are mostly ASCII, and walks ask this of every one.
bool isAscii(std::string_view text);

bool isValidUtf8(std::string_view text);

// The text after the last "." of a name; empty when there is none, when the
// name ends with a dot, or when the only dot starts the name (".profile").
std::string_view pathExtension(std::string_view name);

// A folder whose lower-cased extension marks a document package or bundle:
// it is treated as one opaque item and never entered.
bool isPackageFolderName(std::string_view name);

}  // namespace quarvel
