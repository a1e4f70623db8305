/*
 * Reads and writes the backup preferences, a retention in days and a destination record, through a
 * string store held in memory. Reading is forgiving: a value out of range or a broken record gives
 * the default or nothing, and the stored text stays. Writing is strict: what cannot be accepted
 * leaves the store unchanged and tells no listener. The tests keep their own pointer to the store,
 * so they can compare what the settings answer with what is really stored.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BackupPrinting.h"
#include "QuarvelBackup/BackupSettings.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"

namespace quarvel {
namespace {

const std::string retentionKey(BackupSettings::retentionKey);
const std::string destinationKey(BackupSettings::destinationKey);

// Bookmark and last path hold the same text here, but they are stored differently: the bookmark
// encoded, the path as plain JSON text.
BackupDestinationRecord sampleRecord() {
  return {"/media/ana/Respaldo", "/media/ana/Respaldo", {"VOL-1", "PART-1", "sdb", true}, 4242};
}

// Values go in before any settings object exists, as if an earlier launch had left them.
std::shared_ptr<InMemoryPreferenceStore> storeWith(
    const std::vector<std::pair<std::string, std::string>>& values) {
  auto store = std::make_shared<InMemoryPreferenceStore>();
  for (const auto& [key, value] : values) store->set(key, value);
  return store;
}

TEST(BackupSettingsTest, RetentionOutsideTheRangeReadsAsNinetyDays) {
  const struct {
    std::optional<std::string> stored;
    std::int64_t days;
  } cases[] = {
      {std::nullopt, 90}, {"89", 90},   {"90", 90},   {"3650", 3650}, {"3651", 90},
      {"0", 90},          {"-120", 90}, {"120 ", 90}, {"ciento", 90}, {"365", 365},
  };
  for (const auto& item : cases) {
    auto store = std::make_shared<InMemoryPreferenceStore>();
    if (item.stored) store->set(retentionKey, *item.stored);
    EXPECT_EQ(BackupSettings(store).retentionDays(), item.days) << item.stored.value_or("absent");
  }
}

TEST(BackupSettingsTest, ARecordThatDoesNotDecodeGivesNoDestinationAndStaysStored) {
  const std::string valid =
      R"({"bookmark":"L21lZGlhL2FuYS9SZXNwYWxkbw==","lastPath":"/media/ana/Respaldo",)"
      R"("volume":{"volume":"VOL-1","partition":"PART-1","wholeDisk":"sdb","external":true},)"
      R"("inode":4242})";
  // A correct volume for the broken records to share, so that a row about another field fails for
  // that field alone.
  const std::string volume =
      R"("volume":{"volume":"VOL-1","partition":"PART-1","wholeDisk":"sdb","external":true})";
  // Fields are required and strictly typed: an inode must be a whole number of zero or more, and a
  // bookmark must be text with its padding complete and at the end. The last row nests 600 arrays,
  // which must end as a failed decode like the others.
  const struct {
    const char* name;
    std::string bytes;
  } broken[] = {
      {"no bookmark", R"({"lastPath":"/a",)" + volume + R"(,"inode":1})"},
      {"no lastPath", R"({"bookmark":"L2E=",)" + volume + R"(,"inode":1})"},
      {"no volume", R"({"bookmark":"L2E=","lastPath":"/a","inode":1})"},
      {"no inode", R"({"bookmark":"L2E=","lastPath":"/a",)" + volume + "}"},
      {"no external flag",
       R"({"bookmark":"L2E=","lastPath":"/a","volume":{"volume":"V","partition":"P",)"
       R"("wholeDisk":"d"},"inode":1})"},
      {"inode as text", R"({"bookmark":"L2E=","lastPath":"/a",)" + volume + R"(,"inode":"1"})"},
      {"negative inode", R"({"bookmark":"L2E=","lastPath":"/a",)" + volume + R"(,"inode":-1})"},
      {"fractional inode", R"({"bookmark":"L2E=","lastPath":"/a",)" + volume + R"(,"inode":1.5})"},
      {"bookmark as bytes", R"({"bookmark":[47,97],"lastPath":"/a",)" + volume + R"(,"inode":1})"},
      {"bookmark without padding",
       R"({"bookmark":"L2E","lastPath":"/a",)" + volume + R"(,"inode":1})"},
      {"bookmark with a line break",
       R"({"bookmark":"L2E=\n","lastPath":"/a",)" + volume + R"(,"inode":1})"},
      {"padding inside the bookmark",
       R"({"bookmark":"L2==L2E=","lastPath":"/a",)" + volume + R"(,"inode":1})"},
      {"external as text",
       R"({"bookmark":"L2E=","lastPath":"/a","volume":{"volume":"V","partition":"P",)"
       R"("wholeDisk":"d","external":"yes"},"inode":1})"},
      {"not JSON", "{"},
      {"nested too deeply", std::string(600, '[') + std::string(600, ']')},
  };
  // The control: the full record decodes, so the failures below come from the defects and not from
  // the general shape.
  EXPECT_EQ(BackupSettings(storeWith({{destinationKey, valid}})).destination(), sampleRecord());
  for (const auto& item : broken) {
    auto store = storeWith({{destinationKey, item.bytes}});
    const BackupSettings settings(store);
    EXPECT_EQ(settings.destination(), std::nullopt) << item.name;
    // Reading must not clean up. The text that could not be decoded is still there, byte for byte.
    EXPECT_EQ(store->get(destinationKey), item.bytes) << item.name;
  }
}

TEST(BackupSettingsTest, SavingStoresTheRecordThenTellsListeners) {
  auto store = storeWith({{retentionKey, "180"}});
  BackupSettings settings(store);
  std::vector<BackupSettings::Change> told;
  std::optional<std::string> storedWhenTold;
  settings.addListener([&](BackupSettings::Change change) {
    told.push_back(change);
    // Reading the store from inside the listener shows the order: a listener that looks at once
    // must already find the new record.
    storedWhenTold = store->get(destinationKey);
  });

  ASSERT_TRUE(settings.save(sampleRecord()));
  EXPECT_EQ(settings.destination(), sampleRecord());
  EXPECT_EQ(told, std::vector{BackupSettings::Change::destination});
  ASSERT_TRUE(storedWhenTold);
  EXPECT_EQ(*storedWhenTold,
            R"({"bookmark":"L21lZGlhL2FuYS9SZXNwYWxkbw==","lastPath":"/media/ana/Respaldo",)"
            R"("volume":{"volume":"VOL-1","partition":"PART-1","wholeDisk":"sdb","external":true},)"
            R"("inode":4242})");
  // Saving one preference leaves the other alone.
  EXPECT_EQ(store->get(retentionKey), "180");
  // A later launch reads the same record back.
  EXPECT_EQ(BackupSettings(store).destination(), sampleRecord());
}

TEST(BackupSettingsTest, ARecordThatCannotBeWrittenChangesNothing) {
  auto store = std::make_shared<InMemoryPreferenceStore>();
  BackupSettings settings(store);
  int told = 0;
  settings.addListener([&](BackupSettings::Change) { ++told; });
  BackupDestinationRecord record = sampleRecord();
  // The byte 0xff never occurs in UTF-8, so this path cannot become JSON text and encoding fails
  // before anything is stored.
  record.lastPath = "/media/ana/\xff";
  EXPECT_EQ(settings.save(record), std::unexpected(BackupError::invalid));
  EXPECT_EQ(settings.destination(), std::nullopt);
  EXPECT_TRUE(store->snapshot().empty());
  EXPECT_EQ(told, 0);
}

TEST(BackupSettingsTest, BookmarksOfEveryLengthComeBackByteForByte) {
  // Lengths of 1, 2 and 3 bytes go through the three padding cases of base64: two signs, one and
  // none. The last bookmark has bytes that are not text, which a bookmark may hold and lastPath
  // may not.
  for (const std::string bookmark : {"/", "/a", "/ab", "/abc", "/media/ana/año\xff\x01"}) {
    BackupDestinationRecord record = sampleRecord();
    record.bookmark = bookmark;
    record.lastPath = "/x";
    const auto bytes = record.encode();
    ASSERT_TRUE(bytes) << bookmark;
    EXPECT_EQ(BackupDestinationRecord::decode(*bytes), record) << *bytes;
  }
}

TEST(BackupSettingsTest, ThePreferencesChangesAreStoredAndPublished) {
  auto store = storeWith({{destinationKey, *sampleRecord().encode()}});
  BackupSettings settings(store);
  std::vector<BackupSettings::Change> told;
  settings.addListener([&](BackupSettings::Change change) { told.push_back(change); });

  // Values just outside the range are ignored: nothing is stored, and `told` below lists two
  // changes for the four calls made here.
  settings.setRetentionDays(89);
  settings.setRetentionDays(3651);
  EXPECT_EQ(settings.retentionDays(), 90);
  EXPECT_EQ(store->get(retentionKey), std::nullopt);
  settings.setRetentionDays(3650);
  EXPECT_EQ(settings.retentionDays(), 3650);
  EXPECT_EQ(store->get(retentionKey), "3650");

  settings.clearDestination();
  EXPECT_EQ(settings.destination(), std::nullopt);
  EXPECT_EQ(store->get(destinationKey), std::nullopt);
  // Clearing the destination removes its own key only.
  EXPECT_EQ(store->get(retentionKey), "3650");
  EXPECT_EQ(told, (std::vector{BackupSettings::Change::retentionDays,
                               BackupSettings::Change::destination}));
}

}  // namespace
}  // namespace quarvel
