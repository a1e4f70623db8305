#pragma once

#include <string>

namespace quarvel {

// A new version-4 UUID in its upper-case 36-character text form, from the
// system's cryptographic random source.
std::string randomUUIDText();

}  // namespace quarvel
