#pragma once

// Clicks a page's "Show in file manager" button and waits until its check,
// which runs in a task, has answered.

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "Support/HangDeadline.h"
#include "UI/Pages/RevealButton.h"

namespace quarvel::testing {

// False when the button reveals nothing in the background, or its check
// never answered.
inline bool clickReveal(QPushButton* button) {
  const QPointer<RevealButton> reveal = button->findChild<RevealButton*>();
  if (!reveal) return false;
  button->click();
  return QTest::qWaitFor([&] { return !reveal || !reveal->revealing(); }, hangMilliseconds);
}

}  // namespace quarvel::testing
