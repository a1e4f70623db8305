#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "UI/Diagnostics/SelectableTextRow.h"

class QCheckBox;
class QPushButton;

namespace quarvel {

// One folder or file the exploration panel lists: its Trash toggle (when a
// Trash scope exists), a document symbol for a file, its name (selectable
// with the mouse), its size at the right, and its reveal button. The row
// lays out and paints its texts and places its two controls itself: rows
// made of two labels, a layout and the controls each were most of what the
// window did while a walk's largest folders changed.
class ExploredEntryRow : public SelectableTextRow {
  Q_OBJECT

 public:
  struct Kind {
    bool file = false;
    bool toggle = false;
    QString showText;  // the reveal button's text
  };
  ExploredEntryRow(const Kind& kind, QWidget* parent = nullptr);

  // Shows the entry; its controls act on `name` from now on and tell
  // accessibility so, after `revealName` and `selectName`.
  void setEntry(const QString& name, const QString& size, const QString& revealName,
                const QString& selectName);

  QString name() const { return selectable().text(); }
  QString sizeText() const { return size_; }
  QCheckBox* toggle() const { return toggle_; }
  QPushButton* button() const { return button_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void toggled(const QString& name, bool on);
  void revealRequested(const QString& name);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  QRectF selectableArea() const override { return places().name; }
  // A name keeps to one line.
  int selectableWidth() const override { return 0; }
  void restyle() override;

 private:
  // Where each part goes at the row's width, as a row of controls laid out
  // left to right, with a stretch between the name and the size.
  struct Places {
    QRect toggle;
    QRect icon;
    QRectF name;
    QRect size;
    QRect button;
  };
  Places places() const;
  int spacing() const;
  QSize labelTextSize(const QString& text) const;
  void place();

  QCheckBox* toggle_ = nullptr;
  QPixmap icon_;
  QString size_;
  QSize sizeExtent_;  // as a label measures it
  QPushButton* button_ = nullptr;
  QString entry_;
  mutable QSize hint_;
};

}  // namespace quarvel
