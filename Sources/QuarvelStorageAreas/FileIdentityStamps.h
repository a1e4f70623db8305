#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "QuarvelEngine/FileIdentity.h"

namespace quarvel {

// Remembers, for every file identity a read met, the last stamp (a row
// number) that met it, so one lookup answers both "new to this row?" and "new
// to the read?". A read meets every file of a large cache, so this is an
// open-addressing table without a node per identity.
class FileIdentityStamps {
 public:
  // Records `stamp` (not 0) for the identity and returns the stamp it had
  // before, 0 when the identity was new.
  std::uint32_t exchange(const FileIdentity& identity, std::uint32_t stamp);

  // The identity's stamp, 0 when it was never recorded.
  std::uint32_t stampOf(const FileIdentity& identity) const;

 private:
  struct Slot {
    FileIdentity identity;
    std::uint32_t stamp = 0;  // 0: empty
  };

  std::size_t find(const FileIdentity& identity) const;
  void grow();

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace quarvel
