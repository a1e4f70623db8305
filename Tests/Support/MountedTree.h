#pragma once

// A small tree with something mounted inside it, for the tests that check a
// walk never crosses a mount boundary. Everything runs in a forked child with
// a private mount namespace (runInPrivateMounts), so the mounts vanish with
// it; the child hands back what it found as text.

#include <unistd.h>

#include <functional>
#include <string>

#include "Support/TemporaryFolder.h"

namespace quarvel::testing {

enum class Mounted {
  nothing,      // "inner" is a plain folder of the walked tree
  boundFolder,  // "outside" bind-mounted on "inner": same file system, same device
  volume,       // a fresh tmpfs on "inner"
  boundFile,    // "outside/secret.bin" bind-mounted over "plain.txt"
};

struct MountCase {
  const char* name;
  Mounted mounted;
};

inline constexpr MountCase mountCases[] = {
    {"nothing mounted", Mounted::nothing},
    {"a bind mount of a folder of the same file system", Mounted::boundFolder},
    {"a tmpfs", Mounted::volume},
    {"a bind mount of a file over a file", Mounted::boundFile},
};

// The tree, made before the child forks: the walked folder (by default
// "walked") holds "plain.txt" (5 bytes) and the folder "inner" with
// "under.txt" (7 bytes); "outside" holds "secret.bin" (11 bytes), which a walk
// of the walked folder must never reach.
struct MountedTree {
  explicit MountedTree(const std::string& walkedFolder = "walked")
      : walkedFolder(walkedFolder),
        walked(tree.folder(walkedFolder)),
        inner(tree.folder(walkedFolder + "/inner")),
        plain(tree.file(walkedFolder + "/plain.txt", "plain")),
        under(tree.file(walkedFolder + "/inner/under.txt", "underly")),
        outside(tree.folder("outside")),
        secret(tree.file("outside/secret.bin", "secret-data")) {}

  TemporaryFolder tree;
  std::string walkedFolder;  // relative to the tree
  std::string walked;
  std::string inner;
  std::string plain;
  std::string under;
  std::string outside;
  std::string secret;

  // Inside the child: mounts what the case asks for. A tmpfs gets one file,
  // "volume.txt", so that entering it would show.
  bool mount(Mounted mounted) const {
    switch (mounted) {
      case Mounted::nothing: return true;
      case Mounted::boundFolder: return mountForTest(outside, inner);
      case Mounted::volume:
        if (!mountForTest("", inner)) return false;
        tree.file(walkedFolder + "/inner/volume.txt", "on another volume");
        return true;
      case Mounted::boundFile: return mountForTest(secret, plain);
    }
    return false;
  }
};

// Runs `check` in a forked child with a private mount namespace and answers
// what the check found wrong (empty when everything held). A child that could
// not make its namespace answers that, so the test fails instead of passing
// unchecked.
inline std::string failuresInPrivateMounts(const std::function<std::string()>& check) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const int status = runInPrivateMounts([&] {
    ::close(channel[0]);
    const std::string failures = check();
    const bool sent = ::write(channel[1], failures.data(), failures.size()) ==
                      static_cast<ssize_t>(failures.size());
    ::close(channel[1]);
    return sent && failures.empty() ? 0 : 1;
  });
  ::close(channel[1]);
  std::string failures;
  char buffer[4096];
  ssize_t count;
  while ((count = ::read(channel[0], buffer, sizeof buffer)) > 0) failures.append(buffer, count);
  ::close(channel[0]);
  if (status == 249) return "no private mount namespace (the test must run as root)";
  if (status != 0 && failures.empty()) return "the child ended with " + std::to_string(status);
  return failures;
}

// The same after mounting the case's mount on the fixture.
inline std::string failuresWithMount(const MountedTree& fixture, Mounted mounted,
                                     const std::function<std::string()>& check) {
  return failuresInPrivateMounts(
      [&]() -> std::string { return fixture.mount(mounted) ? check() : "the mount failed\n"; });
}

// One line of a failure text: what was expected and what was found.
template <typename T>
std::string expectEqual(const char* what, const T& found, const T& expected) {
  if (found == expected) return "";
  return std::string(what) + ": found " + std::to_string(found) + ", expected " +
         std::to_string(expected) + "\n";
}

}  // namespace quarvel::testing
