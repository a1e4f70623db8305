#pragma once

#include <concepts>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include "QuarvelTrash/CacheCleanupError.h"

namespace quarvel {

namespace trash_capture_error {
template <class T>
struct isResult : std::false_type {};
template <class T, class E>
struct isResult<std::expected<T, E>> : std::true_type {};
template <class E>
struct isResult<std::unexpected<E>> : std::true_type {};
}  // namespace trash_capture_error

// What one of a caller's functions handed to the careful capture failed
// with: any error of any area converts to it. The capture looks only at
// whether it was a CacheCleanupError, which its outcome keeps unchanged;
// every other error is reported there as `changed`.
class TrashCaptureError {
 public:
  TrashCaptureError(CacheCleanupError error) : cacheFailure_(error) {}  // NOLINT: implicit

  // Any other error; a result that holds one must be unwrapped first.
  template <class OtherError>
  requires(!std::same_as<std::remove_cvref_t<OtherError>, TrashCaptureError> &&
           !std::same_as<std::remove_cvref_t<OtherError>, CacheCleanupError> &&
           !trash_capture_error::isResult<std::remove_cvref_t<OtherError>>::value)
      TrashCaptureError(const OtherError&) {}  // NOLINT: implicit, as any error may be thrown

  // The error when it was a CacheCleanupError.
  const std::optional<CacheCleanupError>& cacheFailure() const { return cacheFailure_; }

  // Where a mover left an object it took but must not keep (in the Trash,
  // restorable there), when it could not give it back.
  const std::optional<std::string>& location() const { return location_; }
  TrashCaptureError& setLocation(std::string path) {
    location_ = std::move(path);
    return *this;
  }

 private:
  std::optional<CacheCleanupError> cacheFailure_;
  std::optional<std::string> location_;
};

}  // namespace quarvel
