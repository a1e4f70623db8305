/*
 * Hands out one notifications object, built on the first call.
 */
#include "UI/Shell/AppNotifications.h"

namespace quarvel {

AppNotifications& AppNotifications::shared() {
  static AppNotifications notifications;
  return notifications;
}

}  // namespace quarvel
