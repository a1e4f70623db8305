/*
 * Turns a request to show something in the file manager into a checked path, leaving both the
 * check and its refusal to FolderInspection.
 */
#include "UI/Diagnostics/DiagnosticsReveal.h"

#include "QuarvelDiagnostics/FolderInspection.h"

namespace quarvel {

std::optional<std::string> folderRevealTarget(bool busy, const std::optional<std::string>& folder,
                                              std::optional<std::string_view> child,
                                              const LocationContext& context) {
  // Has to come before the check, since *folder may only be read when it holds a value.
  if (busy || !folder) return std::nullopt;
  return FolderInspection::validated(*folder, child, context);
}

std::optional<std::string> fileRevealTarget(bool busy, const std::optional<std::string>& folder,
                                            std::string_view name, const LocationContext& context) {
  if (busy || !folder) return std::nullopt;
  return FolderInspection::validatedFile(*folder, name, context);
}

}  // namespace quarvel
