#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <utility>

namespace quarvel {

// Calls handed from a worker thread to the application's thread.
//
// A thread that nothing joins (one left waiting on a file system that stopped
// answering, say) may still run while the application is destroyed, or after.
// It must not touch the application then: reading its address just before it
// goes and posting to it just after crashes the quitting app. Handing a call
// over and the application's destruction take one lock, so a call is either
// queued on a live application or dropped, and a dropped call is destroyed on
// the thread that handed it over without ever running.

// Runs `hand` with the application while it still takes calls, under the lock
// its destruction takes too. False, without running `hand`, once the
// application is being destroyed or before there is one.
bool withLiveApplication(const std::function<void(QCoreApplication&)>& hand);

// Queues `call` to run on the application's thread. False when it was dropped.
template <typename Call>
bool postToApplication(Call call) {
  return withLiveApplication([&call](QCoreApplication& application) {
    QMetaObject::invokeMethod(&application, std::move(call), Qt::QueuedConnection);
  });
}

}  // namespace quarvel
