#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quarvel {

// Bundle identifiers of the applications whose caches the storage areas read.
inline constexpr std::string_view chromeBundleID = "com.google.Chrome";
inline constexpr std::string_view braveBundleID = "com.brave.Browser";
inline constexpr std::string_view safariBundleID = "com.apple.Safari";

// The application a running executable belongs to, recognised by the folder
// it was installed in. Linux has no bundle identifiers, so this one table
// stands in for them; a path outside every listed folder belongs to none.
std::optional<std::string_view> bundleIDForExecutable(std::string_view executablePath);

// The bundle identifiers of the current user's running processes, read from
// the executable links under the process table. Processes of other users and
// those whose link cannot be read (kernel threads, exited processes) are left
// out. An unreadable process table gives an empty set.
std::set<std::string> runningBundleIDs(const std::string& procRoot = "/proc");

}  // namespace quarvel
