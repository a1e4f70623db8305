#pragma once

// A FUSE file system that answers every request at once, from a small tree
// the test gives: the counterpart of StalledFileSystem (see there), mounted
// the same way on /dev/fuse, for the tests that compare what a walk finds
// beside a mount that never answers with what it finds beside one that does.
// It counts the requests it gets, so that a test can tell a walk asked it
// nothing at all. Read-only: whatever would change it is refused.
//
//   auto answering = testing::AnsweringFileSystem::mount(folder, {{"inside.txt", "data"}});
//   ASSERT_TRUE(answering) << answering.error();
//   ... // (*answering)->asked() == 0 when nothing looked inside
//
// Each entry's attributes may be held by the kernel for `entrySeconds`, its
// status for `attributeSeconds` (both 0 by default: asked again each time).

#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Support/MountedTree.h"
#include "Support/PrivateMountNamespace.h"
#include "Support/TemporaryFolder.h"

namespace quarvel::testing {

class AnsweringFileSystem {
 public:
  struct Entry {
    std::string path;                    // relative, "a/b.txt"; its folders come with it
    std::optional<std::string> content;  // none: a folder
  };

  struct Timing {
    std::uint64_t entrySeconds;
    std::uint64_t attributeSeconds;
  };

  static std::expected<std::unique_ptr<AnsweringFileSystem>, std::string> mount(
      const std::string& mountPoint, const std::vector<Entry>& entries, Timing timing = {0, 0}) {
    std::unique_ptr<AnsweringFileSystem> served(new AnsweringFileSystem(timing));
    for (const Entry& entry : entries) served->add(entry);
    served->device_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (served->device_ < 0) return std::unexpected("cannot open /dev/fuse: " + error());
    const std::string options = "fd=" + std::to_string(served->device_) +
                                ",rootmode=40000,user_id=" + std::to_string(::geteuid()) +
                                ",group_id=" + std::to_string(::getegid()) + ",allow_other";
    if (::mount("quarvel-answering", mountPoint.c_str(), "fuse", MS_NOSUID | MS_NODEV,
                options.c_str()) != 0) {
      return std::unexpected("cannot mount FUSE on " + mountPoint + ": " + error());
    }
    served->mountPoint_ = mountPoint;
    AnsweringFileSystem* server = served.get();
    served->thread_ = std::thread([server] { server->serve(); });
    return served;
  }

  AnsweringFileSystem(const AnsweringFileSystem&) = delete;
  AnsweringFileSystem& operator=(const AnsweringFileSystem&) = delete;
  // Detaches the mount; once nothing uses it the kernel ends the connection
  // and the server's next read fails, which ends it.
  ~AnsweringFileSystem() {
    if (!mountPoint_.empty()) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    if (thread_.joinable()) thread_.join();
    if (device_ >= 0) ::close(device_);
  }

  const std::string& mountPoint() const { return mountPoint_; }

  // The requests it got besides the kernel's INIT at mount time.
  std::size_t asked() const {
    const std::lock_guard held(lock_);
    return asked_;
  }

  // Changes a file's content behind the kernel's back: what the kernel holds
  // of it stays as it was until it asks again.
  void setContent(const std::string& path, std::string content) {
    const std::lock_guard held(lock_);
    for (Node& node : nodes_) {
      if (node.path == path && node.content) node.content = std::move(content);
    }
  }

 private:
  struct Node {
    std::string path;  // empty: the root
    std::string name;
    std::optional<std::string> content;
    std::vector<std::size_t> children;
  };

  explicit AnsweringFileSystem(Timing timing) : timing_(timing), made_(::time(nullptr)) {
    nodes_.push_back({"", "", std::nullopt, {}});
  }

  static std::string error() { return std::strerror(errno); }

