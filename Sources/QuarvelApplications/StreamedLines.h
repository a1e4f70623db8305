#pragma once

#include <functional>
#include <string_view>

namespace quarvel {

enum class StreamEnd { finished, stopped, failed };

// Reads an open file to its end in 8192-byte pieces and hands each line
// (without its "\n") to `line`, which returns false to stop. `stop` is asked
// before every piece, so a deadline holds however large the file. A line
// longer than `longestLine` is skipped whole, so memory stays bounded.
StreamEnd forEachLine(int file, std::size_t longestLine,
                      const std::function<bool(std::string_view)>& line,
                      const std::function<bool()>& stop);

}  // namespace quarvel
