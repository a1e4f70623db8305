#include "UI/Shell/ApplicationCalls.h"

#include <mutex>

namespace quarvel {
namespace {

// The application that takes calls. Never destroyed: threads that outlive the
// application may still ask for it while the program's statics go.
struct LiveApplication {
  std::mutex lock;
  QCoreApplication* application = nullptr;
};

LiveApplication& liveApplication() {
  static auto* live = new LiveApplication;
  return *live;
}

// Called by the application's destructor before anything of it goes.
void forgetApplication() {
  LiveApplication& live = liveApplication();
  const std::lock_guard held(live.lock);
  live.application = nullptr;
}

// Called by each application's constructor, on its thread.
void rememberApplication() {
  LiveApplication& live = liveApplication();
  const std::lock_guard held(live.lock);
  live.application = QCoreApplication::instance();
  qAddPostRoutine(forgetApplication);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(rememberApplication)

bool withLiveApplication(const std::function<void(QCoreApplication&)>& hand) {
  LiveApplication& live = liveApplication();
  const std::lock_guard held(live.lock);
  if (live.application == nullptr) return false;
  hand(*live.application);
  return true;
}

}  // namespace quarvel
