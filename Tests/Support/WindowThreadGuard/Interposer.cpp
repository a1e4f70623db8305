// The calls that can wait on a file system, /proc, another process or the
// bus, defined in the test program itself: the dynamic linker looks in the
// program before any library, so Qt's calls, GLib's and the app's all come
// here first, then go on to the next definition (the sanitizer's, else the C
// library's). Each asks the guard first whether this thread is watched.
//
// This file includes no header that declares these functions, so that each
// is defined with exactly the arguments the C library passes, without
// clashing with the headers' own declarations; structures are passed on as
// plain pointers.

#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstddef>

#include "Support/WindowThreadGuard/GuardChecks.h"

namespace {

// The Linux values of the flags these wrappers read.
constexpr int atCurrentFolder = -100;  // AT_FDCWD
// Octal, as are the flag values in the C library's headers: 0100 is 64.
constexpr int createFlag = 0100;       // O_CREAT
// Two bits together: 020000000 and the O_DIRECTORY bit 0200000. A test for a non-zero overlap
// would therefore also match a plain folder open.
constexpr int temporaryFlag = 020200000;  // O_TMPFILE
// Has the width of the family field that starts a socket address, so connect() can compare the two
// directly.
constexpr unsigned short unixFamily = 1;  // AF_UNIX

// The next definition of `name` after the program's: looked up once.
template <typename Function>
Function next(Function& cached, const char* name) {
  // Wrappers run on many threads at once. Two of them may both find null and look the name up, but
  // they store the same address, so no lock is needed.
  Function found = __atomic_load_n(&cached, __ATOMIC_ACQUIRE);
  if (found == nullptr) {
    // RTLD_NEXT searches the objects after the one that makes this call. That skips the wrapper
    // itself, which a plain lookup would find again and call without end.
    found = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
    __atomic_store_n(&cached, found, __ATOMIC_RELEASE);
  }
  return found;
}

// Declares `real` in the wrapper that uses it. The cache is a static that starts as a constant
// null, so it needs no set-up even when a library calls in before the program's own initialisers
// have run. The name is also the text given to dlsym(), so it must be the exact symbol.
#define QUARVEL_NEXT(name, ...)                     \
  using Real_##name = __VA_ARGS__;                  \
  static Real_##name cached_##name = nullptr;       \
  const Real_##name real = next(cached_##name, #name)

// Tells whether the caller passed a mode, since reading an argument that was not passed is
// undefined. Flags of 0200000 (O_DIRECTORY alone) masked with 020200000 give 0200000, not the
// whole value, so no mode is read and 0 is passed on, which the real open ignores.
bool needsMode(int flags) {
  return (flags & createFlag) != 0 || (flags & temporaryFlag) == temporaryFlag;
}

// The guard's own readlink(), getcwd() and open() can land in these wrappers too. The watching
// test answers 0 while the thread is inside the guard, which stops that from recursing. `call`
// must begin with the wrapper's symbol name, because callerStack() uses it to cut off the guard's
// own frames.
void path(const char* call, int folder, const char* name) {
  if (quarvel_guard_watching()) quarvel_guard_path(call, folder, name);
}

// For calls that carry no path: the guard finds the name through /proc/self/fd. A pipe or socket
// has a name without a leading slash and is let pass.
void descriptor(const char* call, int fd) {
  if (quarvel_guard_watching()) quarvel_guard_descriptor(call, fd);
}

}  // namespace