  // The node at `path`, made with its folders when missing.
  std::size_t add(const Entry& entry) {
    std::size_t parent = 0;
    std::string path;
    std::string_view rest = entry.path;
    while (!rest.empty()) {
      const auto slash = rest.find('/');
      const std::string name(rest.substr(0, slash));
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      path += (path.empty() ? "" : "/") + name;
      const bool last = rest.empty();
      auto& siblings = nodes_[parent].children;
      auto found =
          std::ranges::find_if(siblings, [&](std::size_t i) { return nodes_[i].name == name; });
      if (found != siblings.end()) {
        parent = *found;
        continue;
      }
      nodes_.push_back({path, name, last ? entry.content : std::nullopt, {}});
      nodes_[parent].children.push_back(nodes_.size() - 1);
      parent = nodes_.size() - 1;
    }
    return parent;
  }

  // FUSE node ids start at 1, the root's.
  static std::uint64_t idOf(std::size_t node) { return node + FUSE_ROOT_ID; }
  std::optional<std::size_t> nodeOf(std::uint64_t id) const {
    if (id < FUSE_ROOT_ID || id - FUSE_ROOT_ID >= nodes_.size()) return std::nullopt;
    return static_cast<std::size_t>(id - FUSE_ROOT_ID);
  }

  fuse_attr attributes(std::size_t index) const {
    const Node& node = nodes_[index];
    fuse_attr attributes{};
    attributes.ino = idOf(index);
    attributes.mode = node.content ? (S_IFREG | 0600) : (S_IFDIR | 0700);
    attributes.nlink = node.content ? 1 : 2;
    attributes.size = node.content ? node.content->size() : 4096;
    attributes.blocks = (attributes.size + 511) / 512;
    attributes.uid = ::geteuid();
    attributes.gid = ::getegid();
    attributes.atime = attributes.mtime = attributes.ctime = static_cast<std::uint64_t>(made_);
    attributes.blksize = 4096;
    return attributes;
  }

  void reply(std::uint64_t unique, int error, const void* body = nullptr, std::size_t size = 0) {
    fuse_out_header header{};
    header.len = static_cast<std::uint32_t>(sizeof header + size);
    header.error = -error;
    header.unique = unique;
    std::vector<char> bytes(header.len);
    std::memcpy(bytes.data(), &header, sizeof header);
    if (size > 0) std::memcpy(bytes.data() + sizeof header, body, size);
    (void)!::write(device_, bytes.data(), bytes.size());
  }

