/*
 * Decides whether a hidden name counts as project metadata, by the name alone or, for names tied
 * to node_modules, by the folders above it.
 */
#include "QuarvelTrash/TrashAdvancedOptions.h"

#include <algorithm>

#include "QuarvelSystem/PathText.h"

namespace quarvel {

bool TrashAdvancedOptions::isProjectEntry(std::string_view name, std::string_view relativePath) {
  if (std::ranges::find(projectMetadataNames, name) != projectMetadataNames.end()) return true;
  if (std::ranges::find(nodeModulesNames, name) == nodeModulesNames.end()) return false;
  std::vector<std::string_view> pieces = pathPieces(relativePath);
  if (pieces.empty()) return false;
  // Drops the entry's own name so that only folders above it count: "node_modules/.bin" leaves
  // "node_modules" and passes, while ".bin" leaves nothing and fails.
  pieces.pop_back();
  return std::ranges::find(pieces, "node_modules") != pieces.end();
}

}  // namespace quarvel
