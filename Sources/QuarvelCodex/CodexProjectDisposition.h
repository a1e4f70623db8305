#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quarvel {

// The user's verdict on one project. Declaration order is the picker's.
enum class CodexProjectDisposition { unclassified, keep, paused, later };

inline constexpr std::array allCodexProjectDispositions = {
    CodexProjectDisposition::unclassified, CodexProjectDisposition::keep,
    CodexProjectDisposition::paused, CodexProjectDisposition::later};

// The raw value: the case's own name.
std::string_view toString(CodexProjectDisposition disposition);
// No value for anything but the four raw values, compared exactly.
std::optional<CodexProjectDisposition> codexProjectDispositionFromString(std::string_view raw);

std::string_view title(CodexProjectDisposition disposition, bool english);

}  // namespace quarvel
