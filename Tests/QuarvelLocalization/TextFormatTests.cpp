#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuarvelLocalization/TextFormat.h"

namespace quarvel {
namespace {

TEST(FillPlaceholders, FillsInOrderInOnePass) {
  struct Case {
    const char* format;
    std::vector<std::string> arguments;
    const char* expected;
  };
  const Case cases[] = {
      {"%@ %%", {"42"}, "42 %"},
      {"%@ · %@", {"a", "b"}, "a · b"},
      // An argument is inserted as written, never read as a format.
      {"Carpeta: %@", {"%@%n%%"}, "Carpeta: %@%n%%"},
      {"%@ y %@", {"%@", "x"}, "%@ y x"},
      // Percent signs that are not placeholders stay as they are.
      {"15 % libre, %@", {"sí"}, "15 % libre, sí"},
      {"100 %", {"x"}, "100 %"},
      {"%d %s %", {"x"}, "%d %s %"},
      // A missing argument leaves its placeholder; extra arguments are ignored.
      {"%@ de %@", {"1"}, "1 de %@"},
      {"%@", {"a", "b"}, "a"},
      {"%%%@%%", {"5"}, "%5%"},
      {"", {"a"}, ""},
  };
  for (const Case& entry : cases) {
    EXPECT_EQ(fillPlaceholders(entry.format, entry.arguments), entry.expected) << entry.format;
  }
}

}  // namespace
}  // namespace quarvel
