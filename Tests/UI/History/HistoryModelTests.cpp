#include <gtest/gtest.h>

#include <QTest>

#include "UI/History/HistoryFakes.h"
#include "UI/History/HistoryModel.h"

namespace quarvel {
namespace {

using testing::HistoryFixture;

HistoryEntry storageEntry(ReferenceDate now, int n) {
  HistoryEntry entry;
  Uuid::Bytes bytes{};
  bytes[15] = static_cast<std::uint8_t>(n);
  entry.id = Uuid(bytes);
  entry.capturedAt = now.addingSeconds(-600 + n);
  entry.savedAt = now.addingSeconds(-10);
  entry.section = DiagnosticSection::storage;
  entry.diagnosticID = "storage.capacity";
  entry.status = DiagnosticStatus::ok;
  entry.metrics = {{"totalBytes", 1000}, {"freeBytes", 400 + n}};
  return entry;
}

void settle(const HistoryModel& model) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 5000));
}

std::optional<std::string> switchValue(const HistoryFixture& fixture) {
  return fixture.defaults->get(HistoryModel::enabledKey);
}

TEST(HistoryModel, AFreshInstallationIsOffAndSavesNothing) {
  HistoryFixture fixture;
  auto model = fixture.model();
  EXPECT_FALSE(model->enabled());
  EXPECT_TRUE(model->entries().empty());

  model->save(storageEntry(fixture.now, 1));
  model->reload();
  EXPECT_FALSE(model->busy());
  EXPECT_FALSE(model->messageKey().has_value());
  EXPECT_FALSE(fixture.storage->bytes.has_value());
  EXPECT_FALSE(switchValue(fixture).has_value());
}

TEST(HistoryModel, RecordsTheSwitchOnlyAfterTheHistoryWasRead) {
  HistoryFixture fixture;
  fixture.storage->bytes = HistoryRepository::encode({storageEntry(fixture.now, 1)});
  auto model = fixture.model();
  fixture.storage->hold();
  model->changeEnabled(true);
  // The read has not finished: nothing is recorded yet.
  EXPECT_TRUE(model->busy());
  EXPECT_FALSE(model->enabled());
  EXPECT_FALSE(switchValue(fixture).has_value());
  fixture.storage->release();
  settle(*model);
  EXPECT_TRUE(model->enabled());
  EXPECT_EQ(switchValue(fixture), "true");
  ASSERT_EQ(model->entries().size(), 1u);

  // A later model starts with the recorded switch.
  EXPECT_TRUE(fixture.model()->enabled());
}

TEST(HistoryModel, AFailedSwitchKeepsTheSwitchTheStoredValueAndTheFile) {
  struct Case {
    const char* name;
    bool startOn;
    std::function<void(testing::MemoryHistoryPersistence&)> spoil;
  };
  const Case cases[] = {
      {"on, store fails", false, [](auto& storage) { storage.failRead = true; }},
      {"on, corrupt file", false, [](auto& storage) { storage.bytes = "{\"schemaVersion\": 2}"; }},
      {"off, deletion fails", true, [](auto& storage) { storage.failRemove = true; }},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    HistoryFixture fixture;
    const HistoryEntry kept = storageEntry(fixture.now, 1);
    fixture.storage->bytes = HistoryRepository::encode({kept});
    if (item.startOn) fixture.defaults->set(HistoryModel::enabledKey, "true");
    auto model = fixture.model();
    model->reload();
    settle(*model);
    const auto entriesBefore = model->entries();
    item.spoil(*fixture.storage);
    const auto bytesBefore = fixture.storage->bytes;

    model->changeEnabled(!item.startOn);
    settle(*model);
    EXPECT_EQ(model->messageKey(), std::optional<std::string>("history.failed"));
    EXPECT_EQ(model->enabled(), item.startOn);
    EXPECT_EQ(switchValue(fixture),
              item.startOn ? std::optional<std::string>("true") : std::nullopt);
    EXPECT_EQ(model->entries(), entriesBefore);
    EXPECT_EQ(fixture.storage->bytes, bytesBefore);
  }
}

TEST(HistoryModel, SwitchingOffDeletesTheHistoryThenRecordsTheSwitch) {
  HistoryFixture fixture;
  fixture.storage->bytes = HistoryRepository::encode({storageEntry(fixture.now, 1)});
  fixture.defaults->set(HistoryModel::enabledKey, "true");
  auto model = fixture.model();
  model->reload();
  settle(*model);
  ASSERT_EQ(model->entries().size(), 1u);

  model->changeEnabled(false);
  settle(*model);
  EXPECT_FALSE(model->enabled());
  EXPECT_EQ(switchValue(fixture), "false");
  EXPECT_TRUE(model->entries().empty());
  EXPECT_FALSE(fixture.storage->bytes.has_value());
  EXPECT_FALSE(model->messageKey().has_value());
}

TEST(HistoryModel, SavesOneReadingAtATimeAndReportsFailures) {
  HistoryFixture fixture;
  fixture.defaults->set(HistoryModel::enabledKey, "true");
  auto model = fixture.model();

  // No entry could be prepared: a failure, nothing written, not busy.
  model->save(std::nullopt);
  EXPECT_EQ(model->messageKey(), std::optional<std::string>("history.failed"));
  EXPECT_FALSE(model->busy());

  fixture.storage->hold();
  model->save(storageEntry(fixture.now, 1));
  EXPECT_FALSE(model->messageKey().has_value());
  // While it works, every other operation is ignored.
  model->save(storageEntry(fixture.now, 2));
  model->removeAll();
  model->changeEnabled(false);
  fixture.storage->release();
  settle(*model);
  ASSERT_EQ(model->entries().size(), 1u);
  EXPECT_EQ(model->entries()[0], storageEntry(fixture.now, 1));
  EXPECT_EQ(fixture.storage->writes, 1);
  EXPECT_TRUE(model->enabled());

  // A failing save keeps the list; a failing reload empties it.
  fixture.storage->failWrite = true;
  model->save(storageEntry(fixture.now, 3));
  settle(*model);
  EXPECT_EQ(model->messageKey(), std::optional<std::string>("history.failed"));
  EXPECT_EQ(model->entries().size(), 1u);
  fixture.storage->failRead = true;
  model->reload();
  settle(*model);
  EXPECT_EQ(model->messageKey(), std::optional<std::string>("history.failed"));
  EXPECT_TRUE(model->entries().empty());
}

TEST(HistoryModel, ClearingWorksWithTheHistoryOffAndNeverTouchesTheSwitch) {
  HistoryFixture fixture;
  fixture.storage->bytes = "left over";
  auto model = fixture.model();
  model->removeAll();
  settle(*model);
  EXPECT_FALSE(fixture.storage->bytes.has_value());
  EXPECT_EQ(model->messageKey(), std::optional<std::string>("history.deleted"));
  EXPECT_FALSE(model->enabled());
  EXPECT_FALSE(switchValue(fixture).has_value());

  fixture.storage->failRemove = true;
  model->removeAll();
  settle(*model);
  EXPECT_EQ(model->messageKey(), std::optional<std::string>("history.failed"));
}

}  // namespace
}  // namespace quarvel
