/*
 * Moves errors between the variants the backup operations return and takes them apart again. A
 * load error widens to a cause; an operation error, bare or wrapped with its folder, is opened by
 * causeOf and locationOf. The cause can then be narrowed to the engine's own case or named by
 * domainOf and caseOf for diagnostics.
 */
#include "QuarvelBackup/BackupFailure.h"

namespace quarvel {
namespace {

// Joins the lambdas' call operators into one overload set, so std::visit picks by the held type; a
// new alternative in BackupCause without a handler fails to compile.
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};

}  // namespace

BackupCause causeOfLoad(const BackupLoadError& error) {
  if (const auto* decoding = std::get_if<ManifestDecodingError>(&error)) return *decoding;
  return std::get<BackupError>(error);
}

// The reference points into `error`, so it is valid only while that object lives unchanged.
const BackupCause& causeOf(const BackupOperationError& error) {
  if (const auto* failure = std::get_if<BackupFailure>(&error)) return failure->cause;
  return std::get<BackupCause>(error);
}

std::optional<std::string> locationOf(const BackupOperationError& error) {
  if (const auto* failure = std::get_if<BackupFailure>(&error)) return failure->location;
  return std::nullopt;
}

std::optional<BackupError> backupErrorOf(const BackupCause& cause) {
  if (const auto* error = std::get_if<BackupError>(&cause)) return *error;
  return std::nullopt;
}

std::string_view domainOf(const BackupCause& cause) {
  return std::visit(
      Overloaded{
          [](BackupError) { return std::string_view("BackupError"); },
          [](TrashSafetyError) { return std::string_view("TrashSafetyError"); },
          [](const TrashReviewFailure&) { return std::string_view("TrashReviewFailure"); },
          [](const BackupVolumeIssue&) { return std::string_view("BackupVolumeIssue"); },
          [](BackupVerificationFailure) { return std::string_view("BackupVerificationFailure"); },
          [](const ManifestDecodingError&) { return std::string_view("ManifestDecodingError"); },
          [](BookmarkResolutionError) { return std::string_view("BookmarkResolutionError"); },
          [](const MoveJournalRefusal&) { return std::string_view("MoveJournalRefusal"); }},
      cause);
}

// A decoding error holds free text and no case, so one fixed name stands for all of them.
std::string_view caseOf(const BackupCause& cause) {
  return std::visit(
      Overloaded{[](BackupError error) { return toString(error); },
                 [](TrashSafetyError error) { return toString(error); },
                 [](const TrashReviewFailure& failure) { return toString(failure.reason); },
                 [](const BackupVolumeIssue& issue) { return toString(issue.kind); },
                 [](BackupVerificationFailure failure) { return toString(failure); },
                 [](const ManifestDecodingError&) { return std::string_view("dataCorrupted"); },
                 [](BookmarkResolutionError error) { return toString(error); },
                 [](const MoveJournalRefusal& refusal) { return toString(refusal.problem); }},
      cause);
}

}  // namespace quarvel
