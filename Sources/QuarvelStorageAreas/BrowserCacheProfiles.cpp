/*
 * Measures browser caches into one shared StorageAreaRead, which gathers rows, omissions and the
 * limit mark and also says when to stop. Chrome and Brave are walked from base folder to profile
 * to named cache folder, with a stop check before each profile and cache; Safari's folders are
 * measured whole. Base folders where something was omitted or cut short are marked incomplete.
 * expectedLocations() lists the same paths with the same labels without touching the disk, so it
 * must stay in step with read().
 */
#include "QuarvelStorageAreas/BrowserCacheProfiles.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "QuarvelStorageAreas/RunningApplications.h"
#include "QuarvelSystem/FileSystem.h"

namespace quarvel {
namespace {

struct Browser {
  // A pointer to a member, so this constant table can serve whichever PlatformLocations object is
  // passed in.
  std::vector<std::string> PlatformLocations::*baseFolders;  // caches first, then profiles
  std::string_view label;
  std::string_view bundleID;
};

constexpr std::array<Browser, 2> browsers{{
    {&PlatformLocations::chrome, "Chrome", chromeBundleID},
    {&PlatformLocations::brave, "Brave", braveBundleID},
}};

constexpr std::string_view safariLabel = "Safari";

// Both lists are static, so the returned reference stays valid. The clean-up candidates are a
// subset of the full list.
const std::vector<std::string>& cacheFolders(bool cleanupCandidatesOnly) {
  static const std::vector<std::string> candidates = {"Cache", "Code Cache", "GPUCache"};
  static const std::vector<std::string> all = {"Cache",     "Code Cache",    "GPUCache",
                                               "DawnCache", "GrShaderCache", "ShaderCache"};
  return cleanupCandidatesOnly ? candidates : all;
}

// The browser's name as its rows and locations show it: a Flatpak's or a
// Snap's folders (in the home's ".var/app" or "snap") carry that word after
// it, so that they never read like the native browser's.
std::string browserLabel(const Browser& browser, std::string_view basePath,
                         const PlatformLocations& locations) {
  std::string label(browser.label);
  // The closing slash keeps "/home/a" from matching a path under "/home/ab".
  const std::string home = locations.home.ends_with('/') ? locations.home : locations.home + "/";
  // An empty home would have become "/" above and matched every absolute path, so that "/snap/x"
  // would wrongly be labelled a Snap's.
  if (locations.home.empty() || !basePath.starts_with(home)) return label;
  const std::string_view inHome = basePath.substr(home.size());
  if (inHome.starts_with(".var/app/")) return label + " (Flatpak)";
  if (inHome.starts_with("snap/")) return label + " (Snap)";
  return label;
}

// Whether the read must stop before the next profile or cache folder; a
// cancellation counts as a limit here too.
bool profileStop(StorageAreaRead& read) {
  if (read.cancelled() || read.outOfBudget() || read.rowsFull()) {
    read.setLimited();
    return true;
  }
  return false;
}

void readProfile(StorageAreaRead& read, int base, const std::string& basePath,
                 const std::string& profile, const std::string& label, bool running) {
  // A mount point is never opened (opening an automount point would mount
  // it) nor asked: on the local volumes read here, what the kernel holds of
  // an entry is its whole status.
  auto baseStatus = statxOf(base);
  auto seen = statxHeldAt(base, profile);
  if (!baseStatus || !seen || crossesMount(*baseStatus, *seen)) {
    read.addOmission();
    return;
  }
  auto folder = openDirectoryAt(base, profile);
  if (!folder) {
    read.addOmission();
    return;
  }
  // Asked again of the open folder, because the entry may have been replaced between the first
  // look and the open. Only here is the owner checked.
  auto profileStatus = statxOf(folder->get());
  if (!profileStatus || crossesMount(*baseStatus, *profileStatus) ||
      profileStatus->stx_uid != ::geteuid()) {
    read.addOmission();
    return;
  }
  const std::string owner = label + " \u00B7 " + profile;
  for (const auto& cache : cacheFolders(read.options().cleanupCandidatesOnly)) {
    if (profileStop(read)) return;
    // A profile without this cache folder is normal and not counted; any other error is an
    // omission.
    if (auto status = statxHeldAt(folder->get(), cache); !status) {
      if (status.error() != ENOENT) read.addOmission();
      continue;
    }
    read.measure(folder->get(), cache, basePath + "/" + profile + "/" + cache, owner, running);
  }
}

void readBrowser(StorageAreaRead& read, const PlatformLocations& locations,
                 const Browser& browser) {
  const bool running = read.options().runningBundleIDs.contains(std::string(browser.bundleID));
  for (const auto& basePath : locations.*browser.baseFolders) {
    const std::string label = browserLabel(browser, basePath, locations);
    // A cancellation found here ends the browser without the limit mark, unlike one found by
    // profileStop().
    if (read.cancelled()) return;
    if (read.outOfBudget()) {
      read.setLimited();
      return;
    }
    auto base = read.root(basePath, label);
    if (!base) continue;
    // Taken before the names are listed, so that the comparison at the end sees omissions from the
    // listing as well as from the profiles.
    const auto omissionsBefore = read.omissions();
    std::vector<std::string> profiles;
    for (auto& name : read.names(base->get())) {
      if (BrowserCacheProfiles::isProfileFolder(name)) profiles.push_back(std::move(name));
    }
    const auto budget = static_cast<std::size_t>(read.options().profileBudget());
    // With a budget of 20 and 25 profiles, the first 20 in the order of names() are kept and the
    // read is marked limited.
    if (profiles.size() > budget) {
      read.setLimited();
      profiles.resize(budget);
    }
    for (const auto& profile : profiles) {
      // Leaves only the loop, so that the incomplete mark below is still set for this base folder.
      if (profileStop(read)) break;
      readProfile(read, base->get(), basePath, profile, label, running);
    }
    if (read.omissions() != omissionsBefore || read.limited() || read.cancelled()) {
      read.markLocationIncomplete(basePath);
    }
  }
}

void readSafari(StorageAreaRead& read, const std::vector<std::string>& folders) {
  const bool running = read.options().runningBundleIDs.contains(std::string(safariBundleID));
  const std::string label(safariLabel);
  for (const auto& path : folders) {
    if (read.stopped()) continue;
    auto folder = read.root(path, label);
    if (!folder) continue;
    // "." measures the opened folder itself, while the row goes by the full path, which the search
    // below relies on.
    read.measure(folder->get(), ".", path, label, running);
    const auto& rows = read.rows();
    auto row = std::ranges::find(rows, path, &StorageAreaRow::path);
    // The location counts as complete only if its row exists and is complete; a missing row is
    // treated like a partial one.
    if (row == rows.end() || row->state != StorageReadState::complete || read.limited() ||
        read.cancelled()) {
      read.markLocationIncomplete(path);
    }
  }
}

}  // namespace

bool BrowserCacheProfiles::isProfileFolder(std::string_view name) {
  if (name == "Default") return true;
  constexpr std::string_view prefix = "Profile ";
  // The size test is needed because all_of is true for an empty rest. "Profile 12" passes;
  // "Profile " and "Profile 1a" do not.
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  return std::ranges::all_of(name.substr(prefix.size()),
                             [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<StorageAreaLocation> BrowserCacheProfiles::expectedLocations(
    const PlatformLocations& locations, bool cleanupCandidatesOnly) {
  std::vector<StorageAreaLocation> expected;
  for (const auto& browser : browsers) {
    for (const auto& path : locations.*browser.baseFolders) {
      expected.push_back({path, browserLabel(browser, path, locations), StorageReadState::notRead});
    }
  }
  // The same condition guards readSafari() in read(); if the two differed, a folder would be
  // expected but not read, or the reverse.
  if (!cleanupCandidatesOnly) {
    for (const auto& path : locations.safari) {
      expected.push_back({path, std::string(safariLabel), StorageReadState::notRead});
    }
  }
  return expected;
}

void BrowserCacheProfiles::read(StorageAreaRead& read, const PlatformLocations& locations) {
  for (const auto& browser : browsers) readBrowser(read, locations, browser);
  if (!read.options().cleanupCandidatesOnly) readSafari(read, locations.safari);
}

}  // namespace quarvel
