// The guard's decisions: which thread is watched, what a call's path is,
// whether that path is in scope, who made the call and whether that maker is
// allowed. Everything here runs inside an interposed call, so it keeps
// errno, and the calls it makes itself pass through unwatched.

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Support/WindowThreadGuard.h"
#include "Support/WindowThreadGuard/GuardChecks.h"

namespace quarvel::testing {
namespace {

std::atomic<bool> armed{false};
std::atomic<pid_t> watchedThread{0};
std::atomic<GuardReport> reporter{nullptr};
// Trivially initialised, so reading them needs no set-up inside any call.
thread_local pid_t ownThread = 0;
thread_local bool insideGuard = false;

// Keeps errno and marks the thread as inside the guard for its life.
class Inside {
 public:
  Inside() : saved_(errno) { insideGuard = true; }
  ~Inside() {
    insideGuard = false;
    errno = saved_;
  }

 private:
  int saved_;
};

std::string linkOf(const std::string& link) {
  char target[4096];
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  if (length <= 0) return {};
  return std::string(target, static_cast<std::size_t>(length));
}

std::string descriptorPath(int fd) {
  return linkOf("/proc/self/fd/" + std::to_string(fd));
}

std::string workingFolder() {
  char folder[4096];
  return ::getcwd(folder, sizeof folder) != nullptr ? std::string(folder) : std::string();
}

// Lexically: no "." or ".." pieces, no doubled slashes.
std::string normalized(const std::string& path) {
  std::vector<std::string_view> pieces;
  std::string_view rest(path);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!pieces.empty()) pieces.pop_back();
      continue;
    }
    pieces.push_back(piece);
  }
  std::string joined;
  for (const auto piece : pieces) joined.append("/").append(piece);
  return joined.empty() ? std::string("/") : joined;
}

// /proc/self/fd/N, /dev/fd/N and /proc/<this pid>/fd/N stand for what N
// holds; other names of this process's own /proc entry become /proc/self.
std::string throughOwnDescriptors(const std::string& path) {
  const std::string own = "/proc/" + std::to_string(::getpid());
  std::string name = path;
  if (name == own || name.starts_with(own + "/")) name = "/proc/self" + name.substr(own.size());
  for (const std::string_view prefix : {"/proc/self/fd/", "/proc/thread-self/fd/", "/dev/fd/"}) {
    if (!name.starts_with(prefix)) continue;
    const std::string tail = name.substr(prefix.size());
    const auto slash = tail.find('/');
    const std::string number = tail.substr(0, slash);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) break;
    const std::string target = descriptorPath(std::atoi(number.c_str()));
    if (target.empty()) break;
    return slash == std::string::npos ? target : target + tail.substr(slash);
  }
  return name;
}

std::string resolved(int folder, const char* path) {
  const std::string name = path != nullptr ? path : "";
  std::string full;
  if (name.starts_with('/')) {
    full = name;
  } else {
    const std::string base = folder == AT_FDCWD ? workingFolder() : descriptorPath(folder);
    // A descriptor that holds no path (a pipe, a socket) is named as it is.
    if (!base.starts_with('/')) return base;
    full = name.empty() ? base : base + "/" + name;
  }
  return throughOwnDescriptors(normalized(full));
}

std::string demangled(const char* symbol) {
  if (symbol == nullptr) return "?";
  int status = 0;
  char* readable = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  if (readable == nullptr) return symbol;
  std::string text(readable);
  std::free(readable);
  return text;
}

std::string baseName(const char* file) {
  if (file == nullptr) return {};
  const char* slash = std::strrchr(file, '/');
  return slash != nullptr ? slash + 1 : file;
}

// The stack from the caller of the interposed function `entry` outwards.
struct Stack {
  std::vector<std::string> objects;
  std::vector<std::string> names;  // demangled
  std::vector<std::string> lines;
};

// The file name of the test program, as the dynamic linker names it.
const std::string& programFile() {
  static const std::string file = [] {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&quarvel_guard_watching), &info) == 0 ||
        info.dli_fname == nullptr) {
      return std::string();
    }
    return baseName(info.dli_fname);
  }();
  return file;
}

// The functions of the test program's own symbol table, read once: the
// program exports every symbol, and dladdr() looks through all of them one
// by one for each frame, which made a stack cost milliseconds; here a frame
// of the program is named by a binary search.
class ProgramSymbols {
 public:
  static const ProgramSymbols& get() {
    static const ProgramSymbols symbols;
    return symbols;
  }

