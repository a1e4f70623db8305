#include "QuarvelCodex/CodexProjectCleanup.h"

namespace quarvel {

CodexCleanupResult<void> CodexProjectCleanup::checkActivity(
    const std::string& root, const CodexProcessReferenceReader& reader) {
  const CodexProcessReferences references = reader();
  // Hidden processes are counted but cannot be judged by anyone; any other
  // gap means the answer cannot clear the project.
  if (references.unknown) return refuse(CodexCleanupFailure::verification);
  const std::string below = root + "/";
  for (const std::string& path : references.paths) {
    if (path == root || path.starts_with(below)) return refuse(CodexCleanupFailure::active);
  }
  return {};
}

}  // namespace quarvel
