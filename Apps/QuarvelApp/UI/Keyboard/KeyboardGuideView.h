#pragma once

#include <QList>
#include <QString>

#include "UI/Pages/HostAwarePage.h"

class QLabel;

namespace quarvel {

// The page that documents the keyboard shortcuts: thirteen lines of
// texts and key rows. Hosted it shows the back key in place of the Escape
// row; standalone it is 640 by 560 with a "Close guide" button.
class KeyboardGuideView : public HostAwarePage {
  Q_OBJECT

 public:
  explicit KeyboardGuideView(const Localizer& localizer, QWidget* parent = nullptr);

  // One line of the list as shown: the keys (empty for a text line) and the
  // text.
  struct Line {
    QString keys;
    QString text;
    bool operator==(const Line&) const = default;
  };
  // The lines shown now, top to bottom.
  QList<Line> lines() const;

 protected:
  void hostedChanged() override;

 private:
  struct Entry {
    QWidget* widget;
    QLabel* keys;  // null for a text line
    QLabel* text;
  };
  QWidget* addText(const QString& text);
  QWidget* addRow(const QString& keyGlyphs, const char* textKey);

  QWidget* list_ = nullptr;
  QList<Entry> entries_;
  QList<QLabel*> keyLabels_;
  QWidget* backLine_ = nullptr;
  QWidget* escapeRow_ = nullptr;
};

}  // namespace quarvel