  // The raw name of the function that holds `offset` (from the program's
  // load address), or "?".
  const std::string& rawNameAt(std::uintptr_t offset) const {
    static const std::string none = "?";
    auto after = std::upper_bound(functions_.begin(), functions_.end(), offset,
                                  [](std::uintptr_t at, const Function& f) { return at < f.start; });
    if (after == functions_.begin()) return none;
    const Function& found = *(after - 1);
    if (offset >= found.start + std::max<std::uintptr_t>(found.size, 1)) return none;
    return found.name;
  }

 private:
  struct Function {
    std::uintptr_t start;
    std::uintptr_t size;
    std::string name;
  };

  ProgramSymbols() {
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) {
      ::close(fd);
      return;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) return;
    const auto* bytes = static_cast<const unsigned char*>(mapped);
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes);
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
      if (sections[i].sh_type != SHT_SYMTAB) continue;
      const Elf64_Shdr& names = sections[sections[i].sh_link];
      const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes + sections[i].sh_offset);
      const std::size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
      for (std::size_t j = 0; j < count; ++j) {
        if (ELF64_ST_TYPE(symbols[j].st_info) != STT_FUNC || symbols[j].st_value == 0) continue;
        functions_.push_back({symbols[j].st_value, symbols[j].st_size,
                              reinterpret_cast<const char*>(bytes + names.sh_offset +
                                                            symbols[j].st_name)});
      }
    }
    ::munmap(mapped, size);
    std::sort(functions_.begin(), functions_.end(),
              [](const Function& a, const Function& b) { return a.start < b.start; });
  }

  std::vector<Function> functions_;
};

// One frame's object, its raw function name and its offset in the object.
struct Frame {
  std::string object = "?";
  std::string name = "?";
  std::uintptr_t offset = 0;
};

Frame frameAt(void* address) {
  Frame frame;
  dl_find_object found{};
  if (::_dl_find_object(address, &found) != 0 || found.dlfo_link_map == nullptr) return frame;
  const link_map* object = found.dlfo_link_map;
  frame.offset = reinterpret_cast<std::uintptr_t>(address) - object->l_addr;
  // The program itself is the object without a name.
  if (object->l_name == nullptr || object->l_name[0] == '\0') {
    frame.object = programFile();
    frame.name = ProgramSymbols::get().rawNameAt(frame.offset);
    return frame;
  }
  frame.object = baseName(object->l_name);
  Dl_info info{};
  if (::dladdr(address, &info) != 0 && info.dli_sname != nullptr) frame.name = info.dli_sname;
  return frame;
}

Stack callerStack(void* const* frames, int count, std::string_view entry) {
  std::vector<Frame> all;
  all.reserve(static_cast<std::size_t>(count));
  int first = 0;
  for (int i = 0; i < count; ++i) {
    all.push_back(frameAt(frames[i]));
    // Everything up to the interposed function itself is the guard's own.
    if (all.back().name == entry) first = i + 1;
  }
  Stack stack;
  for (int i = first; i < count; ++i) {
    Frame& frame = all[static_cast<std::size_t>(i)];
    std::string name = demangled(frame.name.c_str());
    char where[32];
    std::snprintf(where, sizeof where, "+0x%zx", static_cast<std::size_t>(frame.offset));
    stack.lines.push_back(frame.object + where + "  " + name);
    stack.objects.push_back(std::move(frame.object));
    stack.names.push_back(std::move(name));
  }
  return stack;
}

// "syscall(openat2)" was made through syscall().
std::string_view entryOf(std::string_view call) {
  const auto parenthesis = call.find('(');
  return parenthesis == std::string_view::npos ? call : call.substr(0, parenthesis);
}

// The raw stack of a call, as the key of what was judged of it.
std::string stackKey(const char* call, void* const* frames, int count) {
  std::string key(call);
  key.append(reinterpret_cast<const char*>(frames), sizeof(void*) * static_cast<std::size_t>(count));
  return key;
}

// The stacks whose maker was allowed: a call made again from the same place
// is let pass without naming its frames again.
std::unordered_set<std::string>& allowedStacks() {
  static std::unordered_set<std::string> stacks;
  return stacks;
}

