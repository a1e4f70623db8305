#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "QuarvelSystem/SecretServiceKeyStore.h"
#include "QuarvelSystem/SessionBus.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// A listening socket bound at `path`, as a session bus leaves it.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      throw std::runtime_error("cannot bind " + path);
    }
  }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  ~BoundSocket() { ::close(fd_); }

 private:
  int fd_;
};

TEST(SessionBusTest, IsThereOnlyWithAnAddressOrTheUsersSocket) {
  TemporaryFolder temporary;
  const std::string withSocket = temporary.folder("socket", 0700);
  const BoundSocket bus(withSocket + "/bus");
  const std::string withFile = temporary.folder("file", 0700);
  temporary.file("file/bus", "not a socket");
  const std::string empty = temporary.folder("empty", 0700);

  struct Case {
    const char* name;
    Environment environment;
    bool available;
  };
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
