#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "QuarvelEngine/LocationContext.h"

namespace quarvel {

// The gate every reading, exploration or clean-up asks before it touches a
// folder the user named. Judged by the path's letters alone: nothing is
// resolved and ".." is never interpreted. Any doubt refuses.
class AnalysisPathPolicy {
 public:
  // Resolves the user's temporary folder afresh whenever a protected root is
  // met, since only that folder may be read below one.
  static bool allows(std::string_view path, const LocationContext& context);

  // The same judgement with the temporary folder already resolved (by
  // LocationDiscovery::resolve), for a walk that asks for every entry.
  static bool allows(std::string_view path, std::string_view home,
                     const std::optional<std::string>& temporaryFolder);

 private:
  enum class Verdict { allowed, refused, protectedRoot };
  static Verdict judge(std::string_view path, std::string_view home, std::string& normal);
  static bool insideTemporaryFolder(const std::string& normal,
                                    const std::optional<std::string>& temporaryFolder);
};

}  // namespace quarvel
