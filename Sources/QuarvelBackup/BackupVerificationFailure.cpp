/*
 * Gives each verification failure the text of its own enumerator, with no default in the switch so
 * that a compiler can warn about an unhandled case.
 */
#include "QuarvelBackup/BackupVerificationFailure.h"

namespace quarvel {

std::string_view toString(BackupVerificationFailure failure) {
  switch (failure) {
    case BackupVerificationFailure::sizeOrType: return "sizeOrType";
    case BackupVerificationFailure::digest: return "digest";
    case BackupVerificationFailure::attributes: return "attributes";
    case BackupVerificationFailure::metadataChanged: return "metadataChanged";
  }
  return "sizeOrType";
}

}  // namespace quarvel
