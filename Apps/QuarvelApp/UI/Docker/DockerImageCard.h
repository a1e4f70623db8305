#pragma once

#include <string>

#include "QuarvelCacheCleanup/DockerImage.h"
#include "UI/Pages/RoundedPanel.h"

class QCheckBox;
class QLabel;

namespace quarvel {

class DisclosureGroup;
class Localizer;

// One image of the Docker page: its tick box and tags, its size and whether
// a container uses it, and its full id under Details. A referenced image
// can never be ticked.
class DockerImageCard : public RoundedPanel {
  Q_OBJECT

 public:
  DockerImageCard(const DockerImage& image, bool referenced, bool english, const Localizer& sizes,
                  QWidget* parent = nullptr);

  const std::string& id() const { return id_; }
  bool referenced() const { return referenced_; }
  QCheckBox* toggle() const { return toggle_; }
  QLabel* label() const { return label_; }
  DisclosureGroup* details() const { return details_; }

  // Follows the model without announcing a change.
  void follow(bool selected, bool busy);

 signals:
  // The user ticked or cleared the image.
  void selectionToggled(const std::string& id, bool selected);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string id_;
  bool referenced_;
  QCheckBox* toggle_;
  QLabel* label_;
  DisclosureGroup* details_;
};

}  // namespace quarvel
