#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "QuarvelCodex/CodexProjectDecision.h"
#include "QuarvelCore/PreferenceStore.h"

namespace quarvel {

// Why the stored decisions can't be read. Either way every project counts as
// kept and no change is stored over them.
enum class CodexProjectDecisionsUnreadable {
  tooLarge,   // longer than the limit
  malformed,  // not one JSON object of path to {"disposition", "note"}
};

// The stateless reading of the stored decisions and the one Keep rule. Reads
// the store afresh on every call; safe on any thread the store is.
struct CodexProjectDecisionPolicy {
  CodexProjectDecisionPolicy() = delete;

  static constexpr std::string_view preferenceKey = "Quarvel.codexProjectDecisions.v1";
  // UTF-8 bytes of the stored JSON text; exactly this many are accepted.
  static constexpr std::size_t maximumBytes = 4 * 1024 * 1024;
  // User-perceived characters (grapheme clusters) kept of a note.
  static constexpr std::size_t maximumNoteCharacters = 280;

  // The path with ".", "..", repeated and trailing separators resolved as
  // text; links are never looked at. "/" stays "/".
  static std::string standardizedPath(std::string_view folder);
  // The standardized path in composed form (NFC): the key a folder is stored
  // and looked up under, so canonically equivalent spellings meet. Case
  // counts.
  static std::string key(std::string_view folder);
  // The first 280 grapheme clusters of a note.
  static std::string cutNote(std::string_view note);

  // No value stored: an empty map.
  static std::expected<CodexProjectDecisionMap, CodexProjectDecisionsUnreadable> load(
      const PreferenceStore& defaults);

  // The document as compact JSON text, both members of every entry written.
  static std::string encode(const CodexProjectDecisionMap& decisions);

  // Whether a Keep verdict covers the folder: on itself, on a folder above
  // it, or on one below it. True whenever the decisions can't be read.
  static bool isProtected(std::string_view folder, const PreferenceStore& defaults);
};

}  // namespace quarvel
