/*
 * Scans the headers in order; lengths must match first, so a name that is only a prefix of another
 * never matches.
 */
#include <strings.h>

#include "QuarvelAssistant/OpenAIHTTPTransport.h"

namespace quarvel {

std::optional<std::string_view> OpenAIHTTPRequest::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (field.size() == name.size() && ::strncasecmp(field.data(), name.data(), name.size()) == 0) {
      return value.view();
    }
  }
  return std::nullopt;
}

}  // namespace quarvel
