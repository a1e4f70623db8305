#pragma once

#include <filesystem>
#include <string_view>

namespace quarvel {

// The Gradle cache folders that may be offered for clean-up: "build-cache-1"
// and a version folder's "generated-gradle-jars". Pure text rules; nothing
// touches the file system or resolves links.
struct GradleCachePaths {
  GradleCachePaths() = delete;

  // Two or three dot-separated parts of one to three ASCII digits ("8.5", "7.6.4").
  static bool version(std::string_view text);

  // Whether path is exactly one of the admitted folders under home's ".gradle/caches".
  static bool allows(std::string_view path, const std::filesystem::path& home);
};

}  // namespace quarvel
