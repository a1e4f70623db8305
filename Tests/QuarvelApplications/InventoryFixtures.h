/*
 * Runs the inventory over folders a test has built and turns the outcome into values that are easy
 * to compare. A test can start from options without roots, fill in the lists it needs, scan, and
 * then look a record up by name or list names and paths in result order. The property list and
 * bundle builders write files for such a scan to read, while the identity helper takes from the
 * file system the text a record's observed identity is compared with.
 */
#pragma once

// Builders of installed-application fixtures and helpers to read a result.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuarvelApplications/ApplicationInventory.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "Support/TemporaryFolder.h"

namespace quarvel::testing {

// Options that read only the lists a test fills in.
inline ApplicationInventoryOptions noRoots() {
  ApplicationInventoryOptions options({}, {}, {});
  // Turned off so that applications indexed on the host cannot appear beside the ones a test
  // created.
  options.spotlight = false;
  return options;
}

inline ApplicationInventoryResult scan(const ApplicationInventoryOptions& options,
                                       ApplicationInventoryEnvironment environment = {}) {
  DiagnosticCancellation cancellation;
  return ApplicationInventory({}, std::move(environment)).scan(options, cancellation);
}

// "device:inode" of a path, not following a link.
inline std::string identityOf(const std::filesystem::path& path) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("lstat failed");
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// Gives a reference into the result, so the result must outlive it. The first of several records
// with the same name is taken; no match throws.
inline const InstalledApplication& named(const ApplicationInventoryResult& result,
                                         const std::string& name) {
  auto found = std::ranges::find(result.applications, name, &InstalledApplication::name);
  if (found == result.applications.end()) throw std::runtime_error("no record named " + name);
  return *found;
}

inline std::vector<std::string> names(const ApplicationInventoryResult& result) {
  std::vector<std::string> list;
  for (const auto& record : result.applications) list.push_back(record.name);
  return list;
}

inline std::vector<std::string> paths(const ApplicationInventoryResult& result) {
  std::vector<std::string> list;
  for (const auto& record : result.applications) list.push_back(record.path());
  return list;
}

// An XML property list of text values.
inline std::string plist(const std::map<std::string, std::string>& texts) {
  // Texts go in unescaped, so callers must not pass characters such as & or <.
  std::string body;
  for (const auto& [key, value] : texts) {
    body += "<key>" + key + "</key><string>" + value + "</string>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
         "</dict></plist>\n";
}

// An app bundle folder with an Info.plist of these text values.
inline std::filesystem::path bundle(const TemporaryFolder& tree, const std::string& relative,
                                    const std::map<std::string, std::string>& texts) {
  tree.file(relative + "/Contents/Info.plist", plist(texts));
  return tree / relative;
}

}  // namespace quarvel::testing
