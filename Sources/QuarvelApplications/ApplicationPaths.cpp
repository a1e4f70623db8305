/*
 * Joins paths and tests or strips name endings as plain text, without touching the file system.
 */
#include "QuarvelApplications/ApplicationPaths.h"

#include <algorithm>
#include <cctype>

namespace quarvel {

std::string appendingPathComponent(std::string_view folder, std::string_view name) {
  while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
  // The root folder keeps its single slash, so "/" with "a" gives "/a", not "//a".
  std::string path(folder);
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

bool hasExtension(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  // Unsigned parameters keep tolower defined for bytes above 127.
  return std::ranges::equal(
      name.substr(name.size() - extension.size()), extension,
      [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

std::string_view withoutExtension(std::string_view name, std::string_view extension) {
  if (!hasExtension(name, extension)) return name;
  return name.substr(0, name.size() - extension.size());
}

}  // namespace quarvel
