#pragma once

// A fake home laid out as a Linux desktop's, with the user's own desktop
// entries and AppImages, read by the real inventory; and the removal policy
// of that home.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "InventoryFixtures.h"
#include "QuarvelApplications/ApplicationRemoval.h"
#include "QuarvelApplications/ApplicationRemovalPolicy.h"
#include "Support/UnguardedScope.h"

namespace quarvel::testing {

inline const std::string appImageBytes = std::string(
                                             "\x7f"
                                             "ELF\x02\x01\x01\x00"
                                             "AI\x02",
                                             11) +
                                         std::string(53, '\0');

// The keys of a desktop entry the removal tests move.
inline const std::string editorKeys =
    "Type=Application\nName=Editor\nExec=/opt/editor/bin/editor %F\nX-AppImage-Version=2.4.1\n";

struct RemovalHome {
  TemporaryFolder tree;
  std::string home = tree / "home";
  std::string dataHome = home + "/.local/share";
  std::string entries = dataHome + "/applications";
  std::string appImages = home + "/Applications";

  explicit RemovalHome(TemporaryFolder::Access access = TemporaryFolder::Access::owner)
      : tree(access) {
    tree.folder("home/.local/share/applications", 0700);
    tree.folder("home/Applications", 0700);
    ::chmod(home.c_str(), 0700);
    ::chmod((home + "/.local").c_str(), 0700);
    ::chmod(dataHome.c_str(), 0700);
  }

  std::string entry(const std::string& name, const std::string& keys) const {
    return tree.file("home/.local/share/applications/" + name, "[Desktop Entry]\n" + keys, 0600);
  }
  std::string appImage(const std::string& name) const {
    return tree.file("home/Applications/" + name, appImageBytes, 0700);
  }

  ApplicationInventoryOptions options() const {
    ApplicationInventoryOptions options = noRoots();
    options.appRoots = {appImages};
    options.desktopEntryRoots = {entries};
    return options;
  }

  // The installation at a path as a fresh reading sees it.
  InstalledApplication read(const std::string& path) const {
    const UnguardedScope fixture("test fixture");
    for (const auto& record : scan(options()).applications) {
      if (record.path() == path) return record;
    }
    throw std::runtime_error("not read: " + path);
  }

  LocationContext context() const { return {home, {}, ::geteuid()}; }
  ApplicationRemovalPolicy policy() const {
    return ApplicationRemovalPolicy::forLinux(context(), dataHome);
  }
  std::string trash() const { return dataHome + "/Trash"; }
  // The move journal, in the data folder as the app keeps it.
  std::string moves() const { return dataHome + "/Quarvel/Moves"; }
};

inline bool neverRunning(const InstalledApplication&) {
  return false;
}

// Runs a command with this home's Trash and gives its output.
inline std::string runWithHome(const RemovalHome& home, const std::string& command) {
  const std::string line =
      "HOME='" + home.home + "' XDG_DATA_HOME='" + home.dataHome + "' " + command + " 2>&1";
  std::string output;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ::pclose(pipe);
  return output;
}

}  // namespace quarvel::testing
