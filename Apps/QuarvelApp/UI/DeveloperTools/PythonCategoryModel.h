#pragma once

#include <QObject>

#include <memory>
#include <optional>

#include "QuarvelCacheCleanup/PythonInventoryReport.h"
#include "QuarvelStorageAreas/StorageAreaReport.h"
#include "UI/DeveloperTools/DeveloperToolReaders.h"
#include "UI/StorageAreas/StorageAreaModel.h"

namespace quarvel {

// The state behind the Python page: the clean-up model of the pip cache,
// which the embedded clean-up screen drives, and the read-only inventory of
// installations and environments that this model takes on request. It moves
// and writes nothing. Main thread only.
//
//   Never read (idle, no reports) --scan--> Reading (busy, reports cleared)
//   Reading --result--> Read (idle, reports set) --scan--> Reading
//
// A scan while busy is ignored; there is no cancel, since every reading is
// bounded by its own budget. Every change is announced with changed().
class PythonCategoryModel : public QObject {
  Q_OBJECT

 public:
  // Below the sandbox's home, the folders a sandbox read looks in.
  static constexpr const char* demoInstallations = "PythonInstallations";
  static constexpr const char* demoEnvironments = ".virtualenvs";
  static constexpr const char* demoProjects = "Projects";

  // Without `cleanup`, makes the pip cache's own: 12 seconds, the sandbox
  // of the app's build switches, no remembered source.
  explicit PythonCategoryModel(std::optional<PythonInventoryReport> inventory = std::nullopt,
                               std::optional<StorageAreaReport> caches = std::nullopt,
                               bool isDemo = false,
                               std::unique_ptr<StorageAreaModel> cleanup = nullptr,
                               DeveloperToolReaders readers = {}, QObject* parent = nullptr);
  ~PythonCategoryModel() override;

  StorageAreaModel& cleanup() const { return *cleanup_; }
  const std::optional<PythonInventoryReport>& inventory() const { return inventory_; }
  const std::optional<StorageAreaReport>& caches() const { return caches_; }
  bool busy() const { return busy_; }
  bool isDemo() const { return isDemo_; }

  // Reads the installations and the pip cache of this computer, or of the
  // sandbox; a sandbox read without a sandbox changes nothing. Returns at once.
  void scan(bool demo);

 signals:
  void changed();

 private:
  // Applies the reading of `run`, unless a newer one started.
  void finish(const std::shared_ptr<int>& run, PythonInventoryReport inventory,
              StorageAreaReport caches);

  std::unique_ptr<StorageAreaModel> cleanup_;
  DeveloperToolReaders readers_;
  std::optional<PythonInventoryReport> inventory_;
  std::optional<StorageAreaReport> caches_;
  bool busy_ = false;
  // The running reading, named by its identity.
  std::shared_ptr<int> run_;
  bool isDemo_ = false;
};

}  // namespace quarvel
