#pragma once

#include <string_view>

namespace quarvel {

// The outside service the assistant speaks to. Fixed in the program: no
// setting or environment variable can send a key anywhere else.
struct OpenAIService {
  // The Responses endpoint, the one address a request may go to.
  static constexpr std::string_view endpoint = "https://api.openai.com/v1/responses";
  // The service's own page on how it uses API data, linked from the
  // settings; opened in the browser, never fetched by the program.
  static constexpr std::string_view dataUsePage =
      "https://platform.openai.com/docs/guides/your-data";
  // How the service's secret keys begin. A question or context holding it
  // is refused, so that a pasted key is never sent as text.
  static constexpr std::string_view secretKeyPrefix = "sk-";
};

}  // namespace quarvel
