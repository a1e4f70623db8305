#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelApplications/ApplicationRemovalError.h"
#include "QuarvelApplications/InstalledApplication.h"
#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelEngine/LocationContext.h"

namespace quarvel {

// The build-time switches of a local test build that name the removal
// sandbox; the app fills them from its compiled-in Info.plist.
struct ApplicationRemovalDemoSwitches {
  bool localValidation = false;
  std::optional<std::string> root;   // QuarvelApplicationRemovalDemoRoot
  std::optional<std::string> token;  // QuarvelApplicationRemovalDemoToken
};

// One folder below which installations may be moved to the Trash, and the
// endings (in lower case) an installation there must have.
struct ApplicationRemovalRoot {
  std::string path;
  std::vector<std::string> endings;

  bool operator==(const ApplicationRemovalRoot&) const = default;
};

// Where the user's own applications may be moved to the Trash from, which
// installation that allows and the check of a folder before every use.
// The app builds it once per applications page; it reads no file itself.
struct ApplicationRemovalPolicy {
  static constexpr std::string_view markerName = ".quarvel-app-removal-demo";
  static constexpr std::string_view bundleEnding = ".app";
  static constexpr std::string_view desktopEntryEnding = ".desktop";
  static constexpr std::string_view appImageEnding = ".appimage";

  // The allowed roots, in the order they are tried.
  std::vector<ApplicationRemovalRoot> roots;
  // The running app itself, which is never moved.
  std::optional<std::string> ownBundleID;
  std::optional<std::string> ownPath;
  // The user the file snapshots judge for.
  LocationContext context;

  // The sandbox folder of a local test build: only when the switches are on,
  // the token is a UUID and the marker file in the folder (reached without a
  // link, a regular file of this user) holds exactly the token.
  static std::optional<std::string> demoRoot(const ApplicationRemovalDemoSwitches& switches);

  // Linux: the user's own desktop entries (dataHome/applications) and
  // AppImages (home/Applications, where bundles are also read), then the
  // sandbox, which takes all three kinds.
  static ApplicationRemovalPolicy forLinux(const LocationContext& context,
                                           const std::string& dataHome,
                                           const ApplicationRemovalDemoSwitches& switches = {});
  // macOS: "/Applications", home/Applications, then the sandbox; bundles only.
  static ApplicationRemovalPolicy forMacOS(const LocationContext& context,
                                           const ApplicationRemovalDemoSwitches& switches = {});

  // The folder that directly holds the installation, or `protected_`. Reads
  // no file, so the page may ask at every rebuild.
  std::expected<std::string, ApplicationRemovalError> parent(
      const InstalledApplication& application) const;

  // The check of a folder about to give up an entry: reached without links,
  // on a local writable volume, neither immutable nor append-only, the
  // user's and not writable by group or others (except "/Applications"),
  // and writable and searchable by this user. Its identity, or `permissions`.
  std::expected<FileIdentity, ApplicationRemovalError> validate(const std::string& folder) const;

  bool operator==(const ApplicationRemovalPolicy& other) const {
    return roots == other.roots && ownBundleID == other.ownBundleID && ownPath == other.ownPath &&
           context.home == other.context.home && context.user == other.context.user;
  }
};

}  // namespace quarvel
