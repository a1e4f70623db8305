#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// Warms the kernel's caches ahead of a single-threaded walk of one tree, and
// does nothing else: a few helper threads list the folders the walk is about
// to read (getdents64) and ask for the status of their entries (statx), in
// the walk's own order, so that the walk finds its calls answered from
// memory. Nothing a helper reads ever reaches the walk, whose results cannot
// depend on it; what the two share is this object, the bounded queue of
// folders still to warm with its counts and flags.
//
// Bounded and obedient: a fixed number of requests in flight (one per helper,
// or a ring's depth per helper), at most one descriptor per helper besides
// its own copy of the root's, no more entries listed in a tranche than the
// walk's tranche budget, no more folders than the walk's folder limit, and
// never a folder the walk's rules keep it out of: folders are opened beneath
// the root with no link followed and no mount crossed, and a mount point's
// status is read as the walk reads it, from what the kernel holds, so no
// helper ever waits on a file system mounted inside the tree (one that never
// answers would keep it, and that mount, for good). hold() and a halted
// walk stop it before its next request; it never makes the walk wait; when
// its requests are all answered from memory its helpers leave, and the walk
// only checks now and then whether it waited on the disk meanwhile.
class FolderReadAhead {
 public:
  struct Settings {
    int helpers = 8;          // threads
    int ringDepth = 0;        // above 0: each helper asks for its statuses through
                              // io_uring, this many in flight
    int queueFolders = 4096;  // folders waiting to be warmed; the furthest ahead go first
    int quietFolders = 16;    // folders in a row answered from memory: go dormant
    int probeEvery = 128;     // when dormant: every this many folders the walk enters, whether
                              // the walk waited meanwhile is checked
  };

  // The walk's rules, asked on the helper threads: they must own what they
  // read (a helper stuck in the kernel may outlive the walk).
  struct Rules {
    // Whether the walk reads the status of the entry `name` of a folder at
    // `depth`; `relativePath` is the entry's path below the root.
    std::function<bool(std::string_view name, std::string_view relativePath, int depth)> reads;
    // Whether the walk enters the folder entry read with `status` inside a
    // folder with status `folder` at `depth`.
    std::function<bool(std::string_view name, const struct statx& folder,
                       const struct statx& status, int depth)>
        enters;
    // The walk is cancelled or paused: nothing more is asked while it is.
    std::function<bool()> halted;
  };

  struct Limits {
    std::int64_t trancheEntries;  // entries listed between two pauses; below 1: none
    std::int64_t folders;         // folders opened in all
    std::int64_t entries;         // entries listed in all
  };

  // Replaceable in tests: the status of an entry as a helper asks for it
  // (empty: as the walk reads it, walkEntryInto).
  using StatusCall =
      std::function<SystemResult<struct statx>(int directory, std::string_view name)>;

  // `root` is the walk's open root; the read-ahead keeps a copy of its own.
  // Nothing runs until the walk enters the root.
  FolderReadAhead(int root, Settings settings, Rules rules, Limits limits, StatusCall status = {});
  FolderReadAhead(const FolderReadAhead&) = delete;
  FolderReadAhead& operator=(const FolderReadAhead&) = delete;
  // Stops every helper. Helpers between requests are joined; one still
  // inside the kernel after a short grace is let go with its own state and
  // descriptor, which it closes when the kernel answers.
  ~FolderReadAhead();

  // The walk is about to read the folder with this status at `relativePath`
  // (empty for the root) and `depth`; `order` is its place in the walk: the
  // position of each folder on the way among its parent's entries.
  void entering(const struct statx& status, std::string_view relativePath, int depth,
                std::span<const std::uint32_t> order);
  // A pause: nothing more is asked until proceed().
  void hold();
  // A new tranche: its entry budget starts again.
  void proceed();
  // The caller's pause ended, perhaps before the walk met it: helpers that
  // stopped for it go on. Helpers with nothing to do sleep until told.
  void resumed();

  struct Figures {
    std::int64_t folders = 0;  // folders warmed
    std::int64_t entries = 0;  // entries listed
    std::int64_t blocked = 0;  // folders whose reading waited on the disk
    std::int64_t dormant = 0;  // times it went dormant
  };
  Figures figures() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quarvel