  void answer(const fuse_in_header& request, const char* body, std::size_t length) {
    const std::lock_guard held(lock_);
    if (request.opcode != FUSE_INIT) ++asked_;
    const auto node = nodeOf(request.nodeid);
    switch (request.opcode) {
      case FUSE_INIT: {
        fuse_init_in in{};
        std::memcpy(&in, body, std::min(sizeof in, length));
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = std::min<std::uint32_t>(in.minor, FUSE_KERNEL_MINOR_VERSION);
        out.max_readahead = in.max_readahead;
        out.max_write = 4096;
        out.max_background = 16;
        out.congestion_threshold = 12;
        out.time_gran = 1;
        return reply(request.unique, 0, &out, sizeof out);
      }
      case FUSE_LOOKUP: {
        if (!node) return reply(request.unique, ENOENT);
        const std::string name(body, strnlen(body, length));
        const auto& children = nodes_[*node].children;
        auto found =
            std::ranges::find_if(children, [&](std::size_t i) { return nodes_[i].name == name; });
        if (found == children.end()) return reply(request.unique, ENOENT);
        fuse_entry_out out{};
        out.nodeid = idOf(*found);
        out.entry_valid = timing_.entrySeconds;
        out.attr_valid = timing_.attributeSeconds;
        out.attr = attributes(*found);
        return reply(request.unique, 0, &out, sizeof out);
      }
      case FUSE_GETATTR: {
        if (!node) return reply(request.unique, ENOENT);
        fuse_attr_out out{};
        out.attr_valid = timing_.attributeSeconds;
        out.attr = attributes(*node);
        return reply(request.unique, 0, &out, sizeof out);
      }
      case FUSE_OPENDIR:
      case FUSE_OPEN: {
        if (!node) return reply(request.unique, ENOENT);
        if ((request.opcode == FUSE_OPENDIR) != !nodes_[*node].content) {
          return reply(request.unique, request.opcode == FUSE_OPENDIR ? ENOTDIR : EISDIR);
        }
        fuse_open_out out{};
        return reply(request.unique, 0, &out, sizeof out);
      }
      case FUSE_READDIR: {
        if (!node) return reply(request.unique, ENOENT);
        fuse_read_in in{};
        std::memcpy(&in, body, std::min(sizeof in, length));
        std::vector<char> listing;
        const auto& children = nodes_[*node].children;
        for (std::size_t place = in.offset; place < children.size(); ++place) {
          const Node& child = nodes_[children[place]];
          const std::size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + child.name.size());
          if (listing.size() + size > in.size) break;
          fuse_dirent entry{};
          entry.ino = idOf(children[place]);
          entry.off = place + 1;
          entry.namelen = static_cast<std::uint32_t>(child.name.size());
          entry.type = child.content ? DT_REG : DT_DIR;
          const std::size_t at = listing.size();
          listing.resize(at + size, '\0');
          std::memcpy(listing.data() + at, &entry, FUSE_NAME_OFFSET);
          std::memcpy(listing.data() + at + FUSE_NAME_OFFSET, child.name.data(), child.name.size());
        }
        return reply(request.unique, 0, listing.data(), listing.size());
      }
      case FUSE_READ: {
        if (!node || !nodes_[*node].content) return reply(request.unique, EISDIR);
        fuse_read_in in{};
        std::memcpy(&in, body, std::min(sizeof in, length));
        const std::string& content = *nodes_[*node].content;
        const std::size_t from = std::min<std::size_t>(in.offset, content.size());
        const std::size_t count = std::min<std::size_t>(in.size, content.size() - from);
        return reply(request.unique, 0, content.data() + from, count);
      }
      case FUSE_STATFS: {
        fuse_statfs_out out{};
        out.st.bsize = out.st.frsize = 4096;
        out.st.namelen = 255;
        return reply(request.unique, 0, &out, sizeof out);
      }
      case FUSE_RELEASEDIR:
      case FUSE_RELEASE:
      case FUSE_FLUSH:
      case FUSE_ACCESS: return reply(request.unique, 0);
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT: return;  // these take no answer
      default: return reply(request.unique, ENOSYS);
    }
  }

  void serve() {
    // Large enough for any request the kernel sends, as it demands.
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 128 * 1024);
    for (;;) {
      const ssize_t count = ::read(device_, buffer.data(), buffer.size());
      if (count < 0 && (errno == EINTR || errno == ENOENT)) continue;    // ENOENT: interrupted
      if (count < static_cast<ssize_t>(sizeof(fuse_in_header))) return;  // the connection ended
      fuse_in_header request{};
      std::memcpy(&request, buffer.data(), sizeof request);
      answer(request, buffer.data() + sizeof request,
             static_cast<std::size_t>(count) - sizeof request);
    }
  }

  const Timing timing_;
  const time_t made_;
  std::string mountPoint_;
  int device_ = -1;
  std::thread thread_;
  mutable std::mutex lock_;
  std::vector<Node> nodes_;
  std::size_t asked_ = 0;
};

// Runs `check` in a child with private mounts (failuresInPrivateMounts), on
// a volume reached over the network, in small, mounted on a fresh folder:
// the file "grown.txt" (4 bytes), whose name the kernel holds for an hour
// and whose status it must ask for each time, so that growing it with
// setContent leaves what the kernel holds out of date.
inline std::string failuresOnNetworkVolume(
    const std::function<std::string(const std::string& mountPoint, AnsweringFileSystem& volume)>&
        check) {
  const TemporaryFolder tree;
  const std::string mountPoint = tree.folder("remote");
  return failuresInPrivateMounts([&]() -> std::string {
    auto volume = AnsweringFileSystem::mount(mountPoint, {{"grown.txt", "1234"}},
                                             {.entrySeconds = 3600, .attributeSeconds = 0});
    if (!volume) return volume.error() + "\n";
    return check(mountPoint, **volume);
  });
}

}  // namespace quarvel::testing
