/*
 * Checks when a session bus counts as available and that the key store fails at once when there is
 * none. Both take the environment as an argument, so the variables of the running process play no
 * part in the cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "QuarvelSystem/SecretServiceKeyStore.h"
#include "QuarvelSystem/SessionBus.h"
#include "Support/BoundSocket.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::BoundSocket;
using testing::TemporaryFolder;

TEST(SessionBusTest, IsThereOnlyWithAnAddressOrTheUsersSocket) {
  TemporaryFolder temporary;
  const std::string withSocket = temporary.folder("socket", 0700);
  // The socket must be named bus and sit directly in the runtime folder. The other folders hold a
  // plain file of that name, or nothing.
  const BoundSocket bus(withSocket + "/bus");
  const std::string withFile = temporary.folder("file", 0700);
  temporary.file("file/bus", "not a socket");
  const std::string empty = temporary.folder("empty", 0700);

  struct Case {
    const char* name;
    Environment environment;
    bool available;
  };
  // A configured address is not tried out: a path that leads nowhere still counts. The exception
  // is the app's own unreachable address, which means no bus even when the runtime folder offers a
  // socket. An empty address does not count as one.
  const Case cases[] = {
      {"nothing set", {}, false},
      {"address set", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere"}}, true},
      {"the app's unreachable address",
       {{"DBUS_SESSION_BUS_ADDRESS", std::string(unreachableSessionBus)},
        {"XDG_RUNTIME_DIR", withSocket}},
       false},
      {"empty address", {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", empty}}, false},
      {"socket in the runtime folder", {{"XDG_RUNTIME_DIR", withSocket}}, true},
      {"no socket in the runtime folder", {{"XDG_RUNTIME_DIR", empty}}, false},
      {"a plain file named bus", {{"XDG_RUNTIME_DIR", withFile}}, false},
      {"relative runtime folder", {{"XDG_RUNTIME_DIR", "socket"}}, false},
      {"runtime folder missing", {{"XDG_RUNTIME_DIR", empty + "/gone"}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sessionBusAvailable(c.environment), c.available) << c.name;
  }
}

// Without a bus the store never reaches for one: every call is unavailable
// at once, whatever the process's own environment offers.
TEST(SessionBusTest, AKeyStoreWithoutABusIsUnavailable) {
  TemporaryFolder temporary;
  // The runtime folder exists but holds no socket, and no address is set, so this environment
  // offers no bus.
  SecretServiceKeyStore store({{"XDG_RUNTIME_DIR", temporary.folder("run", 0700).string()}});
  const std::string service = "local.quarvel.test.nobus";
  EXPECT_EQ(store.find(service, "account").error(), KeyStoreError::unavailable);
  EXPECT_EQ(store.add(service, "account", "label", SecretBytes("x")).error(),
            KeyStoreError::unavailable);
  EXPECT_EQ(store.update(service, "account", SecretBytes("y")).error(), KeyStoreError::unavailable);
  EXPECT_EQ(store.remove(service, "account").error(), KeyStoreError::unavailable);
}

}  // namespace
}  // namespace quarvel
