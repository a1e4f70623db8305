#include "QuarvelSystem/FolderReadAhead.h"

#include <fcntl.h>
#include <liburing.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "QuarvelSystem/DirectoryEntryStatus.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/LocalVolume.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {

namespace {

// How long the end of a walk lets a helper finish the request it is in
// before letting it go. A request answered from the disk takes milliseconds.
constexpr std::chrono::milliseconds exitGrace(100);

struct Identity {
  std::uint64_t major = 0, minor = 0, inode = 0;
  static Identity of(const struct statx& s) {
    return {s.stx_dev_major, s.stx_dev_minor, s.stx_ino};
  }
  bool operator==(const Identity&) const = default;
};

struct IdentityHash {
  std::size_t operator()(const Identity& i) const {
    return std::hash<std::uint64_t>()(i.inode * 0x9E3779B97F4A7C15ULL ^ (i.major << 20 | i.minor));
  }
};

struct Item {
  std::vector<std::uint32_t> order;  // the walk's place of the folder
  std::string path;                  // below the root; empty for the root
  int depth = 0;
  Identity identity;
};

struct OrderBefore {
  bool operator()(const Item& a, const Item& b) const {
    return std::ranges::lexicographical_compare(a.order, b.order);
  }
};

// Already behind the walk: before its place and not one of the folders it
// is inside.
bool behind(std::span<const std::uint32_t> item, std::span<const std::uint32_t> walk) {
  if (!std::ranges::lexicographical_compare(item, walk)) return false;
  return !(item.size() <= walk.size() && std::ranges::equal(item, walk.first(item.size())));
}

long voluntarySwitches() {
  rusage usage{};
  if (::getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
  return usage.ru_nvcsw;
}

SystemResult<FileDescriptor> openBeneath(int root, const std::string& path) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
  const char* name = path.empty() ? "." : path.c_str();
  const long fd = ::syscall(SYS_openat2, root, name, &how, sizeof how);
  if (fd < 0) return std::unexpected(errno);
  return FileDescriptor(static_cast<int>(fd));
}

// A helper's own ring, made on its first use and closed when it ends.
class StatusRing {
 public:
  explicit StatusRing(int depth) : depth_(depth) {
    ready_ = ::io_uring_queue_init(static_cast<unsigned>(depth), &ring_, 0) == 0;
  }
  ~StatusRing() {
    if (ready_) ::io_uring_queue_exit(&ring_);
  }
  StatusRing(const StatusRing&) = delete;
  StatusRing& operator=(const StatusRing&) = delete;
  bool ready() const { return ready_; }
  int depth() const { return depth_; }

  // Asks for the statuses of `names` inside `directory`, all at once, with
  // statx's `flags` besides no link followed and no automount; an answer
  // that failed is left with a zero mask.
  void stat(int directory, const std::vector<std::string>& names, int flags,
            std::vector<struct statx>& out) {
    out.assign(names.size(), {});
    for (std::size_t i = 0; i < names.size(); ++i) {
      io_uring_sqe* sqe = ::io_uring_get_sqe(&ring_);
      if (sqe == nullptr) break;
      ::io_uring_prep_statx(sqe, directory, names[i].c_str(),
                            AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | flags,
                            STATX_BASIC_STATS | STATX_MNT_ID, &out[i]);
      ::io_uring_sqe_set_data64(sqe, i);
    }
    unsigned waiting = ::io_uring_submit(&ring_) > 0 ? static_cast<unsigned>(names.size()) : 0;
    while (waiting > 0) {
      io_uring_cqe* cqe = nullptr;
      if (::io_uring_wait_cqe(&ring_, &cqe) != 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (cqe->res < 0) out[::io_uring_cqe_get_data64(cqe)].stx_mask = 0;
      ::io_uring_cqe_seen(&ring_, cqe);
      --waiting;
    }
  }

 private:
  io_uring ring_{};
  int depth_;
  bool ready_ = false;
};

}  // namespace

struct FolderReadAhead::State {
  FileDescriptor root;
  Settings settings;
  Rules rules;
  Limits limits;
  StatusCall status;
  // The root's volume is local: the statuses the kernel holds are the
  // walk's own, and each entry is asked once, as the walk asks it.
  bool local = true;

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable exited;
  std::multiset<Item, OrderBefore> pending;
  std::unordered_set<Identity, IdentityHash> queued;
  std::unordered_set<Identity, IdentityHash> warmed;
  std::vector<std::uint32_t> walkOrder;
  struct Helper {
    std::thread thread;
    bool done = false;
  };
  // One helper to begin with; another joins for each folder that waited on
  // the disk, up to settings.helpers, and all leave when it goes dormant: a
  // walk whose tree is in memory starts one thread, and goes on alone. A
  // process with a second thread pays for it in every call the walk makes
  // with a descriptor (the kernel counts references to a shared table).
  std::list<Helper> helpers;
  bool started = false;
  int alive = 0;
  bool stopping = false;
  bool held = false;
  bool dormant = false;
  int quietRow = 0;
  int sinceProbe = 0;
  // While dormant: the walking thread's waits when it last looked, or -1.
  long walkWaits = -1;
  std::int64_t opened = 0;
  Figures figures;
  // Read by the helpers between requests without the lock.
  std::atomic<bool> haltNow = false;
  // Entries the helpers may still list in this tranche and in all; each
  // helper takes one before it reads an entry.
  std::atomic<std::int64_t> trancheLeft = 0;
  std::atomic<std::int64_t> entriesLeft = 0;

