#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// One root of the Python (or JDK) inventory: a folder whose immediate
// children are examined, and how they are judged.
struct PythonLocation {
  enum class Kind {
    installation,  // every visible child folder is an installed version
    environment,   // every visible child folder, marked as an environment
    projects,      // ".venv" and "venv" inside each visible child, as environments
    brew,          // child folders named "python" or starting with "python@"
    // Child folders named "python3.N" whose interpreter "python3.N" is a
    // program in the "bin" folder beside the root (/usr/lib, /usr/bin).
    system,
    // Like installation; a link naming a folder listed from the same root
    // (Debian's "default-java") is an alias, neither listed nor an omission.
    aliased,
  };

  std::string root;  // absolute
  Kind kind = Kind::installation;

  bool operator==(const PythonLocation&) const = default;
};

std::string_view toString(PythonLocation::Kind kind);

}  // namespace quarvel
