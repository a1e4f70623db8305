#pragma once

namespace quarvel {

// Whether the app runs natively or translated. Linux has no translation
// layer, so the answer is the native case of the processor the build is for.
struct MacExecutionEnvironment {
  enum Case { nativeIntel, nativeAppleSilicon, rosetta, unknown };

  constexpr MacExecutionEnvironment(Case value) : value(value) {}  // NOLINT: a case is a value

  Case value;

  bool operator==(const MacExecutionEnvironment&) const = default;

  // Computed afresh at every call.
  static MacExecutionEnvironment current();
};

}  // namespace quarvel