  bool budgetLeft() const {
    return trancheLeft.load(std::memory_order_relaxed) > 0 &&
           entriesLeft.load(std::memory_order_relaxed) > 0 && opened < limits.folders;
  }
  // Takes one entry of the budget before reading one; a folder's end gives
  // it back.
  bool takeEntry() {
    if (trancheLeft.fetch_sub(1, std::memory_order_relaxed) <= 0) return false;
    if (entriesLeft.fetch_sub(1, std::memory_order_relaxed) <= 0) return false;
    return true;
  }
  void giveEntryBack() {
    trancheLeft.fetch_add(1, std::memory_order_relaxed);
    entriesLeft.fetch_add(1, std::memory_order_relaxed);
  }
  bool ready() const { return !held && !pending.empty() && budgetLeft() && !halted(); }
  bool halted() const {
    return haltNow.load(std::memory_order_relaxed) || (rules.halted && rules.halted());
  }

  std::optional<Item> take() {
    while (!pending.empty()) {
      auto node = pending.extract(pending.begin());
      queued.erase(node.value().identity);
      if (behind(node.value().order, walkOrder)) continue;
      warmed.insert(node.value().identity);
      ++opened;
      return std::move(node.value());
    }
    return std::nullopt;
  }

  void push(Item item) {
    if (queued.contains(item.identity) || warmed.contains(item.identity)) return;
    if (static_cast<std::int64_t>(warmed.size() + queued.size()) >= limits.folders) return;
    if (pending.size() >= static_cast<std::size_t>(std::max(1, settings.queueFolders))) {
      auto last = std::prev(pending.end());
      if (!OrderBefore()(item, *last)) return;  // the furthest ahead waits for nothing
      queued.erase(last->identity);
      pending.erase(last);
    }
    queued.insert(item.identity);
    pending.insert(std::move(item));
  }

  void goDormant() {
    dormant = true;
    wake.notify_all();  // the helpers leave
    ++figures.dormant;
    pending.clear();
    queued.clear();
    sinceProbe = 0;
    walkWaits = -1;
  }

  // On the walking thread, while dormant: true when the walk itself waited
  // since it last looked, as it does when its reads go to the disk again.
  // A few calls in a long walk; no helper runs meanwhile.
  bool walkWaited() {
    if (walkWaits >= 0 && ++sinceProbe < settings.probeEvery) return false;
    sinceProbe = 0;
    const long waits = voluntarySwitches();
    const bool waited = walkWaits >= 0 && waits > walkWaits;
    walkWaits = waits;
    return waited;
  }

  struct Outcome {
    std::int64_t listed = 0;
    bool blocked = false;
    bool cut = false;  // stopped before the folder's end
    std::vector<Item> children;
  };

  // As the walk reads it: a mount point's file system is never asked.
  SystemResult<struct statx> statusOf(int directory, const struct statx& folder,
                                      std::string_view name) const {
    if (status) return status(directory, name);
    struct statx read;  // filled in by a successful reading
    if (const int error = walkEntryInto(directory, name, folder, local, read); error != 0) {
      return std::unexpected(error);
    }
    return read;
  }

