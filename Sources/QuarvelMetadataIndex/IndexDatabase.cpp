/*
 * Turns the index database into JSON text and back, and checks the limits a stored one has to
 * meet. Reading takes two steps: parse looks only at shape, meaning keys and types, and builds the
 * structs from the top down, giving up on the whole document at the first bad piece. meetsRules
 * then judges values such as versions, counts and paths, so a caller that reads a database needs
 * both, in that order. encode writes what it is given without calling meetsRules.
 */
#include "QuarvelMetadataIndex/IndexDatabase.h"

#include <array>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "QuarvelCore/Uuid.h"
#include "QuarvelMetadataIndex/MetadataIndex.h"

namespace quarvel::index {
namespace {

// nlohmann::json keeps its keys in a sorted map, so the text comes out with
// sorted keys.
using Json = nlohmann::json;

constexpr std::array<std::string_view, 4> categories = {"manual", "downloads", "temporary", "home"};

// Field readers that refuse a missing key or another type.
class Reader {
 public:
  // Only a reference is kept, and array() and object() return pointers into the same value, so the
  // JSON must outlive the reader and everything it hands out. The parse functions test is_object()
  // before they make a reader.
  explicit Reader(const Json& object) : object_(object) {}

  bool integer(const char* key, std::int64_t& value) const {
    const Json* field = find(key);
    if (field == nullptr) return false;
    // is_number_integer() is also true for unsigned values, and the parser stores non-negative
    // numbers as unsigned, hence the second test. So -5 is read here and 5 in the branch below,
    // where 9223372036854775808 is refused because it does not fit. A number such as 1.0 is a
    // float and fails both.
    if (field->is_number_integer() && !field->is_number_unsigned()) {
      value = field->get<std::int64_t>();
      return true;
    }
    if (field->is_number_unsigned()) {
      const auto unsigned_ = field->get<std::uint64_t>();
      if (unsigned_ > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return false;
      }
      value = static_cast<std::int64_t>(unsigned_);
      return true;
    }
    return false;
  }

  bool boolean(const char* key, bool& value) const {
    const Json* field = find(key);
    if (field == nullptr || !field->is_boolean()) return false;
    value = field->get<bool>();
    return true;
  }

  bool text(const char* key, std::string& value) const {
    const Json* field = find(key);
    if (field == nullptr || !field->is_string()) return false;
    value = field->get<std::string>();
    return true;
  }

  bool date(const char* key, IndexDate& value) const {
    std::string written;
    if (!text(key, written)) return false;
    const auto parsed = parseIndexDate(written);
    if (!parsed) return false;
    value = *parsed;
    return true;
  }

  // Items are appended as they are read, so a failure halfway leaves the earlier ones in values;
  // parseRecord then drops the whole record.
  bool texts(const char* key, std::vector<std::string>& values) const {
    const Json* field = find(key);
    if (field == nullptr || !field->is_array()) return false;
    for (const Json& item : *field) {
      if (!item.is_string()) return false;
      values.push_back(item.get<std::string>());
    }
    return true;
  }

  // A present null reads as absent, as an optional value does.
  bool optionalInteger(const char* key, std::optional<std::int64_t>& value) const {
    const Json* field = find(key);
    if (field == nullptr || field->is_null()) return true;
    std::int64_t read = 0;
    // Only a missing key or null counts as absent; a value of another type, such as a text, still
    // fails the read.
    if (!integer(key, read)) return false;
    value = read;
    return true;
  }

  const Json* array(const char* key) const {
    const Json* field = find(key);
    return field != nullptr && field->is_array() ? field : nullptr;
  }

  const Json* object(const char* key) const {
    const Json* field = find(key);
    return field != nullptr && field->is_object() ? field : nullptr;
  }

 private:
  const Json* find(const char* key) const {
    auto found = object_.find(key);
    return found == object_.end() ? nullptr : &*found;
  }

