#include "QuarvelCore/FileCandidatesReport.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "QuarvelCore/JSONFields.h"
#include "QuarvelCore/ReportHead.h"

namespace quarvel {

namespace {

// The report with its candidates, or with an empty list in their place.
nlohmann::ordered_json reportJSON(const FileCandidatesReport& report, bool withCandidates) {
  nlohmann::ordered_json json;
  writeReportHead(json, {report.schemaVersion, report.diagnosticID, report.status, report.message});
  json["visitedEntries"] = report.visitedEntries;
  json["omittedEntries"] = report.omittedEntries;
  json["truncated"] = report.truncated;
  json["matchingCount"] = report.matchingCount;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  if (withCandidates) {
    for (const auto& candidate : report.candidates) list.push_back(candidate.toJSON());
  }
  json["candidates"] = std::move(list);
  writeCancelled(json, report.cancelled);
  return json;
}

// True when no byte of `text` needs an escape: printable ASCII (DEL
// included, as the encoder leaves it) other than quote and backslash. Eight
// bytes at a time: paths are long and nearly always plain.
bool isPlainJSONText(std::string_view text) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  // Some byte of `word` is zero; exact, since only the existence is asked.
  const auto hasZero = [](std::uint64_t word) { return ((word - ones) & ~word & highs) != 0; };
  const char* bytes = text.data();
  const std::size_t size = text.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time: as signed bytes, one comparison below 0x20
  // finds both the control bytes and every byte from 0x80 up.
  if (size >= sizeof(__m128i)) {
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    auto special = [&](const char* at) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      return _mm_or_si128(
          _mm_cmplt_epi8(block, space),
          _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
    };
    __m128i found = _mm_setzero_si128();
    for (std::size_t at = 0; at + sizeof(__m128i) < size; at += sizeof(__m128i)) {
      found = _mm_or_si128(found, special(bytes + at));
    }
    // The last sixteen bytes, overlapping what was read, cover the rest.
    found = _mm_or_si128(found, special(bytes + size - sizeof(__m128i)));
    return _mm_movemask_epi8(found) == 0;
  }
#endif
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= size; i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    // With no high bit set, a byte below 0x20 is one that subtracting 0x20
    // takes below zero.
    if ((word & highs) != 0 || ((word - 0x20 * ones) & ~word & highs) != 0 ||
        hasZero(word ^ ('"' * ones)) || hasZero(word ^ ('\\' * ones))) {
      return false;
    }
  }
  for (; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') return false;
  }
  return true;
}

