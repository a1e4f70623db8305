#include "QuarvelSystem/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

#include "QuarvelSystem/FileDescriptor.h"

namespace quarvel {
namespace {

using Clock = std::chrono::steady_clock;

// Longer budgets are cut to this, which keeps the deadline's arithmetic in
// range.
constexpr std::chrono::hours longestTimeout{24};

// Without a process descriptor to wait on, the child's end is looked for this
// often.
constexpr std::chrono::milliseconds exitPollInterval{30};

bool hasNul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

bool validVariable(const std::string& name, const std::string& value) {
  return !name.empty() && name.find('=') == std::string::npos && !hasNul(name) && !hasNul(value);
}

// Descriptors handed to the child are moved above 2 first, so that placing
// them on 0, 1 and 2 never overwrites one still to be placed.
SystemResult<FileDescriptor> aboveStandard(int descriptor) {
  const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return std::unexpected(errno);
  return FileDescriptor(moved);
}

SystemResult<FileDescriptor> openNull() {
  const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  FileDescriptor opened(fd);
  return aboveStandard(opened.get());
}

struct Pipe {
  FileDescriptor read;
  FileDescriptor write;
};

SystemResult<Pipe> openPipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(errno);
  FileDescriptor read(ends[0]), write(ends[1]);
  auto highRead = aboveStandard(read.get());
  if (!highRead) return std::unexpected(highRead.error());
  auto highWrite = aboveStandard(write.get());
  if (!highWrite) return std::unexpected(highWrite.error());
  ::fcntl(highRead->get(), F_SETFL, ::fcntl(highRead->get(), F_GETFL) | O_NONBLOCK);
  return Pipe{std::move(*highRead), std::move(*highWrite)};
}

// One kept stream as the parent reads it.
struct Reader {
  FileDescriptor pipe;
  std::size_t cap = 0;
  std::string* bytes = nullptr;
  bool overflow = false;

  bool open() const { return pipe.valid(); }

  // Reads what is there now. Stops reading past cap + 1 bytes: one byte over
  // is all it takes to know the cap was passed.
  void drain() {
    char buffer[65536];
    while (pipe.valid()) {
      const ssize_t count = ::read(pipe.get(), buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (count <= 0) {
        pipe.reset();
        return;
      }
      const std::size_t room = cap + 1 - bytes->size();
      bytes->append(buffer, std::min(room, static_cast<std::size_t>(count)));
      if (bytes->size() > cap) {
        overflow = true;
        pipe.reset();
        return;
      }
    }
  }
};

SystemResult<FileDescriptor> openProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) return FileDescriptor(static_cast<int>(fd));
  return std::unexpected(errno);
#else
  (void)pid;
  return std::unexpected(ENOSYS);
#endif
}

