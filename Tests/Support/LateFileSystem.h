#pragma once

// A FUSE file system that answers, but late: an empty folder owned by this
// user with mode 0700, whose every request is answered only `delay` after it
// arrived (its start, the kernel's INIT, at once). What it answered about the
// folder is then kept by the kernel for a minute. Looking up or examining
// the mount's root, listing it, checking access: each blocks the calling
// thread for the delay and then succeeds, as a slow network share would.
// The counterpart of StalledFileSystem, which never answers; it is mounted
// and taken down the same way (see there).
//
//   auto late = testing::LateFileSystem::mount(folder, std::chrono::seconds(30));
//   ASSERT_TRUE(late) << late.error();

#include <linux/fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Support/StalledFileSystem.h"

namespace quarvel::testing {

class LateFileSystem {
 public:
  using Clock = std::chrono::steady_clock;

  static std::expected<std::unique_ptr<LateFileSystem>, std::string> mount(
      const std::string& mountPoint, Clock::duration delay) {
    auto mounted = StalledFileSystem::mount(mountPoint);
    if (!mounted) return std::unexpected(mounted.error());
    return std::unique_ptr<LateFileSystem>(new LateFileSystem(std::move(*mounted), delay));
  }

  LateFileSystem(const LateFileSystem&) = delete;
  LateFileSystem& operator=(const LateFileSystem&) = delete;
  ~LateFileSystem() { release(); }

  const std::string& mountPoint() const { return mount_.mountPoint(); }

  // Takes the mount down (waiting requests fail at once) and stops the
  // server; safe to call twice.
  void release() {
    {
      const std::lock_guard held(lock_);
      stopping_ = true;
    }
    due_.notify_all();
    // The connection's abort ends the server's read; the device is closed
    // only once nothing reads or writes it.
    mount_.detach();
    if (reader_.joinable()) reader_.join();
    if (replier_.joinable()) replier_.join();
    mount_.release();
  }

 private:
  struct Reply {
    Clock::time_point due;
    std::vector<char> bytes;
  };

  LateFileSystem(StalledFileSystem mounted, Clock::duration delay)
      : mount_(std::move(mounted)), delay_(delay), device_(mount_.device()) {
    reader_ = std::thread([this] { read(); });
    replier_ = std::thread([this] { reply(); });
  }

  template <typename Body>
  static std::vector<char> answer(std::uint64_t unique, int error, const Body* body,
                                  std::size_t size) {
    fuse_out_header header{};
    header.len = static_cast<std::uint32_t>(sizeof header + size);
    header.error = -error;
    header.unique = unique;
    std::vector<char> bytes(header.len);
    std::memcpy(bytes.data(), &header, sizeof header);
    if (size > 0) std::memcpy(bytes.data() + sizeof header, body, size);
    return bytes;
  }
  static std::vector<char> empty(std::uint64_t unique, int error = 0) {
    return answer<char>(unique, error, nullptr, 0);
  }

  static fuse_attr rootAttributes() {
    fuse_attr attributes{};
    attributes.ino = FUSE_ROOT_ID;
    attributes.mode = S_IFDIR | 0700;
    attributes.nlink = 2;
    attributes.uid = ::geteuid();
    attributes.gid = ::getegid();
    attributes.blksize = 4096;
    return attributes;
  }

  // What a request gets; none for the requests that take no answer.
  static std::optional<std::vector<char>> answerFor(const fuse_in_header& request,
                                                    const char* body) {
    switch (request.opcode) {
      case FUSE_INIT: {
        fuse_init_in in{};
        std::memcpy(&in, body, std::min<std::size_t>(sizeof in, request.len - sizeof request));
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = std::min<std::uint32_t>(in.minor, FUSE_KERNEL_MINOR_VERSION);
        out.max_readahead = in.max_readahead;
        out.max_write = 4096;
        out.max_background = 16;
        out.congestion_threshold = 12;
        out.time_gran = 1;
        return answer(request.unique, 0, &out, sizeof out);
      }
      case FUSE_GETATTR: {
        if (request.nodeid != FUSE_ROOT_ID) return empty(request.unique, ENOENT);
        fuse_attr_out out{};
        // Kept by the kernel for a minute once answered, as a network file
        // system keeps what its server said.
        out.attr_valid = 60;
        out.attr = rootAttributes();
        return answer(request.unique, 0, &out, sizeof out);
      }
      case FUSE_LOOKUP: return empty(request.unique, ENOENT);
      case FUSE_OPENDIR: {
        fuse_open_out out{};
        out.fh = 1;
        return answer(request.unique, 0, &out, sizeof out);
      }
      // An empty folder: the first read is its end.
      case FUSE_READDIR:
      case FUSE_RELEASEDIR:
      case FUSE_ACCESS:
      case FUSE_FLUSH:
      case FUSE_RELEASE: return empty(request.unique);
      case FUSE_STATFS: {
        fuse_statfs_out out{};
        out.st.bsize = 4096;
        out.st.frsize = 4096;
        out.st.namelen = 255;
        return answer(request.unique, 0, &out, sizeof out);
      }
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT: return std::nullopt;
      default: return empty(request.unique, ENOSYS);
    }
  }

  void read() {
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 1024 * 1024);
    for (;;) {
      const ssize_t count = ::read(device_, buffer.data(), buffer.size());
      if (count < 0 && errno == EINTR) continue;
      if (count < static_cast<ssize_t>(sizeof(fuse_in_header))) return;
      fuse_in_header request{};
      std::memcpy(&request, buffer.data(), sizeof request);
      auto bytes = answerFor(request, buffer.data() + sizeof request);
      if (!bytes) continue;
      const Clock::time_point due = request.opcode == FUSE_INIT ? Clock::now() : Clock::now() + delay_;
      {
        const std::lock_guard held(lock_);
        if (stopping_) return;
        waiting_.push_back({due, std::move(*bytes)});
      }
      due_.notify_all();
    }
  }

  // Every request waits the same delay, so they fall due in arrival order.
  void reply() {
    std::unique_lock held(lock_);
    for (;;) {
      due_.wait(held, [&] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      const Clock::time_point due = waiting_.front().due;
      if (due_.wait_until(held, due, [&] { return stopping_; })) return;
      Reply next = std::move(waiting_.front());
      waiting_.pop_front();
      held.unlock();
      (void)!::write(device_, next.bytes.data(), next.bytes.size());
      held.lock();
    }
  }

  StalledFileSystem mount_;
  const Clock::duration delay_;
  const int device_;
  std::mutex lock_;
  std::condition_variable due_;
  std::deque<Reply> waiting_;
  bool stopping_ = false;
  std::thread reader_;
  std::thread replier_;
};

}  // namespace quarvel::testing