// A JSON string as the encoder writes it. Printable ASCII without quote or
// backslash needs no escape and is copied; anything else goes through the
// encoder itself, so escapes and its refusal of broken UTF-8 stay its own.
void appendJSONString(std::string& out, std::string_view text) {
  if (!isPlainJSONText(text)) {
    out += nlohmann::ordered_json(text).dump();
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// Appends to a string; a text that needs escapes goes through the encoder.
struct StringOut {
  std::string& text;

  void put(char c) { text += c; }
  void put(std::string_view piece) { text += piece; }
  void string(std::string_view value) { appendJSONString(text, value); }
  void integer(std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    text.append(digits, end);
  }
  void lineBreak(std::size_t spaces) {
    text += '\n';
    text.append(spaces, ' ');
  }
};

// Writes at a cursor into room made beforehand (see plainCandidateRoom), no
// check per byte. Its texts are plain: they are copied between quotes.
struct CursorOut {
  char* at;

  void put(char c) { *at++ = c; }
  void put(std::string_view piece) {
    std::memcpy(at, piece.data(), piece.size());
    at += piece.size();
  }
  void string(std::string_view value) {
    put('"');
    put(value);
    put('"');
  }
  void integer(std::int64_t value) { at = std::to_chars(at, at + 20, value).ptr; }
  // A short indent is one fixed sixteen-byte copy; the room holds the
  // overshoot, which what follows writes over.
  void lineBreak(std::size_t spaces) {
    static constexpr char sixteenSpaces[] = "                ";
    *at++ = '\n';
    if (spaces <= 16) {
      std::memcpy(at, sixteenSpaces, 16);
    } else {
      std::memset(at, ' ', spaces);
    }
    at += spaces;
  }
};

// One candidate in the encoder's layout, nested `depth` levels deep:
// FileCandidate::toJSON().dump(indent) with its lines moved in by `depth`
// indents.
template <typename Out>
void layCandidate(Out& out, const FileCandidate& candidate, int indent, int depth) {
  const bool pretty = indent >= 0;
  const std::size_t step = pretty ? static_cast<std::size_t>(indent) : 0;
  const std::size_t base = step * static_cast<std::size_t>(depth);
  // Pretty text breaks the line before every member and element and before
  // a closing bracket of a non-empty container; compact text never does.
  auto lineAt = [&](std::size_t level) {
    if (pretty) out.lineBreak(base + level * step);
  };
  // `key` holds the member's quoted name and colon: one piece to append.
  auto member = [&](std::string_view key, bool first) {
    if (!first) out.put(',');
    lineAt(1);
    out.put(key);
    if (pretty) out.put(' ');
  };
  out.put('{');
  member("\"relativePath\":", true);
  out.string(candidate.relativePath);
  member("\"logicalBytes\":", false);
  out.integer(candidate.logicalBytes);
  member("\"ageDays\":", false);
  out.integer(candidate.ageDays);
  member("\"reasons\":", false);
  out.put('[');
  for (std::size_t i = 0; i < candidate.reasons.size(); ++i) {
    if (i > 0) out.put(',');
    lineAt(2);
    out.string(candidate.reasons[i]);
  }
  if (!candidate.reasons.empty()) lineAt(1);
  out.put(']');
  lineAt(0);
  out.put('}');
}

// Room enough for a candidate whose texts need no escape, with the comma and
// line break before it, its lines moved in by at most `margin` spaces: the
// texts, their quotes and commas, and for the rest a generous allowance
// (keys, brackets, two integers of at most 20 characters, the sixteen bytes
// a line break may write past its end).
std::size_t plainCandidateRoom(const FileCandidate& candidate, std::size_t margin) {
  std::size_t room = 128 + 16 + candidate.relativePath.size();
  for (const auto& reason : candidate.reasons) room += reason.size() + 3;
  return room + (candidate.reasons.size() + 7) * (margin + 1);
}

bool isPlainCandidate(const FileCandidate& candidate) {
  return isPlainJSONText(candidate.relativePath) &&
         std::ranges::all_of(candidate.reasons, isPlainJSONText);
}

}  // namespace

nlohmann::ordered_json FileCandidatesReport::toJSON() const {
  return reportJSON(*this, true);
}

void FileCandidatesReport::writeJSON(std::ostream& out, int indent) const {
  const std::string outline = reportJSON(*this, false).dump(indent);
  if (candidates.empty()) {
    out << outline;
    return;
  }
  // The empty list of the outline is replaced by the candidates. The key is
  // found by its text: inside a string value a quote is always escaped.
  const bool pretty = indent >= 0;
  const std::string margin = pretty ? std::string(static_cast<std::size_t>(indent), ' ') : "";
  const std::string key = pretty ? "\n" + margin + "\"candidates\": " : "\"candidates\":";
  const std::size_t list = outline.find(key + "[]") + key.size();
  out.write(outline.data(), static_cast<std::streamsize>(list));

  // Each candidate sits two levels deep, written straight into a buffer that
  // is flushed now and then: no JSON tree is built for it. A candidate whose
  // texts need no escape, nearly every one, is written at a cursor into room
  // made for it; any other is laid out as a string first.
  constexpr std::size_t flushAt = 1 << 15;
  const std::size_t deepest = 4 * margin.size();
  std::string buffer(flushAt + 4096, '\0');
  std::size_t used = 0;
  buffer[used++] = '[';
  std::string escaped;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const FileCandidate& candidate = candidates[i];
    const bool plain = isPlainCandidate(candidate);
    if (!plain) {
      escaped.clear();
      StringOut text{escaped};
      if (i > 0) text.put(',');
      if (pretty) text.lineBreak(2 * margin.size());
      layCandidate(text, candidate, indent, 2);
    }
    const std::size_t room = plain ? plainCandidateRoom(candidate, deepest) : escaped.size();
    if (buffer.size() < used + room) buffer.resize(used + room);
    if (plain) {
      CursorOut cursor{buffer.data() + used};
      if (i > 0) cursor.put(',');
      if (pretty) cursor.lineBreak(2 * margin.size());
      layCandidate(cursor, candidate, indent, 2);
      used = static_cast<std::size_t>(cursor.at - buffer.data());
    } else {
      std::memcpy(buffer.data() + used, escaped.data(), escaped.size());
      used += escaped.size();
    }
    if (used >= flushAt) {
      out.write(buffer.data(), static_cast<std::streamsize>(used));
      used = 0;
    }
  }
  buffer.resize(used);
  if (pretty) buffer += '\n' + margin;
  buffer += ']';
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  out.write(outline.data() + list + 2, static_cast<std::streamsize>(outline.size() - list - 2));
}

std::expected<FileCandidatesReport, std::string> FileCandidatesReport::fromJSON(
    const nlohmann::json& json) {
  FileCandidatesReport report;
  auto head = readReportHead(json);
  if (!head) return std::unexpected(head.error());
  assignReportHead(report, std::move(*head));

  for (auto [key, field] : {std::pair{"visitedEntries", &report.visitedEntries},
                            std::pair{"omittedEntries", &report.omittedEntries},
                            std::pair{"matchingCount", &report.matchingCount}}) {
    auto value = json_fields::int64(json, key);
    if (!value) return std::unexpected(value.error());
    *field = *value;
  }
  auto truncated = json_fields::boolean(json, "truncated");
  if (!truncated) return std::unexpected(truncated.error());
  report.truncated = *truncated;

  if (!json.contains("candidates") || !json["candidates"].is_array())
    return std::unexpected("candidates is not an array");
  for (const auto& element : json["candidates"]) {
    auto candidate = FileCandidate::fromJSON(element);
    if (!candidate) return std::unexpected("candidate: " + candidate.error());
    report.candidates.push_back(std::move(*candidate));
  }
  auto cancelled = readCancelled(json);
  if (!cancelled) return std::unexpected(cancelled.error());
  report.cancelled = *cancelled;
  return report;
}

}  // namespace quarvel
