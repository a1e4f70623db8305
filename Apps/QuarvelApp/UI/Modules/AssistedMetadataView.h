#pragma once

#include <QWidget>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuarvelBackup/BackupError.h"
#include "QuarvelLocalization/Localizer.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "UI/Modules/MetadataFootprint.h"
#include "UI/Modules/RecognizedLocation.h"
#include "UI/Pages/FileManagerReveal.h"
#include "UI/Shell/ModulePresentation.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace quarvel {

// The page of the "caches" and "applications" modules: the recognised
// locations, each with its path, "Inspect" and "Show in file manager", and the
// footprint or the failure of its last measure. One measure at a time, off
// the main thread; while it runs the page reports itself busy to its host.
// Without a host it is a 660 × 600 window of its own with a close button.
class AssistedMetadataView : public QWidget {
  Q_OBJECT

 public:
  using Measure = std::function<std::expected<MetadataFootprint, BackupError>(
      const RecognizedLocation& location, const std::vector<RecognizedLocation>& allowed)>;
  // Runs in a task. `failed` tells the user when nothing could show the
  // path; false when the location failed its check and nothing was asked.
  using Reveal = std::function<bool(const std::string& path, RevealFailed failed)>;

  // The outside effects, replaceable in tests.
  struct Services {
    Measure measure;  // default: the bounded walk with the page's budget
    Reveal reveal;    // default: the desktop's file manager
  };
  static Services systemServices();

  AssistedMetadataView(bool applications, PlatformLocations locations, Localizer localizer,
                       QWidget* parent = nullptr, Services services = systemServices());
  ~AssistedMetadataView() override;

  void setLocalizer(const Localizer& localizer);

  // The rows as last listed: the applications are listed in a task when the
  // page is made and each time it shows again (the page shows its busy
  // state meanwhile), the caches are fixed places.
  std::vector<RecognizedLocation> locations() const;
  void scan(const RecognizedLocation& location);

  bool isBusy() const { return busy_.has_value(); }
  // The applications are being listed.
  bool isListing() const { return listing_ != nullptr; }
  const std::map<std::string, MetadataFootprint>& results() const { return results_; }
  const std::set<std::string>& failed() const { return failed_; }

 signals:
  // Emitted when a measure's result has been stored.
  void measured(const QString& id);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool english() const;
  // Lists the applications in a task; a listing already running is dropped.
  void listApplications();
  void setBusy(std::optional<std::string> id);
  void render();
  QWidget* row(const RecognizedLocation& location);

  bool applications_;
  PlatformLocations platform_;
  Localizer localizer_;
  Services services_;
  std::optional<std::vector<RecognizedLocation>> listed_;
  // The running listing, which only its own answer matches.
  std::shared_ptr<int> listing_;
  std::map<std::string, MetadataFootprint> results_;
  std::optional<std::string> busy_;
  std::set<std::string> failed_;
  // The host that was told of the running measure, told again when it ends.
  std::optional<ModulePresentation> reportedTo_;

  QLabel* title_;
  QLabel* intro_;
  QLabel* applicationsNote_;
  QVBoxLayout* rows_;
  QProgressBar* progress_;
  QLabel* footnote_;
  QPushButton* close_;
};

}  // namespace quarvel
