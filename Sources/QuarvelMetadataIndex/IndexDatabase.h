#pragma once

// The index's stored database: the JSON document inside "index.qvx" and the
// rules every database read back must meet. Internal to the index library and
// its tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelMetadataIndex/IndexDate.h"

namespace quarvel::index {

inline constexpr std::int64_t schemaVersion = 1;
inline constexpr std::int64_t policyVersion = 1;
inline constexpr std::size_t maximumScopes = 8;
inline constexpr std::size_t maximumRecords = 200;
inline constexpr std::size_t maximumSourcePathBytes = 4096;
inline constexpr std::size_t recordIDBytes = 64;

// The kinds of place a source folder is.
bool isCategory(std::string_view category);

// What the analysis of a scope saw, copied from it and never validated.
struct Coverage {
  std::int64_t visited = 0;
  std::int64_t filesObserved = 0;
  std::int64_t logicalBytesObserved = 0;
  bool logicalBytesOverflow = false;
  bool traversalFinished = false;
  std::int64_t sourceRetained = 0;
  std::int64_t sourceMatched = 0;
  std::int64_t omitted = 0;
  bool candidateRetentionLimited = false;
  bool directoryLimit = false;
  bool cancelled = false;
  bool budgetStopped = false;
  std::int64_t indexRowsOmitted = 0;  // rows the index itself did not keep

  bool operator==(const Coverage&) const = default;
};

// One sampled entry of a scope.
struct Record {
  std::string id;  // HMAC-SHA256 in hexadecimal
  std::string relativePath;
  std::string kind;  // "folder" or "file"
  std::int64_t logicalBytes = 0;
  std::optional<std::int64_t> modificationAgeDaysAtObservation;
  std::vector<std::string> reasons;

  bool operator==(const Record&) const = default;
};

// One indexed source folder.
struct Scope {
  std::string id;  // upper-case UUID text when made here
  std::string sourcePath;
  std::string category;
  IndexDate observedAt{};
  std::int64_t policyVersion = index::policyVersion;
  Coverage coverage;
  std::vector<Record> records;

  bool operator==(const Scope&) const = default;
};

struct Database {
  std::int64_t schemaVersion = index::schemaVersion;
  std::vector<Scope> scopes;

  bool operator==(const Database&) const = default;
};

// Compact JSON with sorted keys; an absent age is left out. No value when a
// text is not UTF-8, which the path rules keep out of every stored database.
std::optional<std::string> encode(const Database& database);

// The database a JSON document describes: every listed key present with its
// type, unlisted keys ignored. No value for anything else.
std::optional<Database> parse(std::string_view json);

// Whether a database meets every rule of a stored one (versions, counts,
// unique ids, paths, categories, record kinds, sizes and ids).
bool meetsRules(const Database& database);

}  // namespace quarvel::index
