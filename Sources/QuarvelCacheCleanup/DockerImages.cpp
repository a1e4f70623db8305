/*
 * Builds the image inventory from the text output of Docker commands that run through the caller's
 * function. Listings are split into lines and every identifier is checked before it becomes an
 * argument of a later command. Inspection output is repaired to valid UTF-8, trimmed, cut at tabs
 * and decoded field by field as JSON. Each step hands its error straight back, so the first
 * failure decides the result. Nothing is kept between calls.
 */
#include "QuarvelCacheCleanup/DockerImages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

constexpr std::string_view digestPrefix = "sha256:";
// JSON escapes a tab inside a string as \t, so a raw tab in the output can only be one of the two
// separators. This is what lets the output be cut at tabs before any JSON is parsed.
constexpr std::string_view inspectTemplate = "{{json .Id}}\t{{json .RepoTags}}\t{{json .Size}}";

// The length of the line break that starts at `at`, or 0. CR LF is one break.
std::size_t lineBreakAt(std::string_view text, std::size_t at) {
  // There is no bounds check here: `at` must be below the text's size.
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  if (byte == '\n' || byte == '\v' || byte == '\f') return 1;
  const std::string_view rest = text.substr(at);
  if (rest.starts_with("\xC2\x85")) return 2;                                          // NEL
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;  // LS, PS
  return 0;
}

// The UTF-8 text with every malformed sequence replaced by U+FFFD, one for
// each maximal part of a sequence that could have been valid.
std::string replacingMalformed(std::string_view bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    // Stays 0 for a byte that cannot start a sequence: 0x80 to 0xC1 and 0xF5 to 0xFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead < 0x80) {
      text.push_back(static_cast<char>(lead));
      ++at;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // A second byte below 0xA0 would encode a character that fits in two bytes, which UTF-8
      // forbids.
      if (lead == 0xE0) low = 0xA0;
      // A second byte above 0x9F would encode a surrogate, U+D800 to U+DFFF.
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      // Below 0x90 the character would fit in three bytes; the next line's bound stops at
      // U+10FFFF.
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // Counts the bytes that fit so far, the lead included. For E2 82 41 the length is 3 and the
    // count stops at 2, so one replacement stands for E2 82 and reading resumes at 41, the letter
    // A.
    std::size_t valid = length == 0 ? 0 : 1;
    while (valid > 0 && valid < length && at + valid < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[at + valid]);
      const bool inRange = valid == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
      if (!inRange) break;
      ++valid;
    }
    if (length != 0 && valid == length) {
      text.append(bytes.substr(at, length));
      at += length;
    } else {
      text.append(replacement);
      // A byte that cannot lead has a count of 0; stepping over at least one byte keeps the loop
      // moving.
      at += std::max<std::size_t>(valid, 1);
    }
  }
  return text;
}

// White space and line breaks: tab, the line-break characters and the
// Unicode space separators.
constexpr std::array<std::string_view, 25> whiteSpace = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};

// The byte length of one white-space character at the chosen end, or 0, which ends the loops in
// trimmed. Matching at the end relies on valid UTF-8, where an entry's lead byte can only begin a
// character.
std::size_t spaceLength(std::string_view text, bool atEnd) {
  for (std::string_view space : whiteSpace) {
    if (atEnd ? text.ends_with(space) : text.starts_with(space)) return space.size();
  }
  return 0;
}

// The result is a view into the argument's storage. Tabs count as white space, so an empty first
// or last field disappears with its separator: a tab followed by two tab-separated fields leaves
// two pieces, not three, and inspect then refuses the output.
std::string_view trimmed(std::string_view text) {
  while (std::size_t length = spaceLength(text, false)) text.remove_prefix(length);
  while (std::size_t length = spaceLength(text, true)) text.remove_suffix(length);
  return text;
}

// Empty pieces are kept, so the count is always the number of tabs plus one, and text without a
// tab gives one piece. The pieces point into the text passed in, which must outlive them.
std::vector<std::string_view> tabPieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = text.find('\t', start);
    pieces.push_back(text.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return pieces;
    start = tab + 1;
  }
}

