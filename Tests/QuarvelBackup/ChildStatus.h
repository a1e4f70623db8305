#pragma once

namespace quarvel::testing {

// testing::runInChild's answer for a child ended by a signal.
inline constexpr int killedChild = 252;

}  // namespace quarvel::testing
