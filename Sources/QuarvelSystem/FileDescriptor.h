#pragma once

namespace quarvel {

// Owns one open file descriptor and closes it exactly once. Move-only, so a
// descriptor has one owner at every step of a walk.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Hands the descriptor over; this object no longer closes it.
  int release();
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

}  // namespace quarvel
