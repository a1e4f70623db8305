/*
 * Turns a move's record into JSON text and back, refusing text whose required fields are missing
 * or disagree. Device and inode numbers travel as decimal strings, which the reading side parses
 * strictly. Reading checks the required fields before it fills the record, then takes each
 * optional part only when it is complete. A record without the staging folder's identity or the
 * item therefore still reads.
 */
#include "QuarvelTrash/MoveRecord.h"

#include <sys/stat.h>

#include <charconv>
#include <utility>

#include <nlohmann/json.hpp>

#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/RecoveryFolder.h"

namespace quarvel {
namespace {

std::optional<std::uint64_t> number(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  const auto& text = found->get_ref<const std::string&>();
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so "12x" is refused because its end
  // is not reached. A number beyond 64 bits comes back as an error.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> text(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

constexpr std::pair<mode_t, std::string_view> typeNames[] = {
    {S_IFDIR, "directory"}, {S_IFREG, "file"}, {S_IFLNK, "link"}};

}  // namespace

// Compares the whole of `type`, so it must hold the file type bits alone: S_IFDIR with permission
// bits still set would come out as "other".
std::string_view MovedEntry::typeName() const {
  for (const auto& [bits, name] : typeNames) {
    if (bits == type) return name;
  }
  return "other";
}

std::optional<mode_t> MovedEntry::typeFromName(std::string_view name) {
  for (const auto& [bits, text] : typeNames) {
    if (text == name) return bits;
  }
  // Any other type is one no move takes; a record naming it matches nothing.
  if (name == "other") return mode_t{0};
  return std::nullopt;
}

// "/home/a/b.txt" gives "b.txt"; a path ending in a slash gives an empty name.
std::string MoveRecord::itemName() const {
  const auto slash = originalPath.rfind('/');
  return slash == std::string::npos ? originalPath : originalPath.substr(slash + 1);
}

std::optional<std::string> MoveRecord::json() const {
  nlohmann::json object = {
      {"version", 1},
      {"id", id},
      {"area", toString(area)},
      {"originalPath", originalPath},
      {"originalParentDevice", std::to_string(originalParent.device)},
      {"originalParentInode", std::to_string(originalParent.inode)},
      {"stagingPath", stagingPath},
      {"isDirectory", isDirectory},
      {"startedAt", startedAt},
  };
  // Left out while the staging folder's identity is unknown; Lease::stagingMade writes the record
  // again with it.
  if (staging) {
    object["stagingDevice"] = std::to_string(staging->device);
    object["stagingInode"] = std::to_string(staging->inode);
  }
  if (!backupPath.empty()) object["backupPath"] = backupPath;
  if (item) {
    object["itemDevice"] = std::to_string(item->identity.device);
    object["itemInode"] = std::to_string(item->identity.inode);
    object["itemType"] = item->typeName();
  }
  // A record names the item exactly or not at all: text that is not UTF-8
  // is never replaced.
  try {
    return object.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<MoveRecord> MoveRecord::fromJson(std::string_view bytes) {
  const auto object = nlohmann::json::parse(bytes, nullptr, false);
  // With exceptions turned off, bad syntax yields a discarded value, which is no object either, so
  // this one check covers both cases.
  if (!object.is_object()) return std::nullopt;
  const auto version = object.find("version");
  if (version == object.end() || !version->is_number_integer() || *version != 1) {
    return std::nullopt;
  }
  MoveRecord record;
  const auto id = text(object, "id");
  const auto area = text(object, "area");
  const auto original = text(object, "originalPath");
  const auto staging = text(object, "stagingPath");
  const auto device = number(object, "originalParentDevice");
  const auto inode = number(object, "originalParentInode");
  if (!id || !area || !original || !staging || !device || !inode) return std::nullopt;
  const auto uuid = Uuid::fromString(*id);
  const auto parsedArea = moveAreaFromString(*area);
  // The id must be exactly the text Uuid writes, because it is compared as text with the record's
  // file name and the staging folder's name.
  if (!uuid || uuid->toString() != *id || !parsedArea) return std::nullopt;
  const std::string stagingName = std::string(RecoveryFolder::prefix) + *id;
  // The slash makes the whole last piece of the path match: a folder named "old" followed by the
  // staging name is refused.
  if (!original->starts_with('/') || !staging->starts_with('/') ||
      !staging->ends_with("/" + stagingName)) {
    return std::nullopt;
  }
  record.id = *id;
  record.area = *parsedArea;
  record.originalPath = *original;
  record.stagingPath = *staging;
  record.originalParent = {*device, *inode};
  const auto stagingDevice = number(object, "stagingDevice");
  const auto stagingInode = number(object, "stagingInode");
  // An inode number means something only together with its device, so half a pair is dropped.
  if (stagingDevice && stagingInode) record.staging = FileIdentity{*stagingDevice, *stagingInode};
  if (const auto backup = text(object, "backupPath"); backup && backup->starts_with('/')) {
    record.backupPath = *backup;
  }
  const auto itemDevice = number(object, "itemDevice");
  const auto itemInode = number(object, "itemInode");
  const auto itemType = text(object, "itemType");
  const auto type = itemType ? MovedEntry::typeFromName(*itemType) : std::nullopt;
  // An unknown type name loses only the item, while "other" keeps it with type 0.
  if (itemDevice && itemInode && type) {
    record.item = MovedEntry{{*itemDevice, *itemInode}, *type};
  }
  if (const auto directory = object.find("isDirectory");
      directory != object.end() && directory->is_boolean()) {
    record.isDirectory = directory->get<bool>();
  }
  if (const auto started = object.find("startedAt");
      started != object.end() && started->is_number_integer()) {
    record.startedAt = started->get<std::int64_t>();
  }
  return record;
}

}  // namespace quarvel
