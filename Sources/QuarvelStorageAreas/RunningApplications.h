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

// The executables of the current user's running processes, as the links
// under the process table name them (a replaced executable keeps the
// kernel's " (deleted)" suffix). Processes of other users and those whose
// link cannot be read (kernel threads, exited processes) are left out. An
// unreadable process table gives an empty set.
std::set<std::string> runningExecutablePaths(const std::string& procRoot = "/proc");

// The bundle identifiers of those executables.
std::set<std::string> runningBundleIDs(const std::string& procRoot = "/proc");

}  // namespace quarvel
