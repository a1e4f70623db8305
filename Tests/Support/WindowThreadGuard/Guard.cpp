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
  std::vector<std::string> names;
  std::vector<std::string> lines;
  std::vector<std::uintptr_t> addresses;
  std::vector<std::uintptr_t> offsets;
};

// The file name of the test program, as the dynamic linker names it.
std::string programFile() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&quarvel_guard_watching), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  return baseName(info.dli_fname);
}

// The functions of the test program's own symbol table, which names what
// the dynamic symbols do not (functions of internal linkage): read once, at
// the first report.
class ProgramSymbols {
 public:
  static const ProgramSymbols& get() {
    static const ProgramSymbols symbols;
    return symbols;
  }

  // The function that holds `offset` (from the program's load address).
  std::string nameAt(std::uintptr_t offset) const {
    auto after = std::upper_bound(functions_.begin(), functions_.end(), offset,
                                  [](std::uintptr_t at, const Function& f) { return at < f.start; });
    if (after == functions_.begin()) return "?";
    const Function& found = *(after - 1);
    if (offset >= found.start + std::max<std::uintptr_t>(found.size, 1)) return "?";
    return demangled(found.name.c_str());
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

// The program's own frames that the dynamic symbols do not name, named from
// its symbol table, for the report.
void nameProgramFrames(Stack& stack) {
  const std::string program = programFile();
  for (std::size_t i = 0; i < stack.lines.size(); ++i) {
    if (stack.objects[i] != program || stack.names[i] != "?") continue;
    // The line ends in the "?" that stands for no name.
    stack.lines[i].pop_back();
    stack.lines[i] += ProgramSymbols::get().nameAt(stack.offsets[i]);
  }
}

Stack callerStack(std::string_view entry) {
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  Stack all;
  int first = 0;
  for (int i = 0; i < count; ++i) {
    Dl_info info{};
    std::string object = "?";
    std::string name = "?";
    std::uintptr_t offset = 0;
    if (::dladdr(frames[i], &info) != 0) {
      object = baseName(info.dli_fname);
      name = demangled(info.dli_sname);
      offset = reinterpret_cast<std::uintptr_t>(frames[i]) -
               reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    }
    // Everything up to the interposed function itself is the guard's own.
    if (name == entry) first = i + 1;
    char where[32];
    std::snprintf(where, sizeof where, "+0x%zx", static_cast<std::size_t>(offset));
    all.lines.push_back(object + where + "  " + name);
    all.objects.push_back(std::move(object));
    all.names.push_back(std::move(name));
    all.addresses.push_back(reinterpret_cast<std::uintptr_t>(frames[i]));
    all.offsets.push_back(offset);
  }
  Stack stack;
  for (int i = first; i < count; ++i) {
    stack.objects.push_back(all.objects[i]);
    stack.names.push_back(all.names[i]);
    stack.lines.push_back(all.lines[i]);
    stack.addresses.push_back(all.addresses[i]);
    stack.offsets.push_back(all.offsets[i]);
  }
  return stack;
}

// "syscall(openat2)" was made through syscall().
std::string_view entryOf(std::string_view call) {
  const auto parenthesis = call.find('(');
  return parenthesis == std::string_view::npos ? call : call.substr(0, parenthesis);
}

// The calls reported since the guard was armed, by call and place: a call
// made in a loop is reported once.
std::set<std::string>& reportedPlaces() {
  static std::set<std::string> places;
  return places;
}

// Reports the call unless an allowed maker made it.
void judge(const char* call, std::string what) {
  Stack stack = callerStack(entryOf(call));
  if (allowedBy(stack.objects, stack.names) != nullptr) return;
  std::string place = std::string(call) + " " + what;
  for (std::size_t i = 0; i < stack.addresses.size() && i < 8; ++i) {
    place += " " + std::to_string(stack.addresses[i]);
  }
  if (!reportedPlaces().insert(place).second) return;
  nameProgramFrames(stack);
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
