#pragma once

#include <QObject>
#include <QPointer>

#include <system_error>
#include <thread>
#include <utility>

#include "UI/Shell/ApplicationCalls.h"

namespace quarvel {

// Runs `work` on a thread of its own and hands its answer to `done` on the
// main thread, while `receiver` still exists. For work that may wait on a
// file system, /proc, another process or the bus: the window never waits
// for it, and a thread stuck in the kernel is left to end on its own, since
// nothing joins it; an answer that comes once the application is going is
// dropped. The answer must be copyable. False when no thread could
// be started; `done` is then never called.
template <typename Work, typename Done>
bool startDetached(QObject* receiver, Work work, Done done) {
  QPointer<QObject> target(receiver);
  try {
    std::thread([target, work = std::move(work), done = std::move(done)]() mutable {
      auto answer = work();
      postToApplication([target, done = std::move(done), answer = std::move(answer)]() mutable {
        if (target) done(std::move(answer));
      });
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace quarvel
