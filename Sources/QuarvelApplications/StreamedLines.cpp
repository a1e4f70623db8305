/*
 * Splits a descriptor's bytes into lines through one reused buffer, carrying an unfinished line
 * from one read to the next and flagging an overlong one so that its remaining bytes are dropped
 * up to its newline.
 */
#include "QuarvelApplications/StreamedLines.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace quarvel {

StreamEnd forEachLine(int file, std::size_t longestLine,
                      const std::function<bool(std::string_view)>& line,
                      const std::function<bool()>& stop) {
  std::string pending;
  bool skipping = false;
  char piece[8192];
  while (true) {
    if (stop()) return StreamEnd::stopped;
    const ssize_t count = ::read(file, piece, sizeof piece);
    if (count < 0) {
      if (errno == EINTR) continue;
      return StreamEnd::failed;
    }
    if (count == 0) break;
    std::string_view rest(piece, static_cast<std::size_t>(count));
    while (!rest.empty()) {
      const auto newline = rest.find('\n');
      const std::string_view part = rest.substr(0, newline);
      if (!skipping) pending.append(part);
      // Tested before the newline check so that a line ending in this piece is caught too: with
      // longestLine 10, 10 bytes pass and 11 are dropped.
      if (pending.size() > longestLine) {
        pending.clear();
        skipping = true;
      }
      if (newline == std::string_view::npos) break;
      rest.remove_prefix(newline + 1);
      if (!skipping && !line(pending)) return StreamEnd::stopped;
      pending.clear();
      skipping = false;
    }
  }
  // A last line without a newline is still handed over.
  if (!skipping && !pending.empty() && !line(pending)) return StreamEnd::stopped;
  return StreamEnd::finished;
}

}  // namespace quarvel
