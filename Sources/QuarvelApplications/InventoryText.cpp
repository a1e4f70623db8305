/*
 * Screens text before it is used: cleanText passes a value on unchanged or rejects it whole, and
 * webHost cuts the host out of an http or https address, one delimiter at a time. Both answer none
 * for input they do not accept, and neither repairs it. They share no state.
 */
#include "QuarvelApplications/InventoryText.h"

#include <algorithm>
#include <cctype>

#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

bool isSchemeCharacter(unsigned char c) {
  return std::isalnum(c) != 0 || c == '+' || c == '-' || c == '.';
}

// Characters an address may not hold unescaped.
bool isForbiddenInAddress(unsigned char c) {
  // The unsigned parameter matters: as signed values, bytes from 0x80 up would be negative and
  // count as forbidden.
  return c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
         c == '`' || c == '{' || c == '|' || c == '}';
}

}  // namespace

std::optional<std::string> cleanText(const std::optional<std::string>& value) {
  // The limit counts bytes, not characters: 200 characters of three bytes each are already too
  // long.
  if (!value || value->empty() || value->size() > 512) return std::nullopt;
  if (!isValidUtf8(*value)) return std::nullopt;
  // In UTF-8 every character below U+0020 is one byte below 0x20.
  if (std::ranges::any_of(*value, [](unsigned char c) { return c < 0x20; })) return std::nullopt;
  return value;
}

std::optional<std::string> webHost(const std::optional<std::string>& address) {
  if (!address) return std::nullopt;
  std::string_view text = *address;
  if (std::ranges::any_of(text, isForbiddenInAddress)) return std::nullopt;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      std::isalpha(static_cast<unsigned char>(text[0])) == 0 ||
      !std::all_of(text.begin(), text.begin() + colon,
                   [](char c) { return isSchemeCharacter(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  std::string scheme(text.substr(0, colon));
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https") return std::nullopt;
  text.remove_prefix(colon + 1);
  if (!text.starts_with("//")) return std::nullopt;
  text.remove_prefix(2);
  std::string_view authority = text.substr(0, text.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  // Colons inside brackets belong to an IPv6 address, not a port: "[::1]:8080" gives "[::1]".
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = host.substr(0, close + 1);
  } else if (const auto port = host.rfind(':'); port != std::string_view::npos) {
    const auto digits = host.substr(port + 1);
    // An empty port passes: "example.org:" gives "example.org".
    if (!std::ranges::all_of(digits, [](unsigned char c) { return std::isdigit(c) != 0; })) {
      return std::nullopt;
    }
    host = host.substr(0, port);
  }
  if (host.empty()) return std::nullopt;
  return std::string(host);
}

}  // namespace quarvel
