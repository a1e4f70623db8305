#pragma once

#include <QComboBox>

namespace quarvel {

// The source of a category's reading in a local test build: this computer
// ("This computer") or the built-in example ("Demo"). At most 150 wide.
class ScanSourcePicker : public QComboBox {
  Q_OBJECT

 public:
  explicit ScanSourcePicker(bool english, QWidget* parent = nullptr);

  bool demo() const { return currentIndex() == 1; }
  // Shows the model's source without announcing a choice.
  void setDemo(bool demo);

 signals:
  // The user picked a source.
  void demoChosen(bool demo);
};

}  // namespace quarvel
