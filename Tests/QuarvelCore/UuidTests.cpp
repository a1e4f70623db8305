#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "QuarvelCore/Uuid.h"

namespace quarvel {
namespace {

TEST(Uuid, RandomIdentifiersAreUpperCaseVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto random = Uuid::random();
    ASSERT_TRUE(random.has_value());
    for (const Uuid& uuid : {*random, Uuid::unique()}) {
      const std::string text = uuid.toString();
      ASSERT_EQ(text.size(), 36u);
      EXPECT_EQ(text[14], '4') << text;
      EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
      EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << text;
      EXPECT_EQ(Uuid::fromString(text), uuid);
      seen.insert(text);
    }
  }
  EXPECT_EQ(seen.size(), 128u);
}

TEST(Uuid, ParsesEitherCaseAndRefusesOtherShapes) {
  const auto upper = Uuid::fromString("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
  ASSERT_TRUE(upper.has_value());
  EXPECT_EQ(Uuid::fromString("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"), upper);
  EXPECT_EQ(upper->toString(), "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
  for (const char* text :
       {"", "0F1E2D3C4B5A49788695A4B3C2D1E0F9", "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F",
        "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F90", "0F1E2D3C_4B5A-4978-8695-A4B3C2D1E0F9",
        "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0FG", "{F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"}) {
    EXPECT_EQ(Uuid::fromString(text), std::nullopt) << text;
  }
}

// A thread that nothing joins (a reading that was let go, say) may still draw
// random bytes while the program exits, after every exit handler registered
// before the draw has run: the crypto library must still work then.
TEST(Uuid, RandomBytesCanStillBeDrawnWhileTheProgramExits) {
  // A fresh child, whose first use of the library comes after its exit
  // handler: a child forked from this process would inherit a library set up
  // by an earlier test, whose own handler would then run last.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit([] {
          if (!Uuid::random()) std::_Exit(3);
        });
        ASSERT_TRUE(Uuid::random().has_value());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quarvel
