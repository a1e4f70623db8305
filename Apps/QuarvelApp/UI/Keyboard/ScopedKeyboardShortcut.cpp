/*
 * Ties a key to a button through a QShortcut on the host widget, and opens or closes the gate by
 * giving that shortcut the key or an empty sequence.
 */
#include "UI/Keyboard/ScopedKeyboardShortcut.h"

#include <QAbstractButton>
#include <QShortcut>

namespace quarvel {

ScopedKeyboardShortcut::ScopedKeyboardShortcut(const QKeySequence& shortcut,
                                               QAbstractButton& button, QWidget& host, bool enabled)
    : QObject(&button), shortcut_(shortcut) {
  attached_ = new QShortcut(&host);
  attached_->setContext(Qt::WindowShortcut);
  QPointer<QAbstractButton> target(&button);
  connect(attached_, &QShortcut::activated, this, [target] {
    if (target) target->click();
  });
  setEnabled(enabled);
}

ScopedKeyboardShortcut::~ScopedKeyboardShortcut() {
  // Null if the host, its parent, was destroyed first; deleting null does nothing.
  delete attached_;
}

void ScopedKeyboardShortcut::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (attached_) attached_->setKey(enabled ? shortcut_ : QKeySequence());
}

}  // namespace quarvel
