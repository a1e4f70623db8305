/*
 * Turns the stored decisions text into a map and back, and answers whether a Keep verdict covers a
 * folder. Paths pass through key both on loading and on lookup, so stored and asked folders can be
 * compared as plain strings. load checks the size first, then the JSON, then each entry, and the
 * Keep check builds on its result. cutNote stands apart: encode writes notes at full length, so a
 * caller shortens them beforehand.
 */
#include "QuarvelCodex/CodexProjectDecisionPolicy.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "QuarvelCore/CanonicalTextOrder.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

using nlohmann::ordered_json;

// Both members must be strings and the disposition must be a known one. Other members are ignored,
// so they do not survive the next encode.
std::optional<CodexProjectDecision> decisionOf(const ordered_json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto disposition = value.find("disposition");
  const auto note = value.find("note");
  if (disposition == value.end() || !disposition->is_string() || note == value.end() ||
      !note->is_string()) {
    return std::nullopt;
  }
  const auto parsed = codexProjectDispositionFromString(disposition->get_ref<const std::string&>());
  if (!parsed) return std::nullopt;
  return CodexProjectDecision{*parsed, note->get<std::string>()};
}

}  // namespace

std::string CodexProjectDecisionPolicy::standardizedPath(std::string_view folder) {
  std::vector<std::string_view> kept;
  for (const std::string_view piece : pathPieces(folder)) {
    if (piece == ".") continue;
    if (piece == "..") {
      // A ".." cancels only a real name before it. "/a/../../b" drops "a", ignores the second ".."
      // at the root and gives "/b"; the relative "a/../../b" gives "../b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!folder.starts_with('/')) {
        kept.push_back(piece);  // a relative path keeps what it can't resolve
      }
      continue;
    }
    kept.push_back(piece);
  }
  std::string path = folder.starts_with('/') ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) path += '/';
    path += kept[i];
  }
  if (path.empty()) path = '.';
  return path;
}

std::string CodexProjectDecisionPolicy::key(std::string_view folder) {
  return CanonicalTextOrder::key(standardizedPath(folder));
}

std::string CodexProjectDecisionPolicy::cutNote(std::string_view note) {
  const auto text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(note.data(), static_cast<int32_t>(note.size())));
  if (static_cast<std::size_t>(text.length()) <= maximumNoteCharacters) {
    // No more code units than the limit: no more clusters either.
    return std::string(note);
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> clusters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without an iterator the note stays whole rather than being cut inside a character.
  if (U_FAILURE(status)) return std::string(note);
  clusters->setText(text);
  std::size_t count = 0;
  int32_t end = clusters->first();
  while (count < maximumNoteCharacters) {
    const int32_t next = clusters->next();
    // 300 code units forming 150 clusters run out here and come back unchanged. With 281 clusters
    // the loop ends with `end` just after the 280th.
    if (next == icu::BreakIterator::DONE) return std::string(note);
    end = next;
    ++count;
  }
  std::string cut;
  text.tempSubString(0, end).toUTF8String(cut);
  return cut;
}

std::expected<CodexProjectDecisionMap, CodexProjectDecisionsUnreadable>
CodexProjectDecisionPolicy::load(const PreferenceStore& defaults) {
  const auto stored = defaults.get(preferenceKey);
  if (!stored) return CodexProjectDecisionMap{};
  if (stored->size() > maximumBytes) {
    return std::unexpected(CodexProjectDecisionsUnreadable::tooLarge);
  }
  // The parser refuses malformed UTF-8 as well as malformed JSON.
  const auto document = ordered_json::parse(*stored, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    return std::unexpected(CodexProjectDecisionsUnreadable::malformed);
  }
  CodexProjectDecisionMap decisions;
  for (const auto& [path, value] : document.items()) {
    auto decision = decisionOf(value);
    // One bad entry spoils the whole document.
    if (!decision) return std::unexpected(CodexProjectDecisionsUnreadable::malformed);
    // The key is worked out again on reading. When two stored spellings reach the same key, the
    // later entry in the document wins.
    decisions[key(path)] = std::move(*decision);
  }
  return decisions;
}

std::string CodexProjectDecisionPolicy::encode(const CodexProjectDecisionMap& decisions) {
  ordered_json document = ordered_json::object();
  for (const auto& [path, decision] : decisions) {
    document[path] = {{"disposition", toString(decision.disposition)}, {"note", decision.note}};
  }
  // Notes hold only what the user typed, which arrives as UTF-8; anything
  // else is written as replacement characters rather than lost.
  return document.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

bool CodexProjectDecisionPolicy::isProtected(std::string_view folder,
                                             const PreferenceStore& defaults) {
  const auto decisions = load(defaults);
  if (!decisions) return true;
  const std::string target = key(folder);
  for (const auto& [path, decision] : *decisions) {
    if (decision.disposition != CodexProjectDisposition::keep) continue;
    // The added slash keeps the match to whole path components: Keep on "/src/app" covers
    // "/src/app/lib" and "/src", but not "/src/app2".
    if (target == path || target.starts_with(path + "/") || path.starts_with(target + "/")) {
      return true;
    }
  }
  return false;
}

}  // namespace quarvel
