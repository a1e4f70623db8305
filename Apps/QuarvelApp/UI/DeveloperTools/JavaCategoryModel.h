#pragma once

#include <QObject>

#include <memory>
#include <optional>

#include "QuarvelCacheCleanup/MavenMarkerInventory.h"
#include "QuarvelCacheCleanup/PythonInventoryReport.h"
#include "QuarvelCore/PreferenceStore.h"
#include "QuarvelStorageAreas/StorageAreaOptions.h"
#include "QuarvelStorageAreas/StorageAreaReport.h"
#include "UI/DeveloperTools/DeveloperToolReaders.h"
#include "UI/StorageAreas/StorageAreaModel.h"

namespace quarvel {

// The state behind the Java page: the clean-up model of the Gradle caches
// and Maven markers, which the embedded clean-up screen drives, and the
// read-only JDK list, Java cache areas and Maven marker scan that this model
// takes on request. It moves nothing; it writes only the source choice
// (StorageAreaModel::javaSourceKey), which its clean-up model shares, so
// the next launch starts on the source last read. Main thread only.
//
//   Never read (idle, no reports) --scan--> Reading (busy, reports cleared)
//   Reading --result--> Read (idle, reports set) --scan--> Reading
//
// A scan while busy is ignored; there is no cancel, since every reading is
// bounded by its own budget. Every change is announced with changed().
class JavaCategoryModel : public QObject {
  Q_OBJECT

 public:
  // Below the sandbox's home, the folder a sandbox read looks in.
  static constexpr const char* demoInstallations = "JavaInstallations";

  // `defaults` null: the user's preferences file. `readers.demoOptions`
  // stands for the app's sandbox; `cleanupServices` are those of the
  // clean-up model made here.
  explicit JavaCategoryModel(std::shared_ptr<PreferenceStore> defaults = nullptr,
                             DeveloperToolReaders readers = {},
                             StorageAreaModel::Services cleanupServices = {},
                             QObject* parent = nullptr);
  ~JavaCategoryModel() override;

  StorageAreaModel& cleanup() const { return *cleanup_; }
  const std::optional<PythonInventoryReport>& jdks() const { return jdks_; }
  const std::optional<StorageAreaReport>& caches() const { return caches_; }
  const std::optional<MavenMarkerInventory>& maven() const { return maven_; }
  bool busy() const { return busy_; }
  bool isDemo() const { return isDemo_; }
  // The source of the next read made without a choice.
  bool selectedDemo() const { return selectedDemo_; }
  const std::optional<StorageAreaOptions>& demoOptions() const { return demoOptions_; }

  // Reads the JDKs, the Java caches and the Maven markers of this computer,
  // or of the sandbox; none: the selected source. A sandbox read without a
  // sandbox changes nothing. Returns at once.
  void scan(std::optional<bool> demo = std::nullopt);

 signals:
  void changed();

 private:
  struct Reading {
    PythonInventoryReport jdks;
    StorageAreaReport caches;
    MavenMarkerInventory maven;
  };
  // Applies the reading of `run`, unless a newer one started.
  void finish(const std::shared_ptr<int>& run, Reading reading);

  std::shared_ptr<PreferenceStore> defaults_;
  DeveloperToolReaders readers_;
  std::optional<StorageAreaOptions> demoOptions_;
  std::unique_ptr<StorageAreaModel> cleanup_;
  std::optional<PythonInventoryReport> jdks_;
  std::optional<StorageAreaReport> caches_;
  std::optional<MavenMarkerInventory> maven_;
  bool busy_ = false;
  // The running reading, named by its identity.
  std::shared_ptr<int> run_;
  bool isDemo_ = false;
  bool selectedDemo_ = false;
};

}  // namespace quarvel
