#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelApplications/ApplicationInventory.h"
#include "QuarvelLocalization/FinderOrder.h"
#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/WalkMount.h"

namespace quarvel {

struct DesktopEntry;

// The state and steps of one inventory reading: budgets, counters, the
// records found so far and what the size phase needs to find them again.
// Lives for one call of ApplicationInventory::scan.
class ApplicationInventoryScan {
 public:
  ApplicationInventoryScan(const ApplicationInventoryOptions& options,
                           const DiagnosticCancellation& cancellation,
                           const ApplicationInventoryEnvironment& environment,
                           const ApplicationInventory::LastUseReader& lastUseReader);

  ApplicationInventoryResult run();

 private:
  // What a record's size is of: the item itself (a bundle, an AppImage, a
  // keg), a folder below the anchor (a Flatpak deployment), the installed
  // size of the Debian package owning the entry, or nothing known. Never the
  // desktop entry's own file.
  enum class SizeOf { item, folderBeneath, package, unknown };

  // How the size phase reaches a record's item again: `anchor` opened with
  // no link in its path, then `beneath` (when not empty) resolved below it
  // without leaving it.
  struct Place {
    std::string anchor;
    std::string beneath;
    SizeOf sizeOf = SizeOf::item;
    // The folder below the anchor (folderBeneath), or the entry's path as the
    // package database lists it (package).
    std::string sizeTarget;
    // The program the entry launches (package), whose package counts too.
    std::string program;

    // An item found at `path` and measured there.
    static Place itself(std::string path) { return {std::move(path), {}, SizeOf::item, {}, {}}; }
  };

  // What the package database says of one installed package.
  struct PackageRecord {
    std::optional<std::int64_t> bytes;  // Installed-Size
    std::optional<std::string> version;
  };

  // The packages owning some paths (by path, the package's list name) and
  // their records. Incomplete when the database was refused or a limit cut
  // its reading: a path without an owner may then have one.
  struct PackageFacts {
    std::map<std::string, std::string, std::less<>> owners;
    std::map<std::string, PackageRecord, std::less<>> packages;
    bool incomplete = false;
  };

  bool cancelled() const;
  bool pastDeadline() const;
  bool itemsFull() const;
  bool entriesFull() const;
  // The budget check: a record, an entry and time are all left.
  bool budgetLeft() const { return !itemsFull() && !entriesFull() && !pastDeadline(); }

  // Opens one root with no link in its path and counts it.
  std::optional<FileDescriptor> root(const std::string& path);
  // The names of an open folder in Finder order, within the budgets; a
  // listing for size stops at a budget without marking the reading limited.
  std::vector<std::string> names(int folder, bool forSize);

  // Application bundles and AppImages up to three folders below a root.
  void bundles(int folder, const std::string& path, int depth);
  void appendBundle(int bundle, const std::string& path, std::string_view fileName);
  void appendAppImage(int folder, std::string_view name, const std::string& path);
  // Desktop entries of one folder and its subfolders.
  void desktopEntries(int folder, const std::string& path, int depth);
  // The desktop entries a Flatpak installation exports.
  void flatpakExports(const std::string& installationPath);
  // A record for a desktop entry read into `bytes`, unless it is no
  // application. `flatpakVersion` is asked only when the entry names none.
  void appendDesktopEntry(const FileDescriptor& file, const std::string& path,
                          std::string_view fileName, std::string_view bytes, Place place,
                          const std::function<std::optional<std::string>()>& flatpakVersion);

  // Homebrew: one record per formula version; casks linked to a record or
  // recorded on their own.
  void cellars();
  void caskrooms();
  // The normalised path a Caskroom link points at, or none.
  std::optional<std::string> caskLinkTarget(int versionFolder, const std::string& name,
                                            const std::string& versionPath);

  void measureSizes();
  // Reads Debian's package database once, streamed, within the budgets.
  PackageFacts packageFacts(const std::set<std::string, std::less<>>& paths);
  // Sizes a system entry by its package and its program's package, and
  // gives it its package's version when it names none.
  void sizeByPackages(InstalledApplication& record, const Place& place,
                      const std::vector<std::string>& programChain, const PackageFacts& facts);
  // Where an entry found at `path` lies for the package database, when it
  // lies below the system root.
  std::optional<std::string> inSystem(const std::string& path) const;
  // Whether an entry at `path` lies in the system's own entry folder
  // (usr/share/applications below the system root), whose entries packages
  // install.
  bool inSystemEntries(const std::string& path) const;
  // The size walk of one item, whose mount is `mount`.
  std::int64_t size(int folder, const WalkMount& mount, int depth, int& visited, bool& cut);

  // Enters the item into the seen set and the identity map; false when the
  // reading already met it.
  bool remember(const struct stat& status, const std::string& path);
  void append(InstalledApplication record, Place place);
  // Last use and download origin from the metadata service or reader; the
  // origin also from the open item's own attribute.
  void readUse(InstalledApplication& record, std::optional<std::string> shortcutHost, int item);
  bool programRuns(const std::optional<std::string>& program) const;
  void sortRecords();

  const ApplicationInventoryOptions& options_;
  const DiagnosticCancellation& cancellation_;
  const ApplicationInventoryEnvironment& environment_;
  const ApplicationInventory::LastUseReader& lastUseReader_;
  const FinderOrder nameOrder_;

  const std::int64_t itemLimit_;
  const std::int64_t entryLimit_;
  const std::chrono::steady_clock::time_point start_;
  const std::chrono::steady_clock::time_point deadline_;

  // What runs, as the scan matches it: whole paths, bare program names, and
  // the browsers whose web apps run with them.
  std::set<std::string, std::less<>> runningPaths_;
  std::set<std::string, std::less<>> runningNames_;
  bool chromeRuns_ = false;
  bool braveRuns_ = false;

  std::vector<InstalledApplication> records_;
  std::vector<Place> places_;                                   // beside records_, until the sort
  std::map<std::string, std::string, std::less<>> identities_;  // path to "device:inode"
  std::set<std::string, std::less<>> seen_;
  std::int64_t rootsRead_ = 0;
  std::int64_t missingRoots_ = 0;
  std::int64_t omissions_ = 0;
  std::int64_t entries_ = 0;
  bool limited_ = false;
};

// The pieces of a path with "." dropped and each ".." removing the piece
// before it (nothing above the first); empty pieces vanish.
std::vector<std::string> normalizedPieces(std::string_view path);

}  // namespace quarvel
