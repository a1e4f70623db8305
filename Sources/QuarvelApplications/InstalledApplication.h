#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "QuarvelApplications/ApplicationKind.h"

namespace quarvel {

// Origin labels of the records; the page translates some of them.
namespace origin {
inline constexpr const char* appStoreReceipt = "App Store receipt";
inline constexpr const char* appleSystem = "Apple / System";
inline constexpr const char* unknown = "Unknown";
inline constexpr const char* chromeWebApp = "Chrome web app";
inline constexpr const char* braveWebApp = "Brave web app";
inline constexpr const char* safariWebApp = "Safari web app";
inline constexpr const char* homebrew = "Homebrew";
inline constexpr const char* homebrewCask = "Homebrew cask";
inline constexpr const char* homebrewCaskMetadata = "Homebrew cask metadata";
// Followed by the name of the installed Debian package that owns a system
// entry ("Debian package · firefox-esr").
inline constexpr std::string_view debianPackage = "Debian package \u00B7 ";
}  // namespace origin

// One installed item of one inventory reading. Its id is its path, fixed at
// construction; every other field may be changed.
class InstalledApplication {
 public:
  using Date = std::chrono::system_clock::time_point;

  InstalledApplication(std::string path, std::string name, ApplicationKind kind, std::string origin)
      : path_(std::move(path)), name(std::move(name)), kind(kind), origin(std::move(origin)) {}

  // The identity of the record within one reading: always its path.
  const std::string& id() const { return path_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;

 public:
  std::string name;
  ApplicationKind kind;
  std::string origin;
  std::optional<std::string> bundleID;
  std::optional<std::string> version;
  std::optional<Date> lastUsed;
  std::optional<Date> created;  // birth time in whole seconds
  std::optional<std::string> downloadHost;
  std::optional<std::string> brewToken;
  std::optional<bool> installedAsDependency;
  std::optional<std::int64_t> dependencyCount;
  bool running = false;
  bool systemProtected = false;
  bool metadataReadable = false;
  std::optional<std::int64_t> logicalBytes;
  // For a system entry, the Debian packages its size is made of (the entry's
  // and its program's), each with its installed size in bytes: a total over
  // several records counts each package once.
  std::map<std::string, std::int64_t> packageBytes;
  // "device:inode" of the item as the reading found it.
  std::optional<std::string> observedIdentity;
  // The reading met no limit, cancellation or omission before sizes were
  // measured, so no Homebrew link can have been missed.
  bool homebrewAssociationChecked = false;
  // The size was cut short or refused: logicalBytes is a lower bound or none.
  bool sizeLimited = false;

  bool operator==(const InstalledApplication&) const = default;
};

}  // namespace quarvel
