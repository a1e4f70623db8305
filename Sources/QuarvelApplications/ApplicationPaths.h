#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// `folder` with `name` appended as one more path component: one "/" between
// them, whatever slashes `folder` ends with.
std::string appendingPathComponent(std::string_view folder, std::string_view name);

// Whether a name ends with the extension, compared without regard to ASCII
// letter case (".app", ".APP").
bool hasExtension(std::string_view name, std::string_view extension);

// The name without the extension when it has it, else the name.
std::string_view withoutExtension(std::string_view name, std::string_view extension);

}  // namespace quarvel
