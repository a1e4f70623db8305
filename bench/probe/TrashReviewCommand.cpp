/*
 * Prints the review plan for chosen entries of a folder as JSON without carrying it out. Arguments
 * are options, then the root, then names; prepareTrashReview does the exploring and checking, and
 * its failure is printed in place of a plan.
 */
#include <string>
#include <vector>

#include "ProbeCommand.h"
#include "TrashProbe.h"

namespace quarvel::probe::trash_review {

constexpr const char* usage = "[--project-items] [--shared-write] <root> <name>...";

// The review plan of picked entries of an explored folder; nothing moves.
int trashReview(const std::vector<std::string>& arguments) {
  quarvel::TrashAdvancedOptions options;
  std::size_t next = 0;
  // Stops at the first argument that does not begin with two dashes, so anything after the root is
  // taken as a name.
  for (; next < arguments.size() && arguments[next].starts_with("--"); ++next) {
    if (arguments[next] == "--project-items") {
      options.includeProjectItems = true;
    } else if (arguments[next] == "--shared-write") {
      options.allowOwnedSharedWrite = true;
    } else {
      return quarvel::probe::printUsage("unknown option " + arguments[next] +
                                        "; usage: quarvel-probe trash-review " + usage);
    }
  }
  // With only a root left the difference is 1, and the usage is printed.
  if (arguments.size() - next < 2) {
    return quarvel::probe::printUsage(std::string("usage: quarvel-probe trash-review ") + usage);
  }
  const std::string& root = arguments[next];
  const std::vector<std::string> names(arguments.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                                       arguments.end());
  auto plan = quarvel::probe::prepareTrashReview(root, names, options);
  if (!plan) return quarvel::probe::printFailure(plan.error());
  return quarvel::probe::printDocument({{"plan", quarvel::probe::planJSON(*plan)}});
}

const bool registered = registerCommand("trash-review", {usage, trashReview});

}  // namespace quarvel::probe::trash_review
