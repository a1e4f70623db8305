#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelStorageAreas/FileIdentityStamps.h"
#include "QuarvelStorageAreas/StorageAreaEnvironment.h"
#include "QuarvelStorageAreas/StorageAreaOptions.h"
#include "QuarvelStorageAreas/StorageAreaReport.h"
#include "QuarvelSystem/FileDescriptor.h"

namespace quarvel {

// The state and steps of one storage-area read. Every step shares the
// accumulators; the kinds of the inventory are sequences of these steps.
// Read-only: folders are opened and listed, nothing is ever written.
class StorageAreaRead {
 public:
  StorageAreaRead(const StorageAreaOptions& options, const DiagnosticCancellation& cancellation,
                  const StorageAreaEnvironment& environment);

  const StorageAreaOptions& options() const { return options_; }
  bool cancelled() const { return cancellation_.isCancelled(); }

  // Whether the read must stop: cancelled, or (setting `limited`) out of
  // entries or time.
  bool stopped();
  // Whether the entry or time budget is used up; sets nothing.
  bool outOfBudget() const;
  bool rowsFull() const { return static_cast<std::int64_t>(rows_.size()) >= rowBudget_; }
  void setLimited() { limited_ = true; }

  // Opens one location folder without following a link anywhere in its path
  // and records the location's state. No value when it cannot be read or is a
  // folder this read already opened.
  std::optional<FileDescriptor> root(const std::string& path, const std::string& label);

  // The child names of an open folder in Finder order, within the budgets.
  std::vector<std::string> names(int folder);

  // One row per child of a location, leaving out the names in `excluding`.
  void listChildren(const std::string& path, const std::string& owner,
                    const std::set<std::string, std::less<>>& excluding = {});

  // Adds at most one row for `name` inside `folder`; "." measures the folder
  // itself and names the row after the last component of `path`.
  void measure(int folder, const std::string& name, const std::string& path,
               const std::string& owner, bool running);

  // Marks a recorded location partial, or cancelled when the token is.
  void markLocationIncomplete(const std::string& path);

  const std::vector<StorageAreaRow>& rows() const { return rows_; }
  std::int64_t omissions() const { return omissions_; }
  void addOmission() { ++omissions_; }
  bool limited() const { return limited_; }

  // Appends the expected locations never recorded as `notRead`, sorts the rows
  // and builds the report.
  StorageAreaReport finish(StorageAreaKind kind, const std::vector<StorageAreaLocation>& expected);

 private:
  struct RowTally {
    std::int64_t total = 0;
    std::int64_t contribution = 0;
    bool partial = false;
    struct statx top {};      // the row's own item, whose mount the walk keeps to
    std::uint32_t stamp = 0;  // this row's mark in the identity tables
  };

  // The folder a walk lists an item in, as the identity tables know it.
  struct Listing {
    bool rowItem = false;       // the item is a row's own item, not met by a walk
    bool listedBefore = false;  // an earlier row listed this folder
    bool itemsCounted = false;  // row items directly in it were counted one by one
  };

  // The child names of an open folder in the order the folder returns them,
  // within the budgets.
  // `status`, when given, is the folder's own, just read: the listing then
  // does not read it again.
  std::vector<std::string> namesAsListed(int folder, const struct statx* status = nullptr);
  // `budgetChecked`: the caller has just found the budgets not reached, with
  // nothing read since, so the walk's own check would read the same answer.
  void walk(int parent, const std::string& name, int depth, RowTally& row, const Listing& listing,
            bool budgetChecked = false);
  void count(const struct statx& status, RowTally& row, const Listing& listing);
  void addRow(std::string name, const std::string& path, const std::string& owner, bool running,
              StorageReadState state);

  const StorageAreaOptions& options_;
  const DiagnosticCancellation& cancellation_;
  const StorageAreaEnvironment& environment_;
  std::int64_t entryBudget_;
  std::int64_t rowBudget_;
  uid_t effectiveUser_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point deadline_;

  std::vector<StorageAreaRow> rows_;
  std::vector<StorageAreaLocation> locations_;
  std::int64_t entries_ = 0;
  std::int64_t omissions_ = 0;
  std::int64_t exclusions_ = 0;
  bool limited_ = false;
  FileIdentityStamps openedLocations_;
  // The last row that listed each folder. A file with one link is met only by
  // listing its folder, so the folder answers whether the file was counted;
  // only files with more links, and rows' own items, go in the file table.
  FileIdentityStamps folders_;
  FileIdentityStamps files_;
  FileIdentityStamps itemFolders_;  // folders holding rows' own file items
  std::uint32_t rowStamps_ = 0;
};

// "device:inode" in decimal, the device kept whole.
std::string identityText(const struct stat& status);
std::string identityText(const struct statx& status);

}  // namespace quarvel
