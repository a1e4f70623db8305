#pragma once

#include <QSize>
#include <QWidget>

#include "QuarvelLocalization/Localizer.h"

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace quarvel {

// A page of fixed texts that lays itself out for where it is shown. Inside
// a host that hands it a module presentation (the main window's information
// pages) it fills the space it is given and has no close button; shown on
// its own it has a fixed size and a close button that Escape also presses.
// The host is looked up whenever the page is shown or moved.
class HostAwarePage : public QWidget {
  Q_OBJECT

 public:
  bool hosted() const { return hosted_; }
  const Localizer& localizer() const { return localizer_; }
  QLabel* titleLabel() const { return title_; }
  // Hidden while hosted.
  QPushButton* closeButton() const { return close_; }

 protected:
  // A column 16 apart, padded 24, holding the title (catalog `titleKey`),
  // what the page adds, and the row of the close button (catalog `closeKey`).
  HostAwarePage(const Localizer& localizer, const char* titleKey, const char* closeKey,
                QSize standaloneSize, QWidget* parent);

  QString text(const char* key) const;
  // Adds to the column, above the close button's row.
  void addContent(QWidget* content, int stretch = 0);
  // Puts a button at the leading end of the close button's row.
  void addLeadingButton(QWidget* button);
  // Called once the layout follows a newly found (or lost) host.
  virtual void hostedChanged() {}

  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void findHost();

  Localizer localizer_;
  QSize standaloneSize_;
  bool hosted_ = false;
  bool laidOut_ = false;
  QVBoxLayout* column_;
  QHBoxLayout* buttons_;
  QLabel* title_;
  QPushButton* close_;
};

// True unless the localizer's language is Spanish.
bool isEnglish(const Localizer& localizer);

}  // namespace quarvel
