/*
 * Walks a process table and hands the file references of each matching process to a visitor.
 * OpenFileReader::read first collects and sorts the ids, then opens one folder per process and
 * looks up everything else through that descriptor, so the lookups cannot drift to a new process
 * that reuses the number. The status text settles ownership before a link is read. The errno rule
 * in classify then decides whether a failed lookup skips the process, marks it hidden or ends the
 * read, and one summary gathers the counts and the reason for stopping.
 */
#include "QuarvelSystem/OpenFileReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <set>

#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileDescriptor.h"

namespace quarvel {
namespace {

constexpr std::string_view deletedSuffix = " (deleted)";

// What an errno says about a process being read.
enum class Failure { vanished, hidden, error };

// Under /proc an ended process shows up in two ways: opening its folder gives ENOENT, while
// reading through a descriptor already held can give ESRCH.
Failure classify(int error) {
  if (error == ENOENT || error == ESRCH) return Failure::vanished;
  if (error == EACCES || error == EPERM) return Failure::hidden;
  return Failure::error;
}

// Only plain decimal names pass. "self" fails at its first character, "12a" at the end check, and
// a leading zero is refused before parsing.
std::optional<pid_t> processID(std::string_view name) {
  if (name.empty() || name.front() == '0') return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

SystemResult<std::string> readLink(int directory, const char* name) {
  std::array<char, PATH_MAX> target;
  const ssize_t length = ::readlinkat(directory, name, target.data(), target.size());
  if (length < 0) return std::unexpected(errno);
  // A target that fills the buffer may have been cut short.
  if (static_cast<std::size_t>(length) >= target.size()) return std::unexpected(ENAMETOOLONG);
  // readlinkat writes no terminating NUL, so the length it returned sets the end of the string.
  return std::string(target.data(), static_cast<std::size_t>(length));
}

// Files under /proc report a size of zero, so the text is gathered until a read returns nothing
// instead of being sized in advance.
SystemResult<std::string> readText(int directory, const char* name) {
  FileDescriptor file(::openat(directory, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (file.get() < 0) return std::unexpected(errno);
  std::string text;
  std::array<char, 16384> buffer;
  while (true) {
    const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (count == 0) return text;
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
}

// A link target that names a file: sockets, pipes and anonymous inodes do not.
std::optional<std::string> filePath(std::string_view target) {
  if (!target.starts_with('/')) return std::nullopt;
  if (target.ends_with(deletedSuffix)) target.remove_suffix(deletedSuffix.size());
  return std::string(target);
}

// The key is matched only at the start of a line and should include its colon, or a longer key
// with the same beginning could match. A missing key and an empty value both give an empty view.
std::string_view field(std::string_view status, std::string_view key) {
  std::size_t start = 0;
  while (start < status.size()) {
    std::size_t end = status.find('\n', start);
    if (end == std::string_view::npos) end = status.size();
    const auto line = status.substr(start, end - start);
    if (line.starts_with(key)) {
      auto value = line.substr(key.size());
      while (!value.empty() && (value.front() == '\t' || value.front() == ' ')) {
        value.remove_prefix(1);
      }
      return value;
    }
    start = end + 1;
  }
  return {};
}

// The effective user of "Uid:\treal\teffective\tsaved\tfs".
std::optional<uid_t> effectiveUser(std::string_view status) {
  auto value = field(status, "Uid:");
  int index = 0;
  while (!value.empty()) {
    while (!value.empty() && (value.front() == '\t' || value.front() == ' '))
      value.remove_prefix(1);
    std::size_t end = value.find_first_of("\t ");
    if (end == std::string_view::npos) end = value.size();
    // Index 1 is the second column: "1000\t1001\t1000\t1000" gives 1001. The number must fill its
    // column, or there is no value.
    if (index == 1) {
      uid_t user = 0;
      const auto [last, error] = std::from_chars(value.data(), value.data() + end, user);
      if (error != std::errc() || last != value.data() + end) return std::nullopt;
      return user;
    }
    value.remove_prefix(end);
    ++index;
  }
  return std::nullopt;
}

// The file paths of a maps listing: the sixth field, where it is a path.
std::set<std::string> mappedFiles(std::string_view maps) {
  // A library is usually mapped in several segments, one line each; the set makes it count once
  // per process.
  std::set<std::string> files;
  std::size_t start = 0;
  while (start < maps.size()) {
    std::size_t end = maps.find('\n', start);
    if (end == std::string_view::npos) end = maps.size();
    auto line = maps.substr(start, end - start);
    start = end + 1;
    // Five fields are dropped one space at a time, then the padding, and the rest of the line is
    // taken whole. A path with spaces such as "/opt/a b.so" thus stays in one piece, and an
    // anonymous mapping leaves nothing for filePath to accept.
    for (int skipped = 0; skipped < 5 && !line.empty(); ++skipped) {
      const auto space = line.find(' ');
      line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    }
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (auto path = filePath(std::string(line))) files.insert(std::move(*path));
  }
  return files;
}

}  // namespace

std::string_view toString(FileReferenceKind kind) {
  switch (kind) {
    case FileReferenceKind::fd: return "fd";
    case FileReferenceKind::cwd: return "cwd";
    case FileReferenceKind::root: return "root";
    case FileReferenceKind::exe: return "exe";
    case FileReferenceKind::map: return "map";
  }
  // Reached only by a value outside the enumerators.
  return "fd";
}

std::string_view toString(OpenFileReadStop stop) {
  switch (stop) {
    case OpenFileReadStop::deadline: return "deadline";
    case OpenFileReadStop::processLimit: return "processLimit";
    case OpenFileReadStop::referenceLimit: return "referenceLimit";
    case OpenFileReadStop::readError: return "readError";
  }
  return "readError";
}

OpenFileReader::OpenFileReader() : OpenFileReader(Setup{}) {}

// user_ and self_ must read setup_, not the parameter, which has been moved from by then. This
// relies on setup_ being declared first in the class, since members are initialized in declaration
// order.
OpenFileReader::OpenFileReader(Setup setup)
    : setup_(std::move(setup)),
      user_(setup_.user.value_or(::geteuid())),
      self_(setup_.self.value_or(::getpid())) {}

OpenFileReadSummary OpenFileReader::read(const Visitor& visitor) const {
  OpenFileReadSummary summary;
  const auto deadline = setup_.clock() + setup_.limits.time;
  const auto late = [&] { return setup_.clock() >= deadline; };
  const auto stop = [&](OpenFileReadStop why) {
    summary.stop = why;
    return summary;
  };

  FileDescriptor table(::open(setup_.procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (table.get() < 0) return stop(OpenFileReadStop::readError);
  std::vector<pid_t> pids;
  {
    // The listing is moved into the stream, so a duplicate is handed over and table stays usable
    // for the openat calls below.
    FileDescriptor listing(::dup(table.get()));
    if (listing.get() < 0) return stop(OpenFileReadStop::readError);
    auto stream = DirectoryStream::open(std::move(listing));
    if (!stream) return stop(OpenFileReadStop::readError);
    while (true) {
      auto entry = stream->next();
      // Two levels of result: a failed outer one is a read error, an empty inner one is the end of
      // the listing.
      if (!entry) return stop(OpenFileReadStop::readError);
      if (!*entry) break;
      if (auto pid = processID((*entry)->name)) pids.push_back(*pid);
    }
  }
  std::ranges::sort(pids);

  // Runs across all processes of this call, unlike found.references, which starts empty for each
  // one.
  int references = 0;
  for (const pid_t pid : pids) {
    if (pid == self_) continue;
    if (late()) return stop(OpenFileReadStop::deadline);
    const std::string name = std::to_string(pid);
    FileDescriptor process(::openat(table.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (process.get() < 0) {
      // The ids are a snapshot, so a process may have ended before its turn.
      if (classify(errno) == Failure::vanished) continue;
      return stop(OpenFileReadStop::readError);
    }
    const auto status = readText(process.get(), "status");
    if (!status) {
      if (classify(status.error()) == Failure::vanished) continue;
      return stop(OpenFileReadStop::readError);
    }
    const auto owner = effectiveUser(*status);
    // Without a readable owner the process cannot be ruled out as one of the user's, so it is not
    // silently skipped.
    if (!owner) return stop(OpenFileReadStop::readError);
    if (*owner != user_) continue;
    // Counted before the comparison: with a limit of 4095, the 4096th process of the user stops
    // the read, and the summary then says 4096.
    if (++summary.processes > setup_.limits.processes) return stop(OpenFileReadStop::processLimit);

    ProcessFileReferences found;
    found.pid = pid;
    found.name = std::string(field(*status, "Name:"));
    bool vanished = false;
    bool failed = false;
    // Applies the errno rule to one failed read; true when the read goes on.
    const auto refused = [&](int error, bool wholeProcess) {
      // wholeProcess tells what a vanished entry means. For a single link it is just a descriptor
      // closed in the meantime, so reading goes on; for the process itself it sets vanished and
      // the caller must skip it. After a false result, callers test vanished first and otherwise
      // stop.
      switch (classify(error)) {
        case Failure::vanished:
          if (wholeProcess) vanished = true;
          return !wholeProcess;
        case Failure::hidden: found.hidden = true; return true;
        case Failure::error: failed = true; return false;
      }
      return false;
    };
    const auto add = [&](FileReferenceKind via, std::string_view target) {
      if (auto path = filePath(target)) {
        found.references.push_back({via, std::move(*path)});
        ++references;
      }
    };

    // A kernel thread has no executable: ENOENT there is not a vanished process.
    if (auto exe = readLink(process.get(), "exe")) {
      // The executable is kept twice, as a field of its own and as a reference, so a search
      // through the references alone finds it too.
      if (auto path = filePath(*exe)) found.executable = *path;
      add(FileReferenceKind::exe, *exe);
    } else if (exe.error() != ENOENT && !refused(exe.error(), true)) {
      // ENOENT was let through above, so vanished here comes from ESRCH.
      if (vanished) continue;
      return stop(OpenFileReadStop::readError);
    }
    for (const auto& [via, link] :
         {std::pair{FileReferenceKind::cwd, "cwd"}, std::pair{FileReferenceKind::root, "root"}}) {
      // A missing cwd or root link does not discard the process, and a refused one only marks it
      // hidden.
      if (auto target = readLink(process.get(), link)) {
        add(via, *target);
      } else if (!refused(target.error(), false)) {
        return stop(OpenFileReadStop::readError);
      }
    }

    FileDescriptor descriptors(
        ::openat(process.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (descriptors.get() < 0) {
      if (!refused(errno, true)) {
        if (vanished) continue;
        return stop(OpenFileReadStop::readError);
      }
    } else {
      auto stream = DirectoryStream::open(std::move(descriptors));
      if (!stream) return stop(OpenFileReadStop::readError);
      while (true) {
        auto entry = stream->next();
        if (!entry) {
          if (classify(entry.error()) == Failure::vanished) {
            vanished = true;
            break;
          }
          return stop(OpenFileReadStop::readError);
        }
        if (!*entry) break;
        const std::string descriptor((*entry)->name);
        // The link is read relative to the stream's descriptor, because descriptors was moved into
        // the stream.
        if (auto target = readLink(stream->descriptor(), descriptor.c_str())) {
          add(FileReferenceKind::fd, *target);
        } else if (!refused(target.error(), false)) {
          return stop(OpenFileReadStop::readError);
        }
        // Both limits are tested after each descriptor, so a process holding very many of them
        // cannot delay the stop until its end. With the default limit, the 30001st reference trips
        // it.
        if (references > setup_.limits.references) return stop(OpenFileReadStop::referenceLimit);
        if (late()) return stop(OpenFileReadStop::deadline);
      }
      // The break above only left the inner loop; the half-filled record is dropped here and never
      // reaches the visitor.
      if (vanished) continue;
    }

    if (auto maps = readText(process.get(), "maps")) {
      // mappedFiles has already applied filePath, so the paths go in directly instead of through
      // add.
      for (auto& path : mappedFiles(*maps)) {
        found.references.push_back({FileReferenceKind::map, std::move(path)});
        ++references;
      }
    } else if (!refused(maps.error(), true)) {
      if (vanished) continue;
      return stop(OpenFileReadStop::readError);
    }
    if (failed) return stop(OpenFileReadStop::readError);
    if (references > setup_.limits.references) return stop(OpenFileReadStop::referenceLimit);
    // Counted once per process, however many of its links were refused.
    if (found.hidden) ++summary.hidden;
    // A process without references is visited too, which lets the visitor learn of hidden ones.
    if (!visitor(found)) {
      // stop stays empty here, so callers can tell a visitor's own halt from a read that was cut
      // short.
      summary.stoppedByVisitor = true;
      return summary;
    }
  }
  return summary;
}

}  // namespace quarvel
