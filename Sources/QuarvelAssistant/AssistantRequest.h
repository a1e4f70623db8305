#pragma once

#include <string>

namespace quarvel {

// One question and the context document that goes with it, both as given.
struct AssistantRequest {
  std::string question;
  std::string contextSummary;

  bool operator==(const AssistantRequest&) const = default;
};

// The model's answer.
struct AssistantResponse {
  std::string text;

  bool operator==(const AssistantResponse&) const = default;
};

}  // namespace quarvel
