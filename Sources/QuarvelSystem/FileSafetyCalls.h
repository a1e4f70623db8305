#pragma once

#include <sys/statvfs.h>
#include <sys/types.h>

#include <functional>

#include "QuarvelSystem/AccessControlList.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// The system calls behind the trusted-folder and file primitives whose
// failures cannot be provoked on demand (a full disk, an I/O error, a
// read-only or network volume, attributes larger than the test file system
// holds). Each member has the shape and errno convention of the call it
// stands for; system() gives the real ones, and a test copies it and replaces
// one member.
struct FileSafetyCalls {
  std::function<ssize_t(int descriptor, void* buffer, size_t size)> read;
  std::function<ssize_t(int descriptor, const void* buffer, size_t size)> write;
  std::function<int(int descriptor)> fsync;
  std::function<int(int descriptor, struct statvfs* statistics)> fstatvfs;
  // Whether the descriptor's file system is local (not network or user-space).
  std::function<SystemResult<bool>(int descriptor)> localVolume;
  std::function<ssize_t(int parent, const char* name, char* buffer, size_t size)> readlinkat;
  std::function<ssize_t(int descriptor, char* list, size_t size)> flistxattr;
  ExtendedAttributeGetter fgetxattr;
  std::function<int(int descriptor, const char* name, const void* value, size_t size, int flags)>
      fsetxattr;

  static const FileSafetyCalls& system();
};

}  // namespace quarvel
