#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quarvel {

// Who answers the assistant's questions. Only `remote` has an adapter.
enum class AssistantProviderKind { unconfigured, local, remote };

inline constexpr std::array<AssistantProviderKind, 3> allAssistantProviderKinds = {
    AssistantProviderKind::unconfigured, AssistantProviderKind::local,
    AssistantProviderKind::remote};

// The raw value, which is also the kind's identity.
std::string_view toString(AssistantProviderKind kind);

// Exactly one of the three raw values: case-sensitive, nothing trimmed.
std::optional<AssistantProviderKind> assistantProviderKindFromString(std::string_view text);

}  // namespace quarvel
