#include "QuarvelCodex/CodexProjectCleanup.h"

namespace quarvel {

CodexCleanupResult<void> CodexProjectCleanup::checkActivity(
    const std::string& root, const CodexProcessReferenceReader& reader) {
  const CodexProcessReferences references = reader();
  // Hidden processes are counted but cannot be judged by anyone; any other
  // gap means the answer cannot clear the project.
  if (references.unknown) return refuse(CodexCleanupFailure::verification);
  const std::string below = root + "/";
  bool active = false;
  ProcessHolders holders;
  for (std::size_t index = 0; index < references.paths.size(); ++index) {
    const std::string& path = references.paths[index];
    if (path != root && !path.starts_with(below)) continue;
    active = true;
    if (index >= references.holders.size()) break;
    if (!holders.add(references.holders[index])) break;
  }
  if (!active) return {};
  CodexCleanupError error = CodexCleanupError::of(CodexCleanupFailure::active);
  error.holders = holders.list();
  return std::unexpected(std::move(error));
}

}  // namespace quarvel
