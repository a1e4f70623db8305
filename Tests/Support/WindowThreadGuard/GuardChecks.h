#pragma once

// What the interposed calls ask the guard. Plain C names, so that the
// interposer needs no C++ header that would declare the calls it defines.

#include <cstddef>

extern "C" {

// Cheap: whether the calling thread is the watched window thread, the guard
// is armed, the thread is not inside the guard itself and no unguarded scope
// is open. Only then are the calls below made.
int quarvel_guard_watching();
// A call on `path`, relative to the folder descriptor `folder` (AT_FDCWD for
// the working folder; an empty path stands for the descriptor itself).
void quarvel_guard_path(const char* call, int folder, const char* path);
// A call on what the descriptor `fd` holds.
void quarvel_guard_descriptor(const char* call, int fd);
// A connect() to a local socket; `address` is its sun_path, `length` bytes.
void quarvel_guard_socket(const char* address, std::size_t length);
}