extern "C" {

// Opens.

#define QUARVEL_OPEN(name)                                        \
  int name(const char* file, int flags, ...) {                    \
    unsigned mode = 0;                                            \
    if (needsMode(flags)) {                                       \
      va_list arguments;                                          \
      va_start(arguments, flags);                                 \
      mode = va_arg(arguments, unsigned);                         \
      va_end(arguments);                                          \
    }                                                             \
    path(#name, atCurrentFolder, file);                           \
    QUARVEL_NEXT(name, int (*)(const char*, int, ...));           \
    return real(file, flags, mode);                               \
  }
// The question comes before the real call, so a violation is reported even if the open then fails,
// and errno is left as the real call set it.
QUARVEL_OPEN(open)
QUARVEL_OPEN(open64)
#undef QUARVEL_OPEN

#define QUARVEL_OPENAT(name)                                      \
  int name(int folder, const char* file, int flags, ...) {        \
    unsigned mode = 0;                                            \
    if (needsMode(flags)) {                                       \
      va_list arguments;                                          \
      va_start(arguments, flags);                                 \
      mode = va_arg(arguments, unsigned);                         \
      va_end(arguments);                                          \
    }                                                             \
    path(#name, folder, file);                                    \
    QUARVEL_NEXT(name, int (*)(int, const char*, int, ...));      \
    return real(folder, file, flags, mode);                       \
  }
QUARVEL_OPENAT(openat)
QUARVEL_OPENAT(openat64)
#undef QUARVEL_OPENAT

// The checked forms a fortified build calls.
#define QUARVEL_OPEN_CHECKED(name)                   \
  int name(const char* file, int flags) {            \
    path(#name, atCurrentFolder, file);              \
    QUARVEL_NEXT(name, int (*)(const char*, int));   \
    return real(file, flags);                        \
  }
QUARVEL_OPEN_CHECKED(__open_2)
QUARVEL_OPEN_CHECKED(__open64_2)
#undef QUARVEL_OPEN_CHECKED

#define QUARVEL_OPENAT_CHECKED(name)                      \
  int name(int folder, const char* file, int flags) {     \
    path(#name, folder, file);                            \
    QUARVEL_NEXT(name, int (*)(int, const char*, int));   \
    return real(folder, file, flags);                     \
  }
QUARVEL_OPENAT_CHECKED(__openat_2)
QUARVEL_OPENAT_CHECKED(__openat64_2)
#undef QUARVEL_OPENAT_CHECKED

#define QUARVEL_CREAT(name)                             \
  int name(const char* file, unsigned mode) {           \
    path(#name, atCurrentFolder, file);                 \
    QUARVEL_NEXT(name, int (*)(const char*, unsigned)); \
    return real(file, mode);                            \
  }
QUARVEL_CREAT(creat)
QUARVEL_CREAT(creat64)
#undef QUARVEL_CREAT

#define QUARVEL_FOPEN(name)                                        \
  void* name(const char* file, const char* mode) {                 \
    path(#name, atCurrentFolder, file);                            \
    QUARVEL_NEXT(name, void* (*)(const char*, const char*));       \
    return real(file, mode);                                       \
  }
QUARVEL_FOPEN(fopen)
QUARVEL_FOPEN(fopen64)
#undef QUARVEL_FOPEN

void* opendir(const char* folder) {
  path("opendir", atCurrentFolder, folder);
  QUARVEL_NEXT(opendir, void* (*)(const char*));
  return real(folder);
}

// The stat family.

#define QUARVEL_STAT(name)                                 \
  int name(const char* file, void* status) {               \
    path(#name, atCurrentFolder, file);                    \
    QUARVEL_NEXT(name, int (*)(const char*, void*));       \
    return real(file, status);                             \
  }
// A relative name is joined to the working folder before it is judged: "notes.txt" in /home/u
// becomes /home/u/notes.txt, which is in scope, while /usr/lib is not.
QUARVEL_STAT(stat)
QUARVEL_STAT(stat64)
QUARVEL_STAT(lstat)
QUARVEL_STAT(lstat64)
QUARVEL_STAT(statfs)
QUARVEL_STAT(statfs64)
QUARVEL_STAT(statvfs)
QUARVEL_STAT(statvfs64)
#undef QUARVEL_STAT

#define QUARVEL_FSTAT(name)                       \
  int name(int fd, void* status) {                \
    descriptor(#name, fd);                        \
    QUARVEL_NEXT(name, int (*)(int, void*));      \
    return real(fd, status);                      \
  }
QUARVEL_FSTAT(fstat)
QUARVEL_FSTAT(fstat64)
QUARVEL_FSTAT(fstatfs)
QUARVEL_FSTAT(fstatfs64)
QUARVEL_FSTAT(fstatvfs)
QUARVEL_FSTAT(fstatvfs64)
#undef QUARVEL_FSTAT

#define QUARVEL_FSTATAT(name)                                      \
  int name(int folder, const char* file, void* status, int flags) { \
    path(#name, folder, file);                                     \
    QUARVEL_NEXT(name, int (*)(int, const char*, void*, int));     \
    return real(folder, file, status, flags);                      \
  }
QUARVEL_FSTATAT(fstatat)
QUARVEL_FSTATAT(fstatat64)
#undef QUARVEL_FSTATAT

int statx(int folder, const char* file, int flags, unsigned mask, void* status) {
  // An empty name, as used with AT_EMPTY_PATH, makes the guard judge what `folder` itself holds.
  path("statx", folder, file);
  QUARVEL_NEXT(statx, int (*)(int, const char*, int, unsigned, void*));
  return real(folder, file, flags, mask, status);
}

// Links, access checks and real paths.

ssize_t readlink(const char* file, char* buffer, size_t size) {
  // The link's own path is judged, not the target it names.
  path("readlink", atCurrentFolder, file);
  QUARVEL_NEXT(readlink, ssize_t (*)(const char*, char*, size_t));
  return real(file, buffer, size);
}

ssize_t readlinkat(int folder, const char* file, char* buffer, size_t size) {
  path("readlinkat", folder, file);
  QUARVEL_NEXT(readlinkat, ssize_t (*)(int, const char*, char*, size_t));
  return real(folder, file, buffer, size);
}

#define QUARVEL_ACCESS(name)                           \
  int name(const char* file, int mode) {               \
    path(#name, atCurrentFolder, file);                \
    QUARVEL_NEXT(name, int (*)(const char*, int));     \
    return real(file, mode);                           \
  }
QUARVEL_ACCESS(access)
QUARVEL_ACCESS(euidaccess)
QUARVEL_ACCESS(eaccess)
#undef QUARVEL_ACCESS

int faccessat(int folder, const char* file, int mode, int flags) {
  path("faccessat", folder, file);
  QUARVEL_NEXT(faccessat, int (*)(int, const char*, int, int));
  return real(folder, file, mode, flags);
}

// When `resolved` is null the C library allocates the result, which passes through untouched and
// is the caller's to free.
char* realpath(const char* file, char* resolved) {
  path("realpath", atCurrentFolder, file);
  QUARVEL_NEXT(realpath, char* (*)(const char*, char*));
  return real(file, resolved);
}

char* canonicalize_file_name(const char* file) {
  path("canonicalize_file_name", atCurrentFolder, file);
  QUARVEL_NEXT(canonicalize_file_name, char* (*)(const char*));
  return real(file);
}

// Listing a folder already open.

ssize_t getdents64(int fd, void* entries, size_t size) {
  descriptor("getdents64", fd);
  QUARVEL_NEXT(getdents64, ssize_t (*)(int, void*, size_t));
  return real(fd, entries, size);
}

// The raw system call, which the app uses for openat2 and statx. Every
// call passes six words on, as the C library's own syscall() does.
long syscall(long number, ...) {
  va_list arguments;
  va_start(arguments, number);
  // The wrapper cannot tell how many words were passed, so it takes six, the most a Linux system
  // call uses; the kernel ignores those its number does not need.
  long word[6];
  for (long& each : word) each = va_arg(arguments, long);
  va_end(arguments);
  if (quarvel_guard_watching()) {
    // The cast keeps the low 32 bits, so a folder of -100 survives even if the upper half of its
    // word was not sign-extended. Both values are only converted here, as their meaning depends on
    // the number.
    const auto folder = static_cast<int>(word[0]);
    const auto* file = reinterpret_cast<const char*>(word[1]);
    switch (number) {
      // The text before the parenthesis must stay "syscall", the frame that entryOf() leads
      // callerStack() to look for; the rest only tells the reader which call it was.
      case SYS_openat2: quarvel_guard_path("syscall(openat2)", folder, file); break;
      case SYS_openat: quarvel_guard_path("syscall(openat)", folder, file); break;
      case SYS_statx: quarvel_guard_path("syscall(statx)", folder, file); break;
      case SYS_newfstatat: quarvel_guard_path("syscall(newfstatat)", folder, file); break;
      case SYS_readlinkat: quarvel_guard_path("syscall(readlinkat)", folder, file); break;
      case SYS_faccessat: quarvel_guard_path("syscall(faccessat)", folder, file); break;
      case SYS_faccessat2: quarvel_guard_path("syscall(faccessat2)", folder, file); break;
      // This older call has no folder argument, so its path is the first word.
      case SYS_open:
        quarvel_guard_path("syscall(open)", atCurrentFolder, reinterpret_cast<const char*>(word[0]));
        break;
      // Here the first word is the open descriptor itself.
      case SYS_getdents64: quarvel_guard_descriptor("syscall(getdents64)", folder); break;
      default: break;
    }
  }
  QUARVEL_NEXT(syscall, long (*)(long, ...));
  return real(number, word[0], word[1], word[2], word[3], word[4], word[5]);
}

// Connecting to a local socket: the session bus, or any other process.
int connect(int fd, const void* address, unsigned length) {
  // The length is checked first so that the two bytes of the family can be read.
  if (address != nullptr && length >= sizeof(unsigned short) && quarvel_guard_watching()) {
    unsigned short family;
    // Copied rather than read through a cast, since the caller's address need not be aligned for
    // it.
    __builtin_memcpy(&family, address, sizeof family);
    if (family == unixFamily) {
      // The path follows the family: a full 110-byte address leaves 108 bytes, and one of just 2
      // leaves none. Local sockets go straight to judge(), without the folder test of
      // guardedPath(), so one under /run is judged as well.
      quarvel_guard_socket(static_cast<const char*>(address) + sizeof family,
                           length - sizeof family);
    }
  }
  QUARVEL_NEXT(connect, int (*)(int, const void*, unsigned));
  return real(fd, address, length);
}

}  // extern "C"
