#include "QuarvelCore/FileCandidatesReport.h"

#include <array>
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

void appendInteger(std::string& out, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  out.append(digits, end);
}

// A line break followed by up to this many spaces, appended in one piece.
constexpr std::size_t breakSpaces = 64;
constexpr auto lineBreak = [] {
  std::array<char, breakSpaces + 1> text{};
  text.fill(' ');
  text[0] = '\n';
  return text;
}();

void appendLineBreak(std::string& out, std::size_t spaces) {
  if (spaces <= breakSpaces) {
    out.append(lineBreak.data(), spaces + 1);
  } else {
    out += '\n';
    out.append(spaces, ' ');
  }
}

// One candidate in the encoder's layout, nested `depth` levels deep:
// FileCandidate::toJSON().dump(indent) with its lines moved in by `depth`
// indents.
void appendCandidate(std::string& out, const FileCandidate& candidate, int indent, int depth) {
  const bool pretty = indent >= 0;
  const std::size_t step = pretty ? static_cast<std::size_t>(indent) : 0;
  const std::size_t base = step * static_cast<std::size_t>(depth);
  // Pretty text breaks the line before every member and element and before
  // a closing bracket of a non-empty container; compact text never does.
  auto lineAt = [&](std::size_t level) {
    if (pretty) appendLineBreak(out, base + level * step);
  };
  // `key` holds the member's quoted name and colon: one piece to append.
  auto member = [&](std::string_view key, bool first) {
    if (!first) out += ',';
    lineAt(1);
    out += key;
    if (pretty) out += ' ';
  };
  out += '{';
  member("\"relativePath\":", true);
  appendJSONString(out, candidate.relativePath);
  member("\"logicalBytes\":", false);
  appendInteger(out, candidate.logicalBytes);
  member("\"ageDays\":", false);
  appendInteger(out, candidate.ageDays);
  member("\"reasons\":", false);
  out += '[';
  for (std::size_t i = 0; i < candidate.reasons.size(); ++i) {
    if (i > 0) out += ',';
    lineAt(2);
    appendJSONString(out, candidate.reasons[i]);
  }
  if (!candidate.reasons.empty()) lineAt(1);
  out += ']';
  lineAt(0);
  out += '}';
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

  // Each candidate sits two levels deep, written straight into a text that is
  // flushed now and then: no JSON tree is built for it.
  std::string text = "[";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) text += ',';
    if (pretty) appendLineBreak(text, 2 * margin.size());
    appendCandidate(text, candidates[i], indent, 2);
    if (text.size() >= 1 << 15) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  if (pretty) text += '\n' + margin;
  text += ']';
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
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
