/*
 * Builds the applications page and its removal state from the current user's folders. Both
 * factories get their locations through one helper; the page factory also gathers the demo
 * switches, the removal policy and the path of the running program before it creates the view.
 */
#include "UI/Applications/ApplicationsPage.h"

#include <QFileInfo>

#include <unistd.h>

#include "Platform/UserLocations.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "UI/Applications/ApplicationRemovalState.h"
#include "UI/Applications/ApplicationsInventoryView.h"

namespace quarvel {
namespace {

// Returns a reference into the shared UserLocations, but copies the environment out, so a caller
// may move from its own copy without emptying the shared one.
const PlatformLocations& userLocations(Environment& environment) {
  const UserLocations& user = UserLocations::current();
  environment = user.environment;
  return user.locations;
}

}  // namespace

ApplicationRemovalState* makeApplicationRemovalState(ApplicationsInventoryModel& model) {
  Environment environment;
  const PlatformLocations& locations = userLocations(environment);
  return new ApplicationRemovalState(model, locations.trashFolder(), locations.moveJournal(), {},
                                     &model);
}

QWidget* makeApplicationsInventoryPage(bool english, ApplicationsInventoryModel& model,
                                       ApplicationRemovalState& removal, QWidget* parent) {
  Environment environment;
  const PlatformLocations locations = userLocations(environment);
  const AppInfo& info = AppInfo::main();
  const ApplicationRemovalDemoSwitches demo{info.localValidation(),
                                            info.text("QuarvelApplicationRemovalDemoRoot"),
                                            info.text("QuarvelApplicationRemovalDemoToken")};
  // The environment is moved from here on and must not be read again below. The same demo switches
  // go to the policy and to the view, so both work from one set.
  auto policy = ApplicationRemovalPolicy::forLinux(
      {locations.home, std::move(environment), ::geteuid()}, locations.applicationSupport, demo);
  // The running app itself is never offered for removal.
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  // symLinkTarget() gives an empty string when the link cannot be read; ownPath then keeps what
  // forLinux() left there.
  if (!self.isEmpty()) policy.ownPath = self.toStdString();
  return new ApplicationsInventoryView(english, model, removal, std::move(policy), demo,
                                       PlatformFormats::system(), parent);
}

}  // namespace quarvel
