#pragma once

#include <QWidget>

class QToolButton;

namespace quarvel {

// A titled group that opens and closes its content, closed at first. The
// open state is the group's own: whoever fills it keeps the group alive to
// keep that state.
class DisclosureGroup : public QWidget {
  Q_OBJECT

 public:
  DisclosureGroup(const QString& title, QWidget* content, QWidget* parent = nullptr);

  bool isOpen() const;
  void setOpen(bool open);
  void setTitle(const QString& title);
  QToolButton* header() const { return header_; }
  QWidget* content() const { return content_; }

 private:
  QToolButton* header_;
  QWidget* content_;
  bool open_ = false;
};

}  // namespace quarvel
