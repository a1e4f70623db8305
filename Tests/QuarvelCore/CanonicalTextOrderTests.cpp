#include <gtest/gtest.h>

#include "QuarvelCore/CanonicalTextOrder.h"

namespace quarvel {
namespace {

TEST(CanonicalTextOrder, OrdersByScalarsOfTheComposedForm) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case cases[] = {
      {"Z", "a", true},  // byte order, not case-insensitive
      {"a", "Z", false},
      {"a", "a/b", true},
      {"a/b", "a-b", false},   // '-' (0x2D) before '/' (0x2F)
      {"f", "e\u0301", true},  // decomposed "é" compares as U+00E9
      {"e\u0301", "f", false},
      {"e\u0301", "\u00e9", false},  // canonically equal: neither is less
      {"\u00e9", "e\u0301", false},
      // Scalar order, not UTF-16 order: U+FF5E before U+1F600 (a surrogate pair).
      {"\uff5e", "\U0001F600", true},
      {"\U0001F600", "\uff5e", false},
      {"a\xff", "a\xef\xbf\xbe", true},  // malformed byte compares as U+FFFD, below U+FFFE
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CanonicalTextOrder::less(c.a, c.b), c.less) << c.a << " < " << c.b;
  }
  EXPECT_EQ(CanonicalTextOrder::key("e\u0301"), "\u00e9");
  EXPECT_EQ(CanonicalTextOrder::key("plain/ascii"), "plain/ascii");
}

}  // namespace
}  // namespace quarvel
