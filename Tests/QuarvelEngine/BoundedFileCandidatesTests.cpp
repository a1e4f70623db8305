#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "QuarvelEngine/BoundedFileCandidates.h"
#include "QuarvelEngine/ComposedPathOrder.h"

namespace quarvel {
namespace {

constexpr std::int64_t MiB = 1024 * 1024;

FileCandidate candidate(std::string path, std::int64_t bytes, std::int64_t ageDays = 0) {
  return FileCandidate{std::move(path), bytes, ageDays, {"large"}};
}

std::vector<std::string> paths(const BoundedFileCandidates& heap) {
  std::vector<std::string> result;
  for (const auto& held : heap.sorted()) result.push_back(held.relativePath);
  return result;
}

TEST(BoundedFileCandidates, CapacityOneKeepsTheBestAndBreaksTiesByPath) {
  BoundedFileCandidates heap(1, 1000);
  heap.offer(candidate("b", 5 * MiB));
  heap.offer(candidate("a", 5 * MiB));
  EXPECT_EQ(paths(heap), std::vector<std::string>{"a"});
  heap.offer(candidate("c", 5 * MiB));
  EXPECT_EQ(paths(heap), std::vector<std::string>{"a"});
  heap.offer(candidate("z", 6 * MiB));
  EXPECT_EQ(paths(heap), std::vector<std::string>{"z"});
  EXPECT_EQ(heap.pathBytes(), 1);
}

TEST(BoundedFileCandidates, ASmallerCandidateLeavesAFullHeapUnchanged) {
  BoundedFileCandidates heap(3, 1000);
  for (const char* path : {"x", "y", "z"}) heap.offer(candidate(path, 10 * MiB));
  heap.offer(candidate("a", 5 * MiB));
  EXPECT_EQ(paths(heap), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_FALSE(heap.mayKeep(5 * MiB, "a"));
  EXPECT_TRUE(heap.mayKeep(10 * MiB, "w"));
  EXPECT_FALSE(heap.mayKeep(10 * MiB, "z"));  // equal to the root: left out
}

TEST(BoundedFileCandidates, PathBytesBoundTheHeap) {
  // A path longer than the whole budget is never held, even by an empty heap.
  BoundedFileCandidates tight(10, 4);
  tight.offer(candidate("abcde", 100 * MiB));
  EXPECT_EQ(tight.count(), 0);

  // Multi-byte characters count their UTF-8 bytes: "ééé" uses 6 of 6.
  BoundedFileCandidates exact(10, 6);
  exact.offer(candidate("\xC3\xA9\xC3\xA9\xC3\xA9", 1));
  EXPECT_EQ(exact.pathBytes(), 6);
  exact.offer(candidate("a", 1));  // no room left and not better than the root
  EXPECT_EQ(exact.count(), 1);

  // Room made for a long path: the better candidate evicts the root, the heap
  // is still over budget and the new root is better than the candidate, so the
  // candidate is left out and the eviction stays done.
  BoundedFileCandidates budget(10, 6);
  budget.offer(candidate("aaa", 10));
  budget.offer(candidate("bbb", 30));
  budget.offer(candidate("cccc", 20));
  EXPECT_EQ(budget.count(), 1);
  EXPECT_EQ(paths(budget), std::vector<std::string>{"bbb"});
  EXPECT_EQ(budget.pathBytes(), 3);
}

TEST(BoundedFileCandidates, DuplicatesAreHeldWhileThereIsRoom) {
  BoundedFileCandidates heap(2, 100);
  heap.offer(candidate("same", 7));
  heap.offer(candidate("same", 7));
  EXPECT_EQ(heap.count(), 2);
  heap.offer(candidate("same", 7));  // full: equal to the root, left out
  EXPECT_EQ(heap.count(), 2);
  EXPECT_EQ(heap.pathBytes(), 8);
}

TEST(BoundedFileCandidates, EqualSizesSortByComposedText) {
  // "e" + combining acute composes to U+00E9, which sorts after "f"; its
  // decomposed bytes alone would sort before it.
  BoundedFileCandidates heap(10, 100);
  heap.offer(candidate("e\xCC\x81", 9));
  heap.offer(candidate("f", 9));
  heap.offer(candidate("Z", 9));
  EXPECT_EQ(paths(heap), (std::vector<std::string>{"Z", "f", "e\xCC\x81"}));

  // With one place left, the composed order decides who is evicted.
  BoundedFileCandidates one(1, 100);
  one.offer(candidate("f", 9));
  one.offer(candidate("e\xCC\x81", 9));
  EXPECT_EQ(paths(one), std::vector<std::string>{"f"});

  // Two spellings of one composed text: the list is the same whichever came
  // first, however the heap is shaped around them.
  for (const bool composedFirst : {true, false}) {
    BoundedFileCandidates alike(10, 100);
    for (int i = 0; i < 7; ++i)
      alike.offer(candidate(std::string(1, 'x') + std::to_string(i), 9 + i));
    alike.offer(candidate(composedFirst ? "\xC3\xA9" : "e\xCC\x81", 9));
    alike.offer(candidate(composedFirst ? "e\xCC\x81" : "\xC3\xA9", 9));
    EXPECT_EQ(paths(alike), (std::vector<std::string>{"x6", "x5", "x4", "x3", "x2", "x1", "x0",
                                                      "e\xCC\x81", "\xC3\xA9"}));
  }
}

// The same rules over a plain list, with a linear search for the worst.
class ReferenceCandidates {
 public:
  ReferenceCandidates(std::int64_t capacity, std::int64_t budget)
      : capacity_(capacity), budget_(budget) {}

  void offer(const FileCandidate& c) {
    const auto n = static_cast<std::int64_t>(c.relativePath.size());
    if (capacity_ <= 0 || n > budget_) return;
    while (!(static_cast<std::int64_t>(held_.size()) < capacity_ && bytes_ + n <= budget_)) {
      if (held_.empty()) return;
      auto worst = std::ranges::min_element(held_, [](const auto& a, const auto& b) {
        return listOrderBefore(b.logicalBytes, composedKey(b.relativePath), a.logicalBytes,
                               composedKey(a.relativePath));
      });
      if (!listOrderBefore(c.logicalBytes, composedKey(c.relativePath), worst->logicalBytes,
                           composedKey(worst->relativePath))) {
        return;
      }
      bytes_ -= static_cast<std::int64_t>(worst->relativePath.size());
      held_.erase(worst);
    }
    held_.push_back(c);
    bytes_ += n;
  }

  std::vector<FileCandidate> sorted() const {
    auto result = held_;
    std::ranges::stable_sort(result, [](const auto& a, const auto& b) {
      return listOrderBefore(a.logicalBytes, composedKey(a.relativePath), b.logicalBytes,
                             composedKey(b.relativePath));
    });
    return result;
  }
  std::int64_t bytes() const { return bytes_; }

 private:
  std::int64_t capacity_, budget_, bytes_ = 0;
  std::vector<FileCandidate> held_;
};

TEST(BoundedFileCandidates, MatchesAPlainListOnRandomOffers) {
  const std::vector<std::string> pieces = {"a", "b", "Z", "\xC3\xA9", "e\xCC\x82", "/", "q"};
  std::mt19937_64 random(20240601);
  for (int round = 0; round < 200; ++round) {
    const std::int64_t capacity = std::uniform_int_distribution<std::int64_t>(0, 12)(random);
    const std::int64_t budget = std::uniform_int_distribution<std::int64_t>(1, 40)(random);
    BoundedFileCandidates heap(capacity, budget);
    ReferenceCandidates reference(capacity, budget);
    for (int i = 0; i < 120; ++i) {
      std::string path;
      const int length = std::uniform_int_distribution<int>(1, 6)(random);
      for (int k = 0; k < length; ++k) {
        path += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
      }
      // Few distinct sizes, so ties by path are common; the age and reasons
      // follow the path so that equal candidates are indistinguishable.
      const std::int64_t size = std::uniform_int_distribution<std::int64_t>(0, 5)(random);
      const bool large = path.size() % 3 != 0;
      const bool old = path.size() % 2 == 0 || !large;
      FileCandidate offered{path, size, static_cast<std::int64_t>(path.size()), {}};
      if (large) offered.reasons.emplace_back("large");
      if (old) offered.reasons.emplace_back("oldModification");
      const bool mayKeep = heap.mayKeep(size, path);
      const auto before = heap.sorted();
      // Both forms of offer, so that a candidate written over a replaced one
      // must leave none of that one's path or reasons behind.
      if (i % 2 == 0) {
        heap.offer(offered);
      } else {
        heap.offer(offered.logicalBytes, offered.relativePath, offered.ageDays, large, old);
      }
      reference.offer(offered);
      if (!mayKeep) {
        ASSERT_EQ(heap.sorted(), before) << "round " << round << " offer " << i;
      }
      ASSERT_EQ(heap.sorted(), reference.sorted()) << "round " << round << " offer " << i;
      ASSERT_EQ(heap.pathBytes(), reference.bytes());
      ASSERT_LE(heap.count(), std::max<std::int64_t>(capacity, 0));
      ASSERT_LE(heap.pathBytes(), budget);
    }
    // Taking the list hands out the same order and leaves the heap empty.
    ASSERT_EQ(heap.takeSorted(), reference.sorted()) << "round " << round;
    ASSERT_EQ(heap.count(), 0);
    ASSERT_EQ(heap.pathBytes(), 0);
    ASSERT_TRUE(heap.sorted().empty());
  }
}

// Long paths of many lengths kept and replaced many times over: a slot written
// over again and again keeps nothing of an earlier path, composed keys included.
TEST(BoundedFileCandidates, ManyReplacementsKeepEveryPathWhole) {
  std::mt19937_64 random(20261217);
  BoundedFileCandidates heap(40, 1 << 20);
  ReferenceCandidates reference(40, 1 << 20);
  for (int i = 0; i < 6000; ++i) {
    std::string path(std::uniform_int_distribution<std::size_t>(20, 300)(random), 'a');
    for (char& c : path) c = static_cast<char>('a' + random() % 26);
    if (i % 7 == 0) path += "e\xCC\x81";  // a composed key stored beside its path
    const std::int64_t size = std::uniform_int_distribution<std::int64_t>(0, 100000)(random) +
                              i * 20;  // later ones tend to win: many replacements
    FileCandidate offered{path, size, i, {"oldModification"}};
    heap.offer(offered.logicalBytes, offered.relativePath, offered.ageDays, false, true);
    reference.offer(offered);
    if (i % 500 == 0) {
      ASSERT_EQ(heap.sorted(), reference.sorted()) << "offer " << i;
    }
  }
  EXPECT_EQ(heap.pathBytes(), reference.bytes());
  EXPECT_EQ(heap.takeSorted(), reference.sorted());
}

}  // namespace
}  // namespace quarvel
