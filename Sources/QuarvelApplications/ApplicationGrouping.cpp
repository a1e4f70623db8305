/*
 * Sorts installations into families that share a name, a bundle identifier or a Homebrew token,
 * then judges one installation against its family. groups() links list positions through shared
 * keys with a union-find, and both comparison methods build on its result. They hand a family to
 * compare(), which narrows it to the members comparable() accepts and ranks their versions with
 * numericVersion() and order(). No state is kept between calls: comparison() groups the whole list
 * again each time, while comparisons() groups it once for all records.
 */
#include "QuarvelApplications/ApplicationGrouping.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace quarvel {
namespace {

// The prefixes keep the sorts of key apart, so a name that happens to equal a bundle identifier
// links nothing. The name key is there even for a blank name, so records with blank names share
// the key "name:" and end in one family.
std::vector<std::string> familyKeys(const InstalledApplication& application) {
  std::vector<std::string> keys{"name:" + ApplicationGrouping::normalizedName(application.name)};
  if (application.bundleID && !application.bundleID->empty()) {
    keys.push_back("bundle:" + *application.bundleID);
  }
  // The kind is part of the key: a formula and a cask with the same token are not linked by it,
  // though an equal name may still link them.
  if (application.brewToken) {
    keys.push_back("brew:" + std::string(toString(application.kind)) + ":" +
                   *application.brewToken);
  }
  return keys;
}

// Ends because a parent is either the position itself, at a root, or a smaller position.
std::size_t rootOf(const std::vector<std::size_t>& parents, std::size_t position) {
  while (parents[position] != position) position = parents[position];
  return position;
}

}  // namespace

std::string_view toString(ApplicationComparison::Case kind) {
  switch (kind) {
    case ApplicationComparison::Case::possibleOlder: return "possibleOlder";
    case ApplicationComparison::Case::sameVersion: return "sameVersion";
    case ApplicationComparison::Case::differentVariant: return "differentVariant";
    case ApplicationComparison::Case::insufficientEvidence: return "insufficientEvidence";
  }
  return "insufficientEvidence";
}

std::string ApplicationGrouping::normalizedName(std::string_view name) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  icu::UnicodeString joined;
  bool pendingSpace = false;
  // A character outside the basic plane takes two UTF-16 units. Stepping by one would meet it
  // twice and append it twice.
  for (int32_t index = 0; index < text.length();) {
    const UChar32 character = text.char32At(index);
    index += U16_LENGTH(character);
    if (u_isUWhiteSpace(character)) {
      // A space is only noted here and written before the next visible character. Leading and
      // trailing runs so leave nothing and an inner run leaves one space: "  Foo \t Bar " ends as
      // "foo bar".
      pendingSpace = !joined.isEmpty();
      continue;
    }
    if (pendingSpace) joined.append(static_cast<UChar>(' '));
    pendingSpace = false;
    joined.append(character);
  }
  std::string folded;
  // Full case folding goes further than lower case: "STRASSE" and "Straße" give the same key.
  joined.foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(folded);
  return folded;
}

// Families are transitive. With Foo, then Bar with bundle x, then Foo with bundle x, the third
// joins the first by name and then pulls in the second by bundle, so the first two share a family
// without sharing a key.
std::vector<ApplicationGroup> ApplicationGrouping::groups(
    std::span<const InstalledApplication> applications) {
  const std::size_t count = applications.size();
  std::vector<std::size_t> parents(count);
  for (std::size_t position = 0; position < count; ++position) parents[position] = position;
  std::unordered_map<std::string, std::size_t> firstHolder;
  for (std::size_t position = 0; position < count; ++position) {
    for (std::string& key : familyKeys(applications[position])) {
      // The holder stays the first position that had the key, even after its set has joined
      // another. That is why rootOf() is asked for its present root below.
      auto [found, inserted] = firstHolder.try_emplace(std::move(key), position);
      if (inserted) continue;
      // The larger root joins the smaller, so a root is always its set's
      // first position.
      const std::size_t a = rootOf(parents, position);
      const std::size_t b = rootOf(parents, found->second);
      if (a != b) parents[std::max(a, b)] = std::min(a, b);
    }
  }
  std::vector<ApplicationGroup> result;
  std::unordered_map<std::size_t, std::size_t> groupOfRoot;
  for (std::size_t position = 0; position < count; ++position) {
    const std::size_t root = rootOf(parents, position);
    // result.size() is the index the new group is about to get. As a root is its set's first
    // position, walking the list in order creates the groups in order of their first members.
    auto [found, inserted] = groupOfRoot.try_emplace(root, result.size());
    if (inserted) result.emplace_back();
    result[found->second].installations.push_back(applications[position]);
  }
  for (ApplicationGroup& group : result) {
    const auto& members = group.installations;
    // A group is created together with its first member, so front() and min() have something to
    // return. The smallest id makes the group's id independent of the order of the list.
    auto mac = std::ranges::find(members, ApplicationKind::mac, &InstalledApplication::kind);
    group.name = mac != members.end() ? mac->name : members.front().name;
    // Byte order of UTF-8 is the order of Unicode scalar values.
    group.id = std::ranges::min(members, {}, [](const auto& member) -> const std::string& {
                 return member.id();
               }).id();
  }
  return result;
}