  // The ring's answers to `names`, read as the walk reads them.
  void ringStatuses(StatusRing& ring, int directory, const struct statx& folder,
                    const std::vector<std::string>& names, std::vector<struct statx>& answers) {
    ring.stat(directory, names, AT_STATX_DONT_SYNC, answers);
    if (local) return;
    // Read again in full, as the walk does, but never across a mount.
    std::vector<std::string> again;
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if ((answers[i].stx_mask & STATX_TYPE) != 0 && !crossesMount(folder, answers[i])) {
        again.push_back(names[i]);
        places.push_back(i);
      }
    }
    if (again.empty()) return;
    std::vector<struct statx> full;
    ring.stat(directory, again, 0, full);
    for (std::size_t i = 0; i < places.size(); ++i) answers[places[i]] = full[i];
  }

  // Lists one folder and asks for the status of the entries the walk reads.
  Outcome warm(const Item& item, std::optional<StatusRing>& ring) {
    Outcome outcome;
    const long switchesBefore = voluntarySwitches();
    long ringSwitches = 0;
    auto descriptor = openBeneath(root.get(), item.path);
    if (!descriptor) return outcome;
    struct statx folder {};
    if (::statx(descriptor->get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_MNT_ID, &folder) !=
            0 ||
        !(Identity::of(folder) == item.identity)) {
      return outcome;
    }
    auto stream = DirectoryStream::open(std::move(*descriptor), folder);
    if (!stream) return outcome;
    std::string path = item.path;
    if (!path.empty()) path += '/';
    const std::size_t prefix = path.size();
    std::vector<std::string> batch;
    std::vector<std::uint32_t> batchOrder;
    std::vector<struct statx> answers;
    const bool useRing = settings.ringDepth > 0;
    if (useRing && !ring) ring.emplace(settings.ringDepth);

    auto consider = [&](std::string_view name, std::uint32_t ordinal, const struct statx& status) {
      if (!S_ISDIR(status.stx_mode) || !rules.enters(name, folder, status, item.depth)) return;
      path.resize(prefix);
      path += name;
      Item child{item.order, path, item.depth + 1, Identity::of(status)};
      child.order.push_back(ordinal);
      outcome.children.push_back(std::move(child));
    };
    auto flush = [&] {
      if (batch.empty()) return;
      const long before = voluntarySwitches();
      ringStatuses(*ring, stream->descriptor(), folder, batch, answers);
      ringSwitches += voluntarySwitches() - before;
      for (std::size_t i = 0; i < batch.size(); ++i) {
        if ((answers[i].stx_mask & STATX_TYPE) != 0) consider(batch[i], batchOrder[i], answers[i]);
      }
      batch.clear();
      batchOrder.clear();
    };

    std::uint32_t ordinal = 0;
    for (;;) {
      if (halted() || !takeEntry()) {
        outcome.cut = true;
        break;
      }
      auto next = stream->next();
      if (!next || !*next) {
        giveEntryBack();
        break;
      }
      const std::uint32_t place = ordinal++;
      ++outcome.listed;
      const std::string_view name = (*next)->name;
      if (!isValidUtf8(name)) continue;
      path.resize(prefix);
      path += name;
      if (!rules.reads(name, path, item.depth)) continue;
      if (useRing && ring->ready()) {
        batch.emplace_back(name);
        batchOrder.push_back(place);
        if (static_cast<int>(batch.size()) >= ring->depth()) flush();
        continue;
      }
      const auto status = statusOf(stream->descriptor(), folder, name);
      if (status) consider(name, place, *status);
    }
    if (!halted()) flush();
    outcome.blocked = voluntarySwitches() - switchesBefore - ringSwitches > 0;
    return outcome;
  }

  void account(Item& item, Outcome outcome) {
    figures.entries += outcome.listed;
    ++figures.folders;
    if (outcome.blocked) ++figures.blocked;
    if (dormant) return;
    if (outcome.blocked) {
      // One folder that waited (on a write-back, say) among many answered
      // from memory does not mean a cold disk.
      quietRow /= 2;
      if (alive < settings.helpers) spawn();
    } else if (++quietRow >= settings.quietFolders) {
      goDormant();
      return;
    }
    for (Item& child : outcome.children) push(std::move(child));
    if (outcome.cut && !dormant) {
      // Paused or out of budget midway: the folder is warmed again later.
      warmed.erase(item.identity);
      push(std::move(item));
    }
  }

