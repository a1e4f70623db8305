#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "QuarvelSystem/ProcessHolder.h"

namespace quarvel {

// Why the project clean-up refuses: the one vocabulary of every project
// check, review and move, with its texts in both languages.
enum class CodexCleanupFailure {
  scope,
  verification,
  manifest,
  tracked,
  active,
  changed,
  contents,
  budget,
  kept,
  recoveryFolder,  // an interrupted move left a staging folder in the project
};

std::string_view toString(CodexCleanupFailure failure);

// The text shown for the failure, in English or in Spanish.
std::string_view message(CodexCleanupFailure failure, bool english);

// A refusal, or the errno of a system call that the command runner could not
// make, passed on as it came. Errno failures are shown with the verification
// text.
struct CodexCleanupError {
  CodexCleanupFailure failure = CodexCleanupFailure::verification;
  int systemError = 0;  // non-zero: the errno
  // For `active`: the processes found using the project (at most five).
  std::vector<ProcessHolder> holders;

  bool operator==(const CodexCleanupError&) const = default;

  static CodexCleanupError of(CodexCleanupFailure failure) { return {failure, 0, {}}; }
  static CodexCleanupError system(int error) {
    return {CodexCleanupFailure::verification, error, {}};
  }
};

template <class T>
using CodexCleanupResult = std::expected<T, CodexCleanupError>;

inline std::unexpected<CodexCleanupError> refuse(CodexCleanupFailure failure) {
  return std::unexpected(CodexCleanupError::of(failure));
}

}  // namespace quarvel