std::expected<std::string, DockerInventoryError> jsonString(std::string_view text) {
  // The last argument turns exceptions off: malformed text gives a discarded value, which the next
  // line tests.
  const auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_string()) {
    return std::unexpected(DockerInventoryError::decode);
  }
  return value.get<std::string>();
}

std::expected<std::vector<std::string>, DockerInventoryError> jsonTags(std::string_view text) {
  const auto value = nlohmann::json::parse(text, nullptr, false);
  // An image without tags may be reported as null rather than []; both become an empty list. A
  // discarded value is not null, so malformed text still reaches the error below.
  if (value.is_null()) return std::vector<std::string>();
  if (value.is_discarded() || !value.is_array()) {
    return std::unexpected(DockerInventoryError::decode);
  }
  std::vector<std::string> tags;
  for (const auto& tag : value) {
    if (!tag.is_string()) return std::unexpected(DockerInventoryError::decode);
    tags.push_back(tag.get<std::string>());
  }
  return tags;
}

std::expected<std::int64_t, DockerInventoryError> jsonInteger(std::string_view text) {
  const auto value = nlohmann::json::parse(text, nullptr, false);
  // The parser stores a non-negative integer as unsigned. It must be compared before the cast:
  // 9223372036854775807 passes, while 9223372036854775808 would not fit and is refused.
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected(DockerInventoryError::decode);
    }
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  // Only negative integers get this far; inspect refuses them by range. A number such as 1.0 or
  // 1e3 is floating point and fails as `decode`.
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::unexpected(DockerInventoryError::decode);
}

// A failed command and an unacceptable listing both arrive as BackupError, so both go through the
// same translation.
std::expected<std::vector<std::string>, DockerInventoryError> runLines(
    const DockerRun& run, const std::vector<std::string>& arguments) {
  auto output = run(arguments, std::nullopt, std::nullopt, DockerImages::commandWish);
  if (!output) return std::unexpected(inventoryError(output.error()));
  auto lines = DockerImages::lines(*output);
  if (!lines) return std::unexpected(inventoryError(lines.error()));
  return std::move(*lines);
}

}  // namespace

