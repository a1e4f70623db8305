#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QShortcut;
class QWidget;

namespace quarvel {

// A key attached to a button only while its gate is open; while it is closed
// the key is not attached at all, so it does nothing here. The key listens
// on `host`, which stays on screen when the button itself is folded away, and
// presses the button, so a disabled button still ignores it. Owned by the
// button.
class ScopedKeyboardShortcut : public QObject {
  Q_OBJECT

 public:
  ScopedKeyboardShortcut(const QKeySequence& shortcut, QAbstractButton& button, QWidget& host,
                         bool enabled);
  ~ScopedKeyboardShortcut() override;

  const QKeySequence& shortcut() const { return shortcut_; }
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);

 private:
  QKeySequence shortcut_;
  bool enabled_ = false;
  QPointer<QShortcut> attached_;
};

}  // namespace quarvel
