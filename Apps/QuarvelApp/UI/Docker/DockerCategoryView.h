#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelCacheCleanup/DockerCategorySnapshot.h"
#include "UI/Docker/DockerCategoryModel.h"
#include "UI/Pages/PlatformFormats.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quarvel {

class DisclosureGroup;
class DockerImageCard;
class ScanSourcePicker;

// The page of the Docker category: it starts and shows the model's
// read-only reading, lets the user tick images no container uses and review
// that selection, and explains what the numbers mean. It removes nothing and
// opening it reads nothing. The model belongs to the host and outlives the
// page. The page never reports itself busy to its host, so navigation stays
// free while Docker answers; it reports "not busy" when shown and hidden.
class DockerCategoryView : public QWidget {
  Q_OBJECT

 public:
  // With this binary's Info.plist and the system's formats.
  DockerCategoryView(bool english, DockerCategoryModel& model, QWidget* parent = nullptr);
  // The source picker is offered only in a local test build (`info`).
  DockerCategoryView(bool english, DockerCategoryModel& model, const AppInfo& info,
                     PlatformFormats formats, QWidget* parent = nullptr);
  ~DockerCategoryView() override;

  bool english() const { return english_; }
  void setEnglish(bool english);
  DockerCategoryModel* model() const { return model_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void build();
  QWidget* makeHeader(QWidget* parent);
  void rebuildResults();
  QWidget* makeSummary(const std::vector<DockerDiskRow>& rows, QWidget* parent);
  QWidget* makeImages(const DockerInventory& inventory, QWidget* parent);
  QWidget* makeInterpretation(const DockerCategorySnapshot& snapshot);
  void refresh();
  void rebuildReview();
  void reportNotBusy();

  bool english_;
  QPointer<DockerCategoryModel> model_;
  bool localValidation_;
  PlatformFormats formats_;

  QScrollArea* area_;
  QPushButton* analyze_ = nullptr;
  ScanSourcePicker* source_ = nullptr;
  QWidget* demoNote_ = nullptr;
  QWidget* progress_ = nullptr;
  QLabel* prompt_ = nullptr;
  QWidget* results_ = nullptr;
  QVBoxLayout* resultsColumn_ = nullptr;
  // What the results were built from; a new reading builds them anew.
  std::optional<DockerCategorySnapshot> shown_;

  // Inside the results, when there is an inventory.
  QCheckBox* selectAll_ = nullptr;
  std::vector<DockerImageCard*> cards_;
  QPushButton* reviewButton_ = nullptr;
  QLabel* reviewFailure_ = nullptr;
  QWidget* reviewBlock_ = nullptr;
};

}  // namespace quarvel