  void helper(Helper& self) {
    ::pthread_setname_np(::pthread_self(), "readahead");
    std::optional<StatusRing> ring;
    std::unique_lock lock(mutex);
    for (;;) {
      // Everything that makes a helper's work ready again says so: a folder
      // queued, a tranche begun, a pause ended. Until then it sleeps.
      wake.wait(lock, [&] { return stopping || dormant || ready(); });
      if (stopping || dormant) break;
      auto item = take();
      if (!item) continue;
      if (ready()) wake.notify_one();  // the next folder for another helper
      lock.unlock();
      Outcome outcome;
      if (halted()) {
        outcome.cut = true;
      } else {
        outcome = warm(*item, ring);
      }
      lock.lock();
      if (stopping) break;
      account(*item, std::move(outcome));
      if (ready()) wake.notify_one();
    }
    self.done = true;
    --alive;
    exited.notify_all();
  }

  // Under the lock.
  void spawn() {
    // Helpers that left are joined first: they hold nothing and have ended.
    for (auto it = helpers.begin(); it != helpers.end();) {
      if (!it->done) {
        ++it;
        continue;
      }
      it->thread.join();
      it = helpers.erase(it);
    }
    Helper& added = helpers.emplace_back();
    try {
      added.thread = std::thread([this, keep = shared.lock(), &added] { helper(added); });
    } catch (const std::system_error&) {
      helpers.pop_back();  // no thread to be had: the walk goes on with fewer helpers, or alone
      return;
    }
    ++alive;
  }

  std::weak_ptr<State> shared;
};

FolderReadAhead::FolderReadAhead(int root, Settings settings, Rules rules, Limits limits,
                                 StatusCall status)
    : state_(std::make_shared<State>()) {
  state_->shared = state_;
  state_->root.reset(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  state_->local = isLocalVolume(root).value_or(false);
  state_->settings = settings;
  state_->rules = std::move(rules);
  state_->limits = limits;
  state_->trancheLeft = limits.trancheEntries;
  state_->entriesLeft = limits.entries;
  state_->status = std::move(status);
}

FolderReadAhead::~FolderReadAhead() {
  std::list<State::Helper> ended;
  {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->haltNow = true;
    state_->pending.clear();
    state_->wake.notify_all();
    state_->exited.wait_for(lock, exitGrace, [&] { return state_->alive == 0; });
    auto& helpers = state_->helpers;
    for (auto it = helpers.begin(); it != helpers.end();) {
      const auto next = std::next(it);
      if (it->done) {
        ended.splice(ended.end(), helpers, it);
      } else {
        // Still inside the kernel: it keeps the state, and its own entry,
        // alive and ends by itself. The walk does not wait for it.
        it->thread.detach();
      }
      it = next;
    }
  }
  for (State::Helper& helper : ended) helper.thread.join();
}

void FolderReadAhead::entering(const struct statx& status, std::string_view relativePath, int depth,
                               std::span<const std::uint32_t> order) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  if (s.stopping || !s.root) return;
  s.walkOrder.assign(order.begin(), order.end());
  if (!s.started) {
    s.started = true;
    s.spawn();
  }
  const Identity identity = Identity::of(status);
  if (s.dormant) {
    if (!s.walkWaited()) return;
    s.dormant = false;  // the disk is read again: warm ahead once more
    s.quietRow = 0;
    s.warmed.erase(identity);
    if (s.alive < s.settings.helpers) s.spawn();
  } else if (s.warmed.contains(identity) || s.queued.contains(identity)) {
    return;
  }
  s.push({std::vector<std::uint32_t>(order.begin(), order.end()), std::string(relativePath), depth,
          identity});
  if (s.ready()) s.wake.notify_one();
}

void FolderReadAhead::hold() {
  std::lock_guard lock(state_->mutex);
  state_->held = true;
  state_->haltNow = true;
}

void FolderReadAhead::proceed() {
  std::lock_guard lock(state_->mutex);
  state_->held = false;
  state_->haltNow = false;
  state_->trancheLeft = state_->limits.trancheEntries;
  if (state_->ready()) state_->wake.notify_all();
}

void FolderReadAhead::resumed() {
  std::lock_guard lock(state_->mutex);
  if (state_->ready()) state_->wake.notify_all();
}

FolderReadAhead::Figures FolderReadAhead::figures() const {
  std::lock_guard lock(state_->mutex);
  return state_->figures;
}

}  // namespace quarvel
