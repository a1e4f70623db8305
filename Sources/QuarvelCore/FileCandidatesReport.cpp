#include "QuarvelCore/FileCandidatesReport.h"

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

  // Each candidate sits two levels deep: its lines move in by two margins.
  const std::string itemBreak = pretty ? "\n" + margin + margin : "";
  std::string item;
  out << '[';
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) out << ',';
    out << itemBreak;
    item = candidates[i].toJSON().dump(indent);
    std::size_t from = 0;
    for (std::size_t line = item.find('\n'); line != std::string::npos;
         line = item.find('\n', from)) {
      out.write(item.data() + from, static_cast<std::streamsize>(line - from));
      out << itemBreak;
      from = line + 1;
    }
    out.write(item.data() + from, static_cast<std::streamsize>(item.size() - from));
  }
  if (pretty) out << '\n' << margin;
  out << ']';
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