bool DockerImages::followsIdentifierRule(std::string_view identifier) {
  if (identifier.starts_with(digestPrefix)) identifier.remove_prefix(digestPrefix.size());
  // The bare 64 digits and the 71 characters with the prefix both pass. An accepted identifier
  // therefore cannot start with a dash and be taken for an option on a command line.
  return identifier.size() == 64 && std::all_of(identifier.begin(), identifier.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::expected<std::vector<std::string>, BackupError> DockerImages::lines(std::string_view output) {
  if (output.size() > limit || !isValidUtf8(output)) {
    return std::unexpected(BackupError::unsupported);
  }
  std::vector<std::string> pieces;
  std::size_t start = 0, at = 0;
  while (at < output.size()) {
    if (const std::size_t length = lineBreakAt(output, at)) {
      // Two breaks in a row leave nothing between them, and no piece is added. For "a", CR LF, LF,
      // "b" the pieces are "a" and "b".
      if (at > start) pieces.emplace_back(output.substr(start, at - start));
      at += length;
      start = at;
    } else {
      // Stepping by single bytes cannot find a break inside another character, since the text is
      // valid UTF-8 by now.
      ++at;
    }
  }
  // The last line may end without a break.
  if (at > start) pieces.emplace_back(output.substr(start, at - start));
  return pieces;
}

std::expected<DockerImage, DockerInventoryError> DockerImages::inspect(
    const std::string& identifier, const DockerRun& run) {
  if (!followsIdentifierRule(identifier)) return std::unexpected(DockerInventoryError::invalid);
  auto output = run({"image", "inspect", "--format", std::string(inspectTemplate), identifier},
                    std::nullopt, std::nullopt, commandWish);
  if (!output) return std::unexpected(inventoryError(output.error()));
  // The JSON parser rejects malformed UTF-8, so without this one bad byte in a tag would fail the
  // image. The pieces below are views into this string, so it has to stay alive until they are
  // decoded.
  const std::string text = replacingMalformed(*output);
  const auto pieces = tabPieces(trimmed(text));
  if (pieces.size() != 3) return std::unexpected(DockerInventoryError::invalid);
  auto id = jsonString(pieces[0]);
  if (!id) return std::unexpected(id.error());
  auto tags = jsonTags(pieces[1]);
  if (!tags) return std::unexpected(tags.error());
  auto bytes = jsonInteger(pieces[2]);
  if (!bytes) return std::unexpected(bytes.error());
  // The answer must carry exactly the identifier asked for, prefix included: a bare identifier
  // answered with "sha256:" in front is refused. 100 tags are accepted and 101 are not.
  if (*id != identifier || *bytes < 0 || tags->size() > mostTags) {
    return std::unexpected(DockerInventoryError::invalid);
  }
  return DockerImage{std::move(*id), std::move(*tags), *bytes};
}

std::expected<DockerInventory, DockerInventoryError> DockerImages::inventory(const DockerRun& run) {
  auto imageLines = runLines(run, {"image", "ls", "--no-trunc", "--quiet"});
  if (!imageLines) return std::unexpected(imageLines.error());
  // The listing can repeat an image that has several tags. The set merges the repeats, so the
  // image limit counts distinct images and each is inspected once.
  const std::set<std::string> imageIDs(imageLines->begin(), imageLines->end());
  auto containers = runLines(run, {"container", "ls", "--all", "--no-trunc", "--quiet"});
  if (!containers) return std::unexpected(containers.error());
  if (imageIDs.size() > mostImages || containers->size() > mostContainers) {
    return std::unexpected(DockerInventoryError::unsupported);
  }
  // All identifiers are checked before the first inspection, so one bad entry stops the inventory
  // while only the two listings have run.
  const auto breaksRule = [](const std::string& id) { return !followsIdentifierRule(id); };
  if (std::any_of(imageIDs.begin(), imageIDs.end(), breaksRule) ||
      std::any_of(containers->begin(), containers->end(), breaksRule)) {
    return std::unexpected(DockerInventoryError::unsupported);
  }

  DockerInventory inventory;
  inventory.containerCount = static_cast<std::int64_t>(containers->size());
  // The inspect command needs at least one container; with none, the set of used images simply
  // stays empty.
  if (!containers->empty()) {
    std::vector<std::string> arguments = {"container", "inspect", "--format", "{{json .Image}}"};
    // All containers go into one command, unlike the images, which get one each.
    arguments.insert(arguments.end(), containers->begin(), containers->end());
    auto imageLinesOfContainers = runLines(run, arguments);
    if (!imageLinesOfContainers) return std::unexpected(imageLinesOfContainers.error());
    for (const std::string& line : *imageLinesOfContainers) {
      auto image = jsonString(line);
      if (!image) return std::unexpected(image.error());
      if (!followsIdentifierRule(*image)) return std::unexpected(DockerInventoryError::invalid);
      inventory.containerImageIDs.insert(std::move(*image));
    }
    // Lines are compared, not set entries, because containers can share an image: three containers
    // of one image give three lines but one entry. A different number of lines would mean that the
    // used images do not match the containers listed.
    if (imageLinesOfContainers->size() != containers->size()) {
      return std::unexpected(DockerInventoryError::invalid);
    }
  }
  // A std::set of ASCII identifiers is already in ascending text order.
  for (const std::string& id : imageIDs) {
    // Each image is a separate command with its own 20-second wish, so a full inventory can make
    // 250 of these calls.
    auto image = inspect(id, run);
    if (!image) return std::unexpected(image.error());
    inventory.images.push_back(std::move(*image));
  }
  return inventory;
}

}  // namespace quarvel
