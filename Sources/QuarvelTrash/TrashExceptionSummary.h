#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelTrash/TrashAdvancedOptions.h"
#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {

// One entry that a review records only because the user accepted an
// exception.
struct TrashExceptionExample {
  enum class Kind { projectMetadata, symbolicLink, sharedWrite };

  std::string path;  // relative to the picked entry; the picked entry itself by its name
  Kind kind = Kind::projectMetadata;

  bool operator==(const TrashExceptionExample&) const = default;

  // The path followed directly by the kind's name.
  std::string id() const;
};

std::string_view toString(TrashExceptionExample::Kind kind);

// What the accepted exceptions let through in one reviewed tree, so that the
// user sees it before confirming: counts, never capped, and the first twelve
// examples in path order.
struct TrashExceptionSummary {
  static constexpr std::size_t mostExamples = 12;

  std::int64_t projectEntries = 0;
  std::int64_t symbolicLinks = 0;
  std::int64_t sharedWriteEntries = 0;  // counted only when shared write is allowed
  std::vector<TrashExceptionExample> examples;

  bool operator==(const TrashExceptionSummary&) const = default;

  bool empty() const { return projectEntries + symbolicLinks + sharedWriteEntries == 0; }

  // The summary of a tree keyed by relative path ("" the picked entry).
  static TrashExceptionSummary build(std::string_view name,
                                     const std::map<std::string, TrashTreeStamp>& tree,
                                     const TrashAdvancedOptions& options);
};

}  // namespace quarvel
