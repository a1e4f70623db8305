#pragma once

namespace quarvel {

// Why the connection gate refused a question before any provider saw it.
enum class AssistantConnectionError {
  disabled,             // inference is switched off
  unavailableProvider,  // no usable adapter for the selection
};

const char* toString(AssistantConnectionError error);

}  // namespace quarvel