// The calls reported since the guard was armed, by call, path and stack: a
// call made in a loop is reported once.
std::set<std::string>& reportedPlaces() {
  static std::set<std::string> places;
  return places;
}

// Reports the call unless an allowed maker made it.
void judge(const char* call, std::string what) {
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  std::string key = stackKey(call, frames, count);
  if (allowedStacks().contains(key)) return;
  if (!reportedPlaces().insert(what + key).second) return;
  Stack stack = callerStack(frames, count, entryOf(call));
  if (allowedBy(stack.objects, stack.names) != nullptr) {
    reportedPlaces().erase(what + key);
    allowedStacks().insert(std::move(key));
    return;
  }
  if (const GuardReport report = reporter.load()) {
    report(GuardViolation{call, std::move(what), std::move(stack.lines)});
  }
}

void judgePath(const char* call, std::string path) {
  if (guardedPath(path)) judge(call, std::move(path));
}

void forgetInChild() {
  armed = false;
}

}  // namespace

std::string GuardViolation::text() const {
  std::string message = "The window's thread called " + call + " on \"" + path +
                        "\", which can wait on a file system, /proc, another process or the "
                        "bus. Move the work into a task, or list its maker in AllowedCalls.cpp "
                        "with its reason. Stack, innermost first:\n";
  for (const auto& line : stack) message += "  " + line + "\n";
  return message;
}

bool guardedPath(const std::string& path) {
  // A pipe, a socket or an anonymous inode, named as /proc names them.
  if (!path.starts_with('/')) return false;
  const std::string_view rest = std::string_view(path).substr(1);
  const auto slash = rest.find('/');
  const std::string_view top = rest.substr(0, slash);
  const std::string_view below =
      slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  const std::string_view second = below.substr(0, below.find('/'));
  if (top.empty()) return false;  // the root folder itself
  // The system's own installed folders.
  for (const std::string_view system :
       {"usr", "etc", "lib", "lib32", "lib64", "libx32", "bin", "sbin", "dev", "sys", "boot",
        "opt"}) {
    if (top == system) return false;
  }
  if (top == "var") return second == "tmp";
  if (top == "run") return second == "user" || second == "media";
  // This process's own entry; every other process, and the system's
  // counters, are in scope.
  if (top == "proc") return !(second == "self" || second == "thread-self");
  return true;
}

void armWindowThreadGuard(GuardReport report) {
  static const bool forkHandled = ::pthread_atfork(nullptr, nullptr, forgetInChild) == 0;
  (void)forkHandled;
  reporter = report;
  reportedPlaces().clear();
  watchedThread = ::gettid();
  armed = true;
}

void disarmWindowThreadGuard() {
  armed = false;
}

namespace {

std::vector<GuardViolation>& gathered() {
  static std::vector<GuardViolation> list;
  return list;
}

void gather(const GuardViolation& violation) {
  gathered().push_back(violation);
}

}  // namespace

CollectedViolations::CollectedViolations() : previous_(reporter.exchange(gather)) {
  gathered().clear();
}

CollectedViolations::~CollectedViolations() {
  reporter = previous_;
  gathered().clear();
}

std::vector<GuardViolation> CollectedViolations::take() {
  return std::exchange(gathered(), {});
}

}  // namespace quarvel::testing

using namespace quarvel::testing;

extern "C" int quarvel_guard_watching() {
  if (!armed.load(std::memory_order_relaxed) || insideGuard) return 0;
  if (ownThread == 0) ownThread = ::gettid();
  return ownThread == watchedThread.load(std::memory_order_relaxed) &&
         UnguardedScope::current() == nullptr;
}

extern "C" void quarvel_guard_path(const char* call, int folder, const char* path) {
  const Inside inside;
  judgePath(call, resolved(folder, path));
}

extern "C" void quarvel_guard_descriptor(const char* call, int fd) {
  const Inside inside;
  judgePath(call, throughOwnDescriptors(descriptorPath(fd)));
}

extern "C" void quarvel_guard_socket(const char* address, std::size_t length) {
  const Inside inside;
  std::string name(address, strnlen(address, length));
  // An abstract socket's name starts with a zero byte.
  if (length > 0 && address[0] == '\0') {
    name = "@" + std::string(address + 1, strnlen(address + 1, length - 1));
  }
  judge("connect", "unix socket " + name);
}
