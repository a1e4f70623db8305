/*
 * Matches a path in stages: the prefix built from home, then either the one fixed name or a
 * version folder followed by the jars folder. Names such as ".." or "8.5-rc-1" fail the digit
 * check on their parts.
 */
#include "QuarvelStorageAreas/GradleCachePaths.h"

#include <string>

namespace quarvel {

namespace {

bool versionPart(std::string_view part) {
  if (part.empty() || part.size() > 3) return false;
  for (char byte : part) {
    if (byte < '0' || byte > '9') return false;
  }
  return true;
}

}  // namespace

bool GradleCachePaths::version(std::string_view text) {
  std::size_t parts = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    // A trailing dot, as in "8.5.", leaves an empty last part, which versionPart refuses.
    std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (!versionPart(part) || ++parts > 3) return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts >= 2;
}

bool GradleCachePaths::allows(std::string_view path, const std::filesystem::path& home) {
  std::string prefix = (home / ".gradle/caches").string() + "/";
  if (!path.starts_with(prefix)) return false;
  std::string_view rest = path.substr(prefix.size());
  if (rest == "build-cache-1") return true;
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view first = rest.substr(0, slash);
  // Only the first slash splits, so a deeper path stays whole in second and fails the exact
  // comparison.
  std::string_view second = rest.substr(slash + 1);
  return version(first) && second == "generated-gradle-jars";
}

}  // namespace quarvel
