/*
 * Checks the stamp comparison that ignores a link's target: stamps differing only there must
 * match, and a change to any one field in the table must break the match, whichever stamp is on
 * the left.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {
namespace {

// Modified and changed times hold different values, so a comparison that crossed them would fail
// the matching case.
TrashTreeStamp reviewedLink() {
  TrashTreeStamp stamp;
  stamp.identity = {.device = 2049, .inode = 77};
  stamp.mode = S_IFLNK | 0777;
  stamp.flags = 0;
  stamp.bytes = 12;
  stamp.symbolicLinkTarget = "../elsewhere";
  stamp.modifiedSeconds = 1'700'000'000;
  stamp.modifiedNanos = 5;
  stamp.changedSeconds = 1'700'000'100;
  stamp.changedNanos = 6;
  return stamp;
}

// A fresh statx reads no link target; every other field still has to match.
TEST(TrashTreeStamp, SameApartFromLinkTargetComparesEveryOtherField) {
  TrashTreeStamp fresh = reviewedLink();
  fresh.symbolicLinkTarget.reset();
  EXPECT_TRUE(fresh.sameApartFromLinkTarget(reviewedLink()));
  EXPECT_TRUE(reviewedLink().sameApartFromLinkTarget(fresh));

  struct Change {
    const char* field;
    std::function<void(TrashTreeStamp&)> apply;
  };
  // The type case keeps the 0777 bits and the permissions case keeps S_IFLNK, so each part of mode
  // is tested alone.
  const Change changes[] = {
      {"device", [](TrashTreeStamp& s) { ++s.identity.device; }},
      {"inode", [](TrashTreeStamp& s) { ++s.identity.inode; }},
      {"type", [](TrashTreeStamp& s) { s.mode = S_IFREG | 0777; }},
      {"permissions", [](TrashTreeStamp& s) { s.mode = S_IFLNK | 0755; }},
      {"attributes", [](TrashTreeStamp& s) { s.flags = STATX_ATTR_IMMUTABLE; }},
      {"length", [](TrashTreeStamp& s) { ++s.bytes; }},
      {"modified seconds", [](TrashTreeStamp& s) { ++s.modifiedSeconds; }},
      {"modified nanoseconds", [](TrashTreeStamp& s) { ++s.modifiedNanos; }},
      {"changed seconds", [](TrashTreeStamp& s) { ++s.changedSeconds; }},
      {"changed nanoseconds", [](TrashTreeStamp& s) { ++s.changedNanos; }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.field);
    // Starts from an unaltered copy each time, so changes do not add up and a mismatch belongs to
    // the traced field.
    TrashTreeStamp changed = fresh;
    change.apply(changed);
    EXPECT_FALSE(changed.sameApartFromLinkTarget(reviewedLink()));
    EXPECT_FALSE(reviewedLink().sameApartFromLinkTarget(changed));
  }
}

}  // namespace
}  // namespace quarvel