std::map<std::string, ApplicationComparison> ApplicationGrouping::comparisons(
    std::span<const InstalledApplication> applications) {
  std::map<std::string, ApplicationComparison> result;
  for (const ApplicationGroup& group : groups(applications)) {
    for (const InstalledApplication& installation : group.installations) {
      // Where several records carry one id, the last one compared decides the entry.
      result.insert_or_assign(installation.id(), compare(installation, group.installations));
    }
  }
  return result;
}

ApplicationComparison ApplicationGrouping::comparison(
    const InstalledApplication& application, std::span<const InstalledApplication> applications) {
  for (const ApplicationGroup& group : groups(applications)) {
    if (std::ranges::find(group.installations, application.id(), &InstalledApplication::id) !=
        group.installations.end()) {
      // The given record is compared, not the list's record of the same id, so its own version and
      // origin count.
      return compare(application, group.installations);
    }
  }
  // An empty family is below the two members compare() asks for, so this gives insufficient
  // evidence.
  return compare(application, {});
}

std::optional<std::vector<std::string>> ApplicationGrouping::numericVersion(std::string_view text) {
  if (text.empty() || text.size() > 80) return std::nullopt;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // Without a further dot the count is npos, which takes the rest of the text.
    std::string_view piece = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // The empty test refuses "1..2", ".1" and "1.". The count is tested before adding, so an
    // eighth piece is accepted and a ninth refuses the whole text.
    if (piece.empty() || pieces.size() == 8 ||
        !std::ranges::all_of(piece, [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    const std::size_t first = piece.find_first_not_of('0');
    // Pieces stay text, so a long run of digits cannot overflow a number. "007" becomes "7" and
    // "000" becomes "0", the form order() relies on.
    pieces.emplace_back(first == std::string_view::npos ? "0" : piece.substr(first));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return pieces;
}

// For 1.10 and 1.9 the first pieces are equal; then "10" is longer than "9", so the result is 1.
// Pieces of equal length compare as text, which for digits is also their numeric order.
int ApplicationGrouping::order(const std::vector<std::string>& x,
                               const std::vector<std::string>& y) {
  static const std::string zero = "0";
  for (std::size_t index = 0; index < std::max(x.size(), y.size()); ++index) {
    const std::string& a = index < x.size() ? x[index] : zero;
    const std::string& b = index < y.size() ? y[index] : zero;
    // Without leading zeros, the longer run of digits is the larger number.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

bool ApplicationGrouping::comparable(const InstalledApplication& a, const InstalledApplication& b) {
  // Excludes the installation itself, and copies whose kind or origin differs: those count as
  // variants, not as older or newer copies.
  if (a.id() == b.id() || a.kind != b.kind || a.origin != b.origin || !a.metadataReadable ||
      !b.metadataReadable) {
    return false;
  }
  switch (a.kind) {
    case ApplicationKind::mac:
      // The tokens also agree when both are absent, so two copies outside Homebrew can be
      // compared.
      return a.bundleID && b.bundleID && *a.bundleID == *b.bundleID && a.brewToken == b.brewToken;
    case ApplicationKind::formula:
      return a.brewToken && b.brewToken && *a.brewToken == *b.brewToken;
    // With no comparable members, web apps and casks in a family of two or more end as different
    // variants.
    case ApplicationKind::web:
    case ApplicationKind::cask: return false;
  }
  return false;
}

ApplicationComparison ApplicationGrouping::compare(const InstalledApplication& application,
                                                   std::span<const InstalledApplication> family) {
  if (family.size() < 2) return ApplicationComparison::insufficientEvidence();
  std::vector<const InstalledApplication*> comparableMembers;
  for (const InstalledApplication& member : family) {
    if (comparable(application, member)) comparableMembers.push_back(&member);
  }
  const auto own = application.version ? numericVersion(*application.version) : std::nullopt;
  // Without a numeric version of its own the record cannot be ranked. Two copies both marked
  // "1.0b" therefore give insufficient evidence, not the same version.
  if (!own) {
    return comparableMembers.empty() ? ApplicationComparison::differentVariant()
                                     : ApplicationComparison::insufficientEvidence();
  }
  struct Newer {
    const InstalledApplication* member;
    std::vector<std::string> version;
  };
  std::vector<Newer> newer;
  for (const InstalledApplication* member : comparableMembers) {
    if (!member->version) continue;
    auto version = numericVersion(*member->version);
    if (version && order(*own, *version) < 0) newer.push_back({member, std::move(*version)});
  }
  if (!newer.empty()) {
    // The highest version; family order among equal ones.
    std::ranges::stable_sort(
        newer, [](const Newer& a, const Newer& b) { return order(a.version, b.version) > 0; });
    return ApplicationComparison::possibleOlder(*newer.front().member->version,
                                                newer.front().member->path());
  }
  if (comparableMembers.empty()) return ApplicationComparison::differentVariant();
  for (const InstalledApplication* member : comparableMembers) {
    // Here the texts must be equal. 1.2 beside 1.2.0 is neither older nor the same version and
    // falls through to insufficient evidence, as does a record whose comparable members are all
    // older.
    if (member->version == application.version) {
      return ApplicationComparison::sameVersion(member->path());
    }
  }
  return ApplicationComparison::insufficientEvidence();
}

}  // namespace quarvel