// Whether the child has ended, without reaping it: while it is a zombie its
// process id, and so its group id, cannot be taken by another process, which
// keeps signals to the group safe.
bool hasEnded(pid_t pid) {
  siginfo_t info{};
  int result;
  do {
    result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (result != 0 && errno == EINTR);
  return result == 0 && info.si_pid == pid;
}

int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

void stopGroup(pid_t pid, std::chrono::nanoseconds grace) {
  ::kill(-pid, SIGTERM);
  if (grace > std::chrono::nanoseconds::zero()) std::this_thread::sleep_for(grace);
  ::kill(-pid, SIGKILL);
}

int pollMilliseconds(Clock::duration remaining, bool canWaitForExit) {
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(remaining);
  if (!canWaitForExit) wait = std::min<std::chrono::milliseconds>(wait, exitPollInterval);
  wait = std::clamp<std::chrono::milliseconds>(wait, std::chrono::milliseconds(1),
                                               std::chrono::milliseconds(60'000));
  return static_cast<int>(wait.count());
}

// The child-side descriptor of one output stream, and its reader when kept.
SystemResult<FileDescriptor> prepareStream(const ChildStream& stream, const FileDescriptor& null,
                                           std::string& bytes, Reader& reader) {
  switch (stream.kind) {
    case ChildStream::Kind::discard: return aboveStandard(null.get());
    case ChildStream::Kind::descriptor: return aboveStandard(stream.descriptor);
    case ChildStream::Kind::keep: {
      auto pipe = openPipe();
      if (!pipe) return std::unexpected(pipe.error());
      reader.pipe = std::move(pipe->read);
      reader.cap = std::min(stream.cap, std::numeric_limits<std::size_t>::max() - 1);
      reader.bytes = &bytes;
      return std::move(pipe->write);
    }
  }
  return std::unexpected(EINVAL);
}

class SpawnSettings {
 public:
  SpawnSettings() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSettings() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  int prepare(int input, int output, int error, const std::optional<std::string>& folder) {
    int result = ::posix_spawn_file_actions_adddup2(&actions_, input, 0);
    if (result == 0) result = ::posix_spawn_file_actions_adddup2(&actions_, output, 1);
    if (result == 0) result = ::posix_spawn_file_actions_adddup2(&actions_, error, 2);
    // Nothing of the parent but the three standard streams reaches the tool.
    if (result == 0) result = ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    if (result == 0 && folder) {
      result = ::posix_spawn_file_actions_addchdir_np(&actions_, folder->c_str());
    }
    sigset_t empty, defaults;
    ::sigemptyset(&empty);
    ::sigfillset(&defaults);
    ::sigdelset(&defaults, SIGKILL);
    ::sigdelset(&defaults, SIGSTOP);
    // A group of its own, so that stopping it reaches its children too; and
    // the signals the app blocks or ignores back at their defaults.
    if (result == 0) result = ::posix_spawnattr_setpgroup(&attributes_, 0);
    if (result == 0) result = ::posix_spawnattr_setsigmask(&attributes_, &empty);
    if (result == 0) result = ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
    if (result == 0) {
      result = ::posix_spawnattr_setflags(
          &attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    return result;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

bool ChildOutcome::exitedWithZero() const {
  return end == End::exited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

SystemResult<ChildOutcome> ChildProcess::run(const ChildRequest& request) {
  if (!request.executable.starts_with('/') || hasNul(request.executable)) {
    return std::unexpected(EINVAL);
  }
  for (const auto& argument : request.arguments) {
    if (hasNul(argument)) return std::unexpected(EINVAL);
  }
  if (request.workingFolder &&
      (!request.workingFolder->starts_with('/') || hasNul(*request.workingFolder))) {
    return std::unexpected(EINVAL);
  }
  Environment environment = request.environment;

  // Declared first, so that it is removed last: after the child is reaped.
  std::optional<PrivateFolder> folder;
  if (request.privateFolder) {
    auto made = PrivateFolder::create(request.privateFolder->prefix, request.privateFolder->places);
    if (!made) return std::unexpected(made.error());
    folder = std::move(*made);
    for (const auto& name : request.privateFolder->variables) environment[name] = folder->path();
  }
  std::vector<std::string> variables;
  for (const auto& [name, value] : environment) {
    if (!validVariable(name, value)) return std::unexpected(EINVAL);
    variables.push_back(name + "=" + value);
  }

  auto null = openNull();
  if (!null) return std::unexpected(null.error());
  auto input = request.input ? aboveStandard(*request.input) : aboveStandard(null->get());
  if (!input) return std::unexpected(input.error());
  ChildOutcome outcome;
  std::array<Reader, 2> readers;
  auto output = prepareStream(request.output, *null, outcome.output, readers[0]);
  if (!output) return std::unexpected(output.error());
  auto error = prepareStream(request.error, *null, outcome.error, readers[1]);
  if (!error) return std::unexpected(error.error());

  SpawnSettings settings;
  if (int result =
          settings.prepare(input->get(), output->get(), error->get(), request.workingFolder);
      result != 0) {
    return std::unexpected(result);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.executable.c_str()));
  for (const auto& argument : request.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, request.executable.c_str(), settings.actions(),
                                    settings.attributes(), argv.data(), envp.data());
  if (spawned != 0) return std::unexpected(spawned);
  const auto deadline =
      Clock::now() + std::clamp<std::chrono::nanoseconds>(
                         request.timeout, std::chrono::nanoseconds::zero(), longestTimeout);
  // The child holds its own copies now; the write ends must close here for
  // the pipes to reach their end.
  input->reset();
  output->reset();
  error->reset();

  auto processDescriptor = openProcessDescriptor(pid);
  bool ended = false;
  std::optional<ChildOutcome::End> stopped;
  while (true) {
    if (!ended) ended = hasEnded(pid);
    const bool reading = readers[0].open() || readers[1].open();
    if (ended && !reading) break;
    const auto now = Clock::now();
    if (now >= deadline) {
      stopped = ChildOutcome::End::timedOut;
      break;
    }
    std::vector<pollfd> watched;
    for (const Reader& reader : readers) {
      if (reader.open()) watched.push_back({reader.pipe.get(), POLLIN, 0});
    }
    const bool waitOnProcess = !ended && processDescriptor.has_value();
    if (waitOnProcess) watched.push_back({processDescriptor->get(), POLLIN, 0});
    const int timeout = pollMilliseconds(deadline - now, waitOnProcess || ended);
    if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) {
      // The child can no longer be watched: stop it rather than wait blind.
      stopped = ChildOutcome::End::timedOut;
      break;
    }
    for (Reader& reader : readers) reader.drain();
    if ((readers[0].overflow || readers[1].overflow) && !ended && !hasEnded(pid)) {
      stopped = ChildOutcome::End::overflowed;
      break;
    }
  }

  if (stopped) {
    stopGroup(pid, request.grace);
    outcome.end = *stopped;
  } else {
    // Whatever the child left running in its group goes with it.
    ::kill(-pid, SIGKILL);
  }
  outcome.status = reap(pid);
  outcome.outputOverflow = readers[0].overflow;
  outcome.errorOverflow = readers[1].overflow;
  if (stopped) {
    outcome.output.clear();
    outcome.error.clear();
  }
  return outcome;
}

}  // namespace quarvel
