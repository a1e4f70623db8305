/*
 * Checks how a drive description turns into a BackupVolume or a refusal, with plain dictionaries
 * in place of real drives. volumeOn() builds a volume that resolves when given an accepted type,
 * and physicalDisk() supplies the partition and the disk beneath it, so a case needs to spoil just
 * one value. BackupVolumePolicy::resolve() gets the volume directly and asks a reader for the
 * rest. Descriptions provides that reader and logs the identifiers it is asked for, so tests can
 * check the order of lookups as well as the result. The last test covers the JSON form of a
 * BackupVolume.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BackupPrinting.h"
#include "QuarvelBackup/BackupVolumePolicy.h"

// The rules that judge drive descriptions, on plain dictionaries.

namespace quarvel {
namespace {

using Failure = BackupVolumeFailure;

// Both flags start out true and both identifiers are present, so a test that wants a refusal has
// to change something itself. The stores are the identifiers the policy follows to reach a
// partition.
DriveDescription volumeOn(const std::string& type, const std::vector<std::string>& stores) {
  DriveDescription description = {{"FilesystemType", type},
                                  {"WritableVolume", true},
                                  {"GlobalPermissionsEnabled", true},
                                  {"VolumeUUID", "VOLUME-1"},
                                  {"DeviceIdentifier", "disk5s1"}};
  // Starting from an explicit array keeps the value a list even when stores is empty; a
  // default-made JSON value would be null, and the "no physical store" case would then test
  // something else.
  auto list = DriveDescription::array();
  for (const auto& store : stores) list.push_back({{"APFSPhysicalStore", store}});
  description["APFSPhysicalStores"] = list;
  return description;
}

// ParentWholeDisk is the link to the second lookup: partitionOf("disk4") sends the policy on to
// the description held under "disk4".
DriveDescription partitionOf(const std::string& disk) {
  return {{"PartitionMapPartition", true}, {"DiskUUID", "PARTITION-1"}, {"ParentWholeDisk", disk}};
}

DriveDescription wholeDisk(bool internal) {
  return {{"WholeDisk", true}, {"VirtualOrPhysical", "Physical"}, {"Internal", internal}};
}

// Answers the descriptions it holds and records what was asked.
struct Descriptions {
  std::map<std::string, DriveDescription> known;
  // Identifiers in the order they were asked for, including those that were not found.
  std::vector<std::string> asked;

  DriveDescriptionReader reader() {
    // The lambda keeps a pointer to this object, so the Descriptions must outlive the reader and
    // stay where it is while the reader is in use.
    return [this](std::string_view identifier) -> std::expected<DriveDescription, Failure> {
      asked.emplace_back(identifier);
      const auto found = known.find(std::string(identifier));
      // An unknown identifier fails with BackupError::volume, the same value the policy gives for
      // an unsuitable drive.
      if (found == known.end()) return std::unexpected(BackupError::volume);
      return found->second;
    };
  }
};

// A chain of two descriptions, disk4s2 and its parent disk4, with nothing asked yet. It fits a
// volume whose store is disk4s2.
Descriptions physicalDisk(bool internal) {
  return {{{"disk4s2", partitionOf("disk4")}, {"disk4", wholeDisk(internal)}}, {}};
}

TEST(BackupVolumeResolve, IdentifiesTheOnePartitionAndTheDiskUnderIt) {
  struct Case {
    DriveDescription volume;
    bool internal;
  };
  auto hfs = volumeOn("hfs", {});
  // The key is removed, not left as an empty list, because an empty list is refused as "no
  // physical store". Without the key, DeviceIdentifier has to lead to the partition.
  hfs.erase("APFSPhysicalStores");
  hfs["DeviceIdentifier"] = "disk4s2";  // HFS+ lives on its partition itself
  const Case cases[] = {
      {volumeOn("apfs", {"disk4s2"}), true},
      {volumeOn("apfs", {"disk4s2"}), false},
      {hfs, true},
      {volumeOn("ext4", {"disk4s2"}), false},
      {volumeOn("xfs", {"disk4s2"}), true},
      {volumeOn("btrfs", {"disk4s2"}), true},
  };
  for (const auto& [volume, internal] : cases) {
    // Made anew for each case, since the log of lookups would otherwise carry over and the exact
    // comparison below would fail.
    auto descriptions = physicalDisk(internal);
    const auto resolved = BackupVolumePolicy::resolve(volume, descriptions.reader());
    ASSERT_TRUE(resolved) << volume.dump();
    // The external flag is the reverse of the disk's Internal flag: Internal true gives external
    // false. The volume UUID comes from the volume, the partition UUID from disk4s2 and the disk
    // name from disk4.
    EXPECT_EQ(*resolved, (BackupVolume{"VOLUME-1", "PARTITION-1", "disk4", !internal}));
    // Exactly two lookups, partition first. For the types with a store, the volume's own disk5s1
    // is never looked up.
    EXPECT_EQ(descriptions.asked, (std::vector<std::string>{"disk4s2", "disk4"}));
  }
}

TEST(BackupVolumeResolve, RefusesOtherFormatsByTheirNameBeforeAskingAnythingElse) {
  struct Case {
    std::string type;
    std::string english;
    std::string spanish;
  };
  // The type is matched with its case: "apfs" resolves in the test above, while "APFS" is refused
  // here. The table maps "msdos" to the name FAT32, so the message need not repeat the type's own
  // text.
  const Case cases[] = {
      {"exfat",
       "This drive uses exFAT. Choose an ext4, XFS or Btrfs partition of a physical drive for "
       "backup. Nothing was changed.",
       "Esta unidad usa exFAT. Para respaldar, elige una partición ext4, XFS o Btrfs de una "
       "unidad física. No se modificó nada."},
      {"msdos",
       "This drive uses FAT32. Choose an ext4, XFS or Btrfs partition of a physical drive for "
       "backup. Nothing was changed.",
       "Esta unidad usa FAT32. Para respaldar, elige una partición ext4, XFS o Btrfs de una "
       "unidad física. No se modificó nada."},
      {"ntfs",
       "This drive uses NTFS. Choose an ext4, XFS or Btrfs partition of a physical drive for "
       "backup. Nothing was changed.",
       "Esta unidad usa NTFS. Para respaldar, elige una partición ext4, XFS o Btrfs de una "
       "unidad física. No se modificó nada."},
      // A type outside the table is named by its own text, case kept.
      {"ZFS",
       "This drive uses ZFS. Choose an ext4, XFS or Btrfs partition of a physical drive for "
       "backup. Nothing was changed.",
       "Esta unidad usa ZFS. Para respaldar, elige una partición ext4, XFS o Btrfs de una "
       "unidad física. No se modificó nada."},
      {"APFS",
       "This drive uses APFS. Choose an ext4, XFS or Btrfs partition of a physical drive for "
       "backup. Nothing was changed.",
       "Esta unidad usa APFS. Para respaldar, elige una partición ext4, XFS o Btrfs de una "
       "unidad física. No se modificó nada."},
  };
  for (const auto& [type, english, spanish] : cases) {
    auto description = volumeOn(type, {"disk4s2"});
    // Nothing else is read for a refused format: not even a missing key.
    description.erase("VolumeUUID");
    // A read-only flag would give its own issue if it were read first, so getting
    // unsupportedFormat shows that the format is judged before it.
    description["WritableVolume"] = false;
    auto descriptions = physicalDisk(true);
    const auto resolved = BackupVolumePolicy::resolve(description, descriptions.reader());
    ASSERT_FALSE(resolved) << type;
    // Comparing the whole error first, with an assertion that ends the test, means std::get below
    // cannot throw on a different kind of failure.
    ASSERT_EQ(resolved.error(), Failure(BackupVolumeIssue::unsupportedFormat(type)));
    const auto& issue = std::get<BackupVolumeIssue>(resolved.error());
    EXPECT_EQ(issue.message(true), english);
    EXPECT_EQ(issue.message(false), spanish);
    EXPECT_TRUE(descriptions.asked.empty()) << type;
  }
}

TEST(BackupVolumeResolve, ReadOnlyIsReportedBeforeOwnership) {
  struct Case {
    bool writable;
    bool ownership;
    BackupVolumeIssue issue;
  };
  // With both flags false the answer is readOnly, which settles the order; the other two rows show
  // each flag refusing alone.
  for (const auto& [writable, ownership, issue] :
       {Case{false, false, BackupVolumeIssue::readOnly()},
        Case{false, true, BackupVolumeIssue::readOnly()},
        Case{true, false, BackupVolumeIssue::ownershipDisabled()}}) {
    auto description = volumeOn("apfs", {"disk4s2"});
    description["WritableVolume"] = writable;
    description["GlobalPermissionsEnabled"] = ownership;
    auto descriptions = physicalDisk(true);
    const auto resolved = BackupVolumePolicy::resolve(description, descriptions.reader());
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error(), Failure(issue)) << writable << ownership;
  }
  // Both flags are read before either refuses: a missing one is no issue.
  auto description = volumeOn("apfs", {"disk4s2"});
  // A read-only volume would normally give the readOnly issue. With the ownership flag absent as
  // well, the plain volume error wins.
  description["WritableVolume"] = false;
  description.erase("GlobalPermissionsEnabled");
  auto descriptions = physicalDisk(true);
  EXPECT_EQ(BackupVolumePolicy::resolve(description, descriptions.reader()).error(),
            Failure(BackupError::volume));
}

TEST(BackupVolumeResolve, EverythingButOnePartitionOfAPhysicalDiskIsAVolumeError) {
  using Change = std::function<void(DriveDescription & volume, Descriptions & others)>;
  // Each change spoils a description and a disk that resolve when left alone, so the refusal comes
  // from that change. The first argument is the volume, the second the descriptions found by
  // lookup.
  const std::pair<const char*, Change> cases[] = {
      {"two physical stores",
       [](auto& v, auto&) {
         v = volumeOn("apfs", {"disk4s2", "disk5s2"});
       }},
      {"no physical store", [](auto& v, auto&) { v = volumeOn("apfs", {}); }},
      {"stores not a list", [](auto& v, auto&) { v["APFSPhysicalStores"] = "disk4s2"; }},
      {"a virtual disk", [](auto&, auto& o) { o.known["disk4"]["VirtualOrPhysical"] = "Virtual"; }},
      {"not on a partition map",
       [](auto&, auto& o) { o.known["disk4s2"]["PartitionMapPartition"] = false; }},
      {"a parent that is no whole disk",
       [](auto&, auto& o) { o.known["disk4"]["WholeDisk"] = false; }},
      {"no internal flag", [](auto&, auto& o) { o.known["disk4"].erase("Internal"); }},
      {"no partition UUID", [](auto&, auto& o) { o.known["disk4s2"].erase("DiskUUID"); }},
      {"no volume UUID", [](auto& v, auto&) { v.erase("VolumeUUID"); }},
      {"no file-system type", [](auto& v, auto&) { v.erase("FilesystemType"); }},
      {"a flag as text", [](auto& v, auto&) { v["WritableVolume"] = "true"; }},
      {"a UUID as a number", [](auto& v, auto&) { v["VolumeUUID"] = 7; }},
      {"not a dictionary", [](auto& v, auto&) { v = DriveDescription::array(); }},
      {"an unknown partition", [](auto&, auto& o) { o.known.erase("disk4s2"); }},
  };
  for (const auto& [name, change] : cases) {
    // Both are rebuilt for each case because the changes edit them in place.
    auto description = volumeOn("apfs", {"disk4s2"});
    auto descriptions = physicalDisk(true);
    change(description, descriptions);
    const auto resolved = BackupVolumePolicy::resolve(description, descriptions.reader());
    ASSERT_FALSE(resolved) << name;
    // The expected error is the general BackupError, not a BackupVolumeIssue, so none of these
    // cases gets one of the worded messages.
    EXPECT_EQ(resolved.error(), Failure(BackupError::volume)) << name;
  }
}

TEST(BackupVolumeResolve, PassesTheReadersErrorOnUnchanged) {
  // The volume itself is acceptable, so resolve() gets as far as its first lookup. The reader
  // fails with io, which differs from the policy's own volume error and would show up if it were
  // replaced.
  const auto description = volumeOn("apfs", {"disk4s2"});
  const auto resolved = BackupVolumePolicy::resolve(
      description, [](std::string_view) -> std::expected<DriveDescription, Failure> {
        return std::unexpected(BackupError::io);
      });
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error(), Failure(BackupError::io));
}

TEST(BackupVolumeIssue, HasTheUsersTextInBothLanguages) {
  // The argument picks the language: true for English, false for Spanish.
  EXPECT_EQ(BackupVolumeIssue::readOnly().message(true),
            "This drive is read-only. Choose a writable backup destination.");
  EXPECT_EQ(BackupVolumeIssue::readOnly().message(false),
            "Esta unidad es de solo lectura. Elige un destino de respaldo con escritura.");
  EXPECT_EQ(BackupVolumeIssue::ownershipDisabled().message(true),
            "Ownership is disabled on this drive. Choose a compatible drive with ownership "
            "enabled. Quarvel did not change permissions.");
  EXPECT_EQ(BackupVolumeIssue::ownershipDisabled().message(false),
            "Esta unidad no tiene permisos de propiedad activos. Elige una unidad compatible con "
            "permisos activos. Quarvel no cambió permisos.");
}

TEST(BackupVolumeJSON, WritesTheFourKeysAndReadsThemStrictly) {
  const BackupVolume volume{"VOLUME-1", "PARTITION-1", "sdb", true};
  // The text is compared whole, so the order of keys counts. It is not alphabetical, which is the
  // order a plain nlohmann::json would write.
  EXPECT_EQ(volume.toJSON().dump(),
            R"({"volume":"VOLUME-1","partition":"PARTITION-1","wholeDisk":"sdb","external":true})");
  // Reading is looser about layout than writing: the keys may come in another order, and the
  // unknown key "extra" is ignored.
  EXPECT_EQ(
      BackupVolume::fromJSON(nlohmann::json::parse(
          R"({"external":true,"wholeDisk":"sdb","extra":1,"partition":"PARTITION-1","volume":"VOLUME-1"})")),
      volume);
  // These are well-formed JSON, so parse() succeeds and the refusal is fromJSON()'s own: a key
  // left out, a flag given as text or as 1, a number for the volume, and a list.
  for (const char* text : {
           R"({"volume":"V","partition":"P","wholeDisk":"sdb"})",
           R"({"volume":"V","partition":"P","wholeDisk":"sdb","external":"true"})",
           R"({"volume":"V","partition":"P","wholeDisk":"sdb","external":1})",
           R"({"volume":1,"partition":"P","wholeDisk":"sdb","external":true})",
           R"(["V","P","sdb",true])",
       }) {
    EXPECT_FALSE(BackupVolume::fromJSON(nlohmann::json::parse(text))) << text;
  }
}

}  // namespace
}  // namespace quarvel
