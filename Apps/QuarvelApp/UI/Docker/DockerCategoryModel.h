#pragma once

#include <QObject>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/DockerCategoryReading.h"
#include "QuarvelCacheCleanup/DockerCategorySnapshot.h"
#include "QuarvelCacheCleanup/DockerImage.h"
#include "QuarvelCacheCleanup/DockerSelectionReview.h"

namespace quarvel {

// The state behind the Docker page: the last read-only reading, the images
// the user ticked and the review of that selection. Main thread only.
//
//   Not read   (no snapshot, idle): scan() starts a reading
//   Reading    (no snapshot, busy): the reading's end shows its snapshot
//   Shown      (snapshot, idle): scan(), selectSource() or reviewSelection()
//   Reviewing  (snapshot, busy): the review's end sets review or reviewFailed
//
// Calls made while busy are ignored, not queued, so at most one reading or
// review runs. There is no cancel: the readings are bounded by their own
// budgets. A result that arrives while the page is not shown is still
// stored, since the model belongs to the page's host. Every change is
// announced with changed().
class DockerCategoryModel : public QObject {
  Q_OBJECT

 public:
  // This computer's Docker, through the platform's tool and sockets.
  explicit DockerCategoryModel(QObject* parent = nullptr);
  explicit DockerCategoryModel(DockerCategoryReading reading, QObject* parent = nullptr);
  ~DockerCategoryModel() override;

  static DockerCategoryReading systemReading();

  const std::optional<DockerCategorySnapshot>& snapshot() const { return snapshot_; }
  bool busy() const { return busy_; }
  bool isDemo() const { return isDemo_; }
  const std::set<std::string>& selectedIDs() const { return selectedIDs_; }
  const std::optional<DockerSelectionReview>& review() const { return review_; }
  bool reviewFailed() const { return reviewFailed_; }

  // Every assignment, of an equal set too, drops the review and its failure,
  // so a review on display always belongs to the current selection.
  void setSelectedIDs(std::set<std::string> ids);

  // The images of the inventory that no container uses, in inventory order.
  std::vector<DockerImage> eligible() const;

  void scan(bool demo);
  // Reads the inventory again and checks the selected images against it.
  void reviewSelection();
  // Switches between this computer and the example without reading.
  void selectSource(bool demo);

 signals:
  void changed();

 private:
  void finishReading(std::uint64_t generation, DockerCategorySnapshot snapshot);
  void finishReview(std::uint64_t generation, std::vector<DockerImage> selection,
                    std::optional<DockerInventory> fresh);

  DockerCategoryReading reading_;
  std::optional<DockerCategorySnapshot> snapshot_;
  bool busy_ = false;
  bool isDemo_ = false;
  std::set<std::string> selectedIDs_;
  std::optional<DockerSelectionReview> review_;
  bool reviewFailed_ = false;
  // Tells a finished run that it is still the current one.
  std::uint64_t generation_ = 0;
  std::uint64_t selectionVersion_ = 0;
  std::uint64_t reviewedVersion_ = 0;
};

}  // namespace quarvel
