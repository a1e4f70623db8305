#pragma once

#include <cstddef>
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

  // The rules read no further than a path's first this many pieces ("."
  // pieces aside), so with the same home and temporary folder every path
  // below an allowed path of at least this many pieces is allowed as well.
  static constexpr std::size_t decisivePieces = 3;

 private:
  enum class Verdict { allowed, refused, protectedRoot };
  static Verdict judge(std::string_view path, std::string_view home);
  static bool insideTemporaryFolder(std::string_view path,
                                    const std::optional<std::string>& temporaryFolder);
};

}  // namespace quarvel
