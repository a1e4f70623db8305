/*
 * Goes through a reviewed tree once and gathers the counts and the examples in the same pass. The
 * shared `example` helper stops adding once the list is full, while the counters beside each call
 * keep rising.
 */
#include "QuarvelTrash/TrashExceptionSummary.h"

namespace quarvel {
namespace {

std::string_view lastComponent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string_view toString(TrashExceptionExample::Kind kind) {
  switch (kind) {
    case TrashExceptionExample::Kind::projectMetadata: return "projectMetadata";
    case TrashExceptionExample::Kind::symbolicLink: return "symbolicLink";
    case TrashExceptionExample::Kind::sharedWrite: return "sharedWrite";
  }
  // The cases above cover each named kind, so only a value outside the enumeration gets here.
  return "projectMetadata";
}

std::string TrashExceptionExample::id() const {
  return path + std::string(toString(kind));
}

TrashExceptionSummary TrashExceptionSummary::build(
    std::string_view name, const std::map<std::string, TrashTreeStamp>& tree,
    const TrashAdvancedOptions& options) {
  TrashExceptionSummary summary;
  auto example = [&](const std::string& key, TrashExceptionExample::Kind kind) {
    if (summary.examples.size() < mostExamples) {
      summary.examples.push_back({key.empty() ? std::string(name) : key, kind});
    }
  };
  // The map's order is byte order, "" first, so the examples are the first
  // ones by path and not by the order of the walk.
  for (const auto& [key, stamp] : tree) {
    // The picked entry itself is not counted as a project item. This test is separate from the
    // next one, so a link with a project name adds to both counts and gives two examples.
    if (!key.empty() && options.includeProjectItems &&
        TrashAdvancedOptions::isProjectEntry(lastComponent(key), key)) {
      ++summary.projectEntries;
      example(key, TrashExceptionExample::Kind::projectMetadata);
    }
    // Links are counted whatever the options say. They are kept out of the shared write test
    // because Linux reports mode 0777 for a link, which would match 022 every time.
    if (stamp.symbolicLinkTarget) {
      ++summary.symbolicLinks;
      example(key, TrashExceptionExample::Kind::symbolicLink);
    } else if (options.allowOwnedSharedWrite && (stamp.mode & 022) != 0) {
      ++summary.sharedWriteEntries;
      example(key, TrashExceptionExample::Kind::sharedWrite);
    }
  }
  return summary;
}

}  // namespace quarvel
