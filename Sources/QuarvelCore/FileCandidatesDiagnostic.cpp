/*
 * Turns a folder scan into a report of large or long unmodified files. run scans once and hands a
 * successful snapshot to evaluate, which needs no scanner and can be called on its own. There each
 * observation is tested, the matches are sorted, and the first few are kept beside the full count.
 * The status then depends on how complete the scan was, not on whether anything was found.
 */
#include "QuarvelCore/FileCandidatesDiagnostic.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "QuarvelCore/CanonicalTextOrder.h"

namespace quarvel {
namespace {

using Clock = std::chrono::system_clock;

bool isValidUTF8(std::string_view text) {
  // A preflight conversion reports ill-formed input without writing anything.
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  // With no output buffer, ICU reports an overflow for ordinary non-empty text, so testing for any
  // failure would reject good paths.
  return status != U_INVALID_CHAR_FOUND;
}

// Every piece between slashes must be a real name: no empty piece (leading,
// trailing or doubled slash), no "." or "..". A path that is not UTF-8 cannot
// be shown or written to a report either.
bool isUsablePath(std::string_view path) {
  if (!isValidUTF8(path)) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('/', start);
    const std::string_view piece =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // The piece is tested before the end of the path is accepted, so "a/" fails on its empty last
    // piece and an empty path fails at once.
    if (piece.empty() || piece == "." || piece == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::optional<FileCandidate> candidateFor(const FileObservation& observation,
                                          Clock::time_point now) {
  if (observation.logicalBytes < 0 || !isUsablePath(observation.relativePath)) return std::nullopt;
  const std::int64_t days = wholeDaysBetween(observation.modifiedAt, now);
  std::vector<std::string> reasons;
  // Both limits are inclusive: a file of exactly 104,857,600 bytes is large, one byte less is not.
  // The large reason is added first, which fixes the order when both apply.
  if (observation.logicalBytes >= FileCandidatesDiagnostic::largeBytes)
    reasons.emplace_back(FileCandidate::largeReason);
  if (days >= FileCandidatesDiagnostic::oldDays)
    reasons.emplace_back(FileCandidate::oldModificationReason);
  // A file that meets neither limit is no candidate.
  if (reasons.empty()) return std::nullopt;
  return FileCandidate{observation.relativePath, observation.logicalBytes, days,
                       std::move(reasons)};
}

}  // namespace

FileCandidatesDiagnostic::FileCandidatesDiagnostic(std::shared_ptr<FileScanning> scanner)
    : scanner_(std::move(scanner)) {
  if (!scanner_) throw std::invalid_argument("FileCandidatesDiagnostic needs a scanner");
}

FileCandidatesReport FileCandidatesDiagnostic::run(Clock::time_point now) {
  const auto snapshot = scanner_->scan();
  // Only a scan with no snapshot at all ends here; a cancelled or cut one still goes through
  // evaluate.
  if (!snapshot) {
    FileCandidatesReport report;
    report.status = DiagnosticStatus::unavailable;
    report.message =
        "No fue posible analizar la carpeta. Usa una ruta absoluta accesible, sin enlaces "
        "simbólicos ni componentes ..; no se admite la raíz del sistema.";
    return report;
  }
  return evaluate(*snapshot, now);
}

FileCandidatesReport FileCandidatesDiagnostic::evaluate(const FileScanSnapshot& snapshot,
                                                        Clock::time_point now) {
  struct Keyed {
    std::string orderKey;
    FileCandidate candidate;
  };
  std::vector<Keyed> found;
  for (const auto& observation : snapshot.files) {
    if (auto candidate = candidateFor(observation, now)) {
      // Braced initialisers are evaluated from left to right, so the key is built from the path
      // before the candidate is moved away.
      found.push_back({CanonicalTextOrder::key(candidate->relativePath), std::move(*candidate)});
    }
  }
  // Largest first, with equal sizes in path order. The keys are computed once per candidate
  // because a sort compares each of them several times.
  std::stable_sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) {
    if (a.candidate.logicalBytes != b.candidate.logicalBytes)
      return a.candidate.logicalBytes > b.candidate.logicalBytes;
    return a.orderKey < b.orderKey;
  });

  FileCandidatesReport report;
  report.visitedEntries = snapshot.visitedEntries;
  report.omittedEntries = snapshot.omittedEntries;
  report.truncated = snapshot.truncated;
  // Taken before the cut: with 35 matches the report says 35 and carries the first 20.
  report.matchingCount = static_cast<std::int64_t>(found.size());
  const std::size_t kept = std::min(found.size(), keptCandidates);
  for (std::size_t index = 0; index < kept; ++index) {
    // Moving leaves the entries in found hollow, so nothing after this loop may read their
    // candidates.
    report.candidates.push_back(std::move(found[index].candidate));
  }

  // Cancellation is tested first because a cancelled scan may also have omissions or be truncated,
  // and the user's own stop is the message to show.
  if (snapshot.cancelled) {
    report.status = DiagnosticStatus::unavailable;
    report.message =
        "Análisis cancelado por el usuario. Se conservan candidatos parciales; no implican que "
        "los archivos sean innecesarios.";
    report.cancelled = true;
  } else if (snapshot.omittedEntries > 0 || snapshot.truncated) {
    report.status = DiagnosticStatus::unavailable;
    report.message =
        "Análisis parcial; revisa los límites y omisiones. Los candidatos no son archivos "
        "innecesarios ni espacio recuperable garantizado.";
  } else {
    report.status = DiagnosticStatus::ok;
    report.message =
        "Análisis completado dentro del alcance definido. Los candidatos requieren revisión: "
        "tamaño y fecha de modificación no determinan si un archivo es innecesario.";
  }
  return report;
}

}  // namespace quarvel