  const Json& object_;
};

std::optional<Coverage> parseCoverage(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  const Reader read(json);
  Coverage c;
  if (!read.integer("visited", c.visited) || !read.integer("filesObserved", c.filesObserved) ||
      !read.integer("logicalBytesObserved", c.logicalBytesObserved) ||
      !read.boolean("logicalBytesOverflow", c.logicalBytesOverflow) ||
      !read.boolean("traversalFinished", c.traversalFinished) ||
      !read.integer("sourceRetained", c.sourceRetained) ||
      !read.integer("sourceMatched", c.sourceMatched) || !read.integer("omitted", c.omitted) ||
      !read.boolean("candidateRetentionLimited", c.candidateRetentionLimited) ||
      !read.boolean("directoryLimit", c.directoryLimit) ||
      !read.boolean("cancelled", c.cancelled) || !read.boolean("budgetStopped", c.budgetStopped) ||
      !read.integer("indexRowsOmitted", c.indexRowsOmitted)) {
    return std::nullopt;
  }
  return c;
}

std::optional<Record> parseRecord(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  const Reader read(json);
  Record r;
  if (!read.text("id", r.id) || !read.text("relativePath", r.relativePath) ||
      !read.text("kind", r.kind) || !read.integer("logicalBytes", r.logicalBytes) ||
      !read.optionalInteger("modificationAgeDaysAtObservation",
                            r.modificationAgeDaysAtObservation) ||
      !read.texts("reasons", r.reasons)) {
    return std::nullopt;
  }
  return r;
}

std::optional<Scope> parseScope(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  const Reader read(json);
  Scope s;
  // Either pointer may be null here; the condition below tests both before they are dereferenced.
  const Json* coverage = read.object("coverage");
  const Json* records = read.array("records");
  if (!read.text("id", s.id) || !read.text("sourcePath", s.sourcePath) ||
      !read.text("category", s.category) || !read.date("observedAt", s.observedAt) ||
      !read.integer("policyVersion", s.policyVersion) || coverage == nullptr ||
      records == nullptr) {
    return std::nullopt;
  }
  auto parsedCoverage = parseCoverage(*coverage);
  if (!parsedCoverage) return std::nullopt;
  s.coverage = *parsedCoverage;
  for (const Json& item : *records) {
    auto record = parseRecord(item);
    if (!record) return std::nullopt;
    s.records.push_back(std::move(*record));
  }
  return s;
}

// parseCoverage requires every key written here, so the two lists must change together. A key
// added to the reader alone would make parse refuse all that encode writes.
Json coverageJSON(const Coverage& c) {
  return Json{{"visited", c.visited},
              {"filesObserved", c.filesObserved},
              {"logicalBytesObserved", c.logicalBytesObserved},
              {"logicalBytesOverflow", c.logicalBytesOverflow},
              {"traversalFinished", c.traversalFinished},
              {"sourceRetained", c.sourceRetained},
              {"sourceMatched", c.sourceMatched},
              {"omitted", c.omitted},
              {"candidateRetentionLimited", c.candidateRetentionLimited},
              {"directoryLimit", c.directoryLimit},
              {"cancelled", c.cancelled},
              {"budgetStopped", c.budgetStopped},
              {"indexRowsOmitted", c.indexRowsOmitted}};
}

Json recordJSON(const Record& r) {
  Json json = {{"id", r.id},
               {"relativePath", r.relativePath},
               {"kind", r.kind},
               {"logicalBytes", r.logicalBytes},
               {"reasons", r.reasons}};
  // optionalInteger accepts the missing key, so a record without an age comes back equal to the
  // one written.
  if (r.modificationAgeDaysAtObservation) {
    json["modificationAgeDaysAtObservation"] = *r.modificationAgeDaysAtObservation;
  }
  return json;
}

bool scopeMeetsRules(const Scope& scope) {
  // The record count is tested before the loops, so they walk at most 200 records. The path must
  // be absolute, and its limit counts bytes, not characters.
  if (!Uuid::fromString(scope.id) || scope.records.size() > maximumRecords ||
      !scope.sourcePath.starts_with('/') || scope.sourcePath.size() > maximumSourcePathBytes ||
      scope.policyVersion != policyVersion || !isCategory(scope.category)) {
    return false;
  }
  // The set holds views into the records, which stay unchanged while it lives. It is made anew for
  // each scope, so the same record id may appear in two scopes but not twice in one.
  std::set<std::string_view> ids;
  for (const Record& record : scope.records) {
    if (!ids.insert(record.id).second) return false;
  }
  for (const Record& record : scope.records) {
    // A size of zero is accepted, a negative one is not. The 64 characters of an id match what
    // recordID produces from a 32-byte digest.
    if (!MetadataIndex::safeRelative(record.relativePath) || record.logicalBytes < 0 ||
        (record.kind != "file" && record.kind != "folder") || record.id.size() != recordIDBytes) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool isCategory(std::string_view category) {
  // The comparison is exact, so "downloads" is a category and "Downloads" is not.
  for (const std::string_view known : categories) {
    if (category == known) return true;
  }
  return false;
}

std::optional<std::string> encode(const Database& database) {
  Json scopes = Json::array();
  for (const Scope& scope : database.scopes) {
    Json records = Json::array();
    for (const Record& record : scope.records) records.push_back(recordJSON(record));
    // A braced list made up only of pairs that start with a text becomes a JSON object, not an
    // array of arrays.
    scopes.push_back({{"id", scope.id},
                      {"sourcePath", scope.sourcePath},
                      {"category", scope.category},
                      {"observedAt", formatIndexDate(scope.observedAt)},
                      {"policyVersion", scope.policyVersion},
                      {"coverage", coverageJSON(scope.coverage)},
                      {"records", std::move(records)}});
  }
  const Json json = {{"schemaVersion", database.schemaVersion}, {"scopes", std::move(scopes)}};
  // dump() throws type_error when a text is not valid UTF-8; catching it here keeps the exception
  // from reaching the caller.
  try {
    return json.dump();
  } catch (const Json::type_error&) {
    return std::nullopt;
  }
}

std::optional<Database> parse(std::string_view text) {
  // The last argument turns parse exceptions off, so malformed text gives a discarded value, which
  // the next line tests for.
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const Reader read(json);
  Database database;
  const Json* scopes = read.array("scopes");
  // Any integer is accepted as the version at this point; a document with version 2 parses and is
  // refused later by meetsRules.
  if (!read.integer("schemaVersion", database.schemaVersion) || scopes == nullptr) {
    return std::nullopt;
  }
  for (const Json& item : *scopes) {
    auto scope = parseScope(item);
    if (!scope) return std::nullopt;
    database.scopes.push_back(std::move(*scope));
  }
  return database;
}

bool meetsRules(const Database& database) {
  // Checking the count first bounds the work below to 8 scopes.
  if (database.schemaVersion != schemaVersion || database.scopes.size() > maximumScopes) {
    return false;
  }
  std::set<std::string_view> ids;
  for (const Scope& scope : database.scopes) {
    if (!ids.insert(scope.id).second) return false;
  }
  for (const Scope& scope : database.scopes) {
    if (!scopeMeetsRules(scope)) return false;
  }
  return true;
}

}  // namespace quarvel::index
