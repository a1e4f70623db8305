/*
 * Holds the display version and build as compile-time text.
 */
#pragma once

#include <string_view>

namespace quarvel {

struct QuarvelVersion {
  static constexpr std::string_view display = "0.1.0-beta.5";
  static constexpr std::string_view build = "7";
};

}  // namespace quarvel
