/*
 * Checks which process names are accepted for display, how unusual characters are rewritten, and
 * that an observation applies the same rules when it is built.
 */
#include <gtest/gtest.h>

#include "QuarvelCore/ProcessDisplayName.h"
#include "QuarvelCore/ReaderRecords.h"

namespace quarvel {
namespace {

struct SanitizeCase {
  std::optional<std::string> input;
  std::optional<std::string> expected;
};

TEST(ProcessDisplayName, Sanitizes) {
  // A refused name becomes absent; it is never shortened or repaired. Inner control and invisible
  // characters turn into escapes with upper-case hex digits. Because a backslash in the input is
  // refused, one in a result can only come from such an escape.
  const SanitizeCase cases[] = {
      {std::nullopt, std::nullopt},
      {"   \n\t ", std::nullopt},
      {"  Safari  ", "Safari"},
      {"a\tb", "a\\u{9}b"},
      {"bin/zsh", std::nullopt},
      {"a\\b", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {" .. ", std::nullopt},
      {std::string(32, 'x'), std::string(32, 'x')},
      {std::string(33, 'x'), std::nullopt},
      // 31 letters and two blanks: 33 bytes as received, refused before trimming.
      {" " + std::string(31, 'x') + " ", std::nullopt},
      // An accented letter is two bytes: 16 of them fit, 17 do not.
      {[] { std::string s; for (int i = 0; i < 16; ++i) s += "é"; return s; }(),
       [] { std::string s; for (int i = 0; i < 16; ++i) s += "é"; return s; }()},
      {[] { std::string s; for (int i = 0; i < 17; ++i) s += "é"; return s; }(), std::nullopt},
      {"zero\u200Bwidth", "zero\\u{200B}width"},
      {"line\u2028sep", "line\\u{2028}sep"},
      {"del\x7f", "del\\u{7F}"},
      {"Google Chrome (Helper)", "Google Chrome (Helper)"},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(ProcessDisplayName::sanitized(testCase.input), testCase.expected)
        << (testCase.input ? *testCase.input : "<absent>");
  }
}

TEST(ProcessDisplayName, ObservationStoresOnlyTheSanitizedName) {
  ProcessObservation observation(42, "1:2", 1.0, 10, 0.5, std::string("  evil/name "));
  // The slash rejects the whole name, so not even the part after it is kept.
  EXPECT_FALSE(observation.shortName.has_value());
  ProcessObservation named(42, "1:2", 1.0, 10, 0.5, std::string(" top\t"));
  // A tab at the end is trimmed as a blank, whereas one between letters is escaped.
  EXPECT_EQ(named.shortName, "top");
}

}  // namespace
}  // namespace quarvel
