/*
 * Drives a HistoryModel over fake storage and fake defaults through switching, saving, reloading
 * and clearing, then compares the model's state with what the fakes hold. Work goes on after the
 * call that starts it, so a test starts an operation, waits in settle until the model is idle, and
 * only then reads the result. The storage fake can be held to freeze an operation midway, or told
 * to fail a read, a write or a removal. The last test builds the default model instead and checks
 * real files in a temporary folder, so it redirects the environment first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTest>

#include <tuple>
#include <vector>

#include "QuarvelAppInfo/AppInfo.h"
#include "Support/HangDeadline.h"
#include "UI/History/HistoryFakes.h"
#include "UI/History/HistoryModel.h"
#include "UI/TestTemporaryDir.h"

namespace quarvel {
namespace {

using testing::HistoryFixture;

// Id, capture time and free bytes all follow from n, so two calls with the same now and n build
// equal entries. For n = 1 the id ends in byte 1, the capture lies 599 seconds before now and 401
// bytes are free. Only the low byte of n reaches the id, so keep n below 256 to keep ids distinct.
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

// Runs the event loop until the model is idle. A failed ASSERT leaves only this helper: on a
// timeout the test is marked as failed, but the caller carries on with its next line.
void settle(const HistoryModel& model) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds));
}

// Reads the defaults directly instead of asking the model, so a test can tell a switch that was
// never recorded (no value) from one recorded as "false".
std::optional<std::string> switchValue(const HistoryFixture& fixture) {
  return fixture.defaults->get(HistoryModel::enabledKey);
}

TEST(HistoryModel, AFreshInstallationIsOffAndSavesNothing) {
  HistoryFixture fixture;
  auto model = fixture.model();
  EXPECT_FALSE(model->enabled());
  EXPECT_TRUE(model->entries().empty());

  // No settle follows: with the switch off neither call may start work, so the model has to be
  // idle right away.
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
  // Keeps the read that the next call starts from finishing, so the state in between can be
  // observed.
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
  // startOn is the position before the attempt, and the attempt asks for the opposite. spoil runs
  // after the first load, so only the switching itself meets the failure.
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
    // The off cases leave the value unset instead of writing "false", so the check at the end can
    // demand that a failed attempt records nothing at all.
    if (item.startOn) fixture.defaults->set(HistoryModel::enabledKey, "true");
    auto model = fixture.model();
    model->reload();
    settle(*model);
    const auto entriesBefore = model->entries();
    item.spoil(*fixture.storage);
    // Copied after spoil, because the corrupt case replaces the bytes itself. The failed switch
    // must leave even that content as it found it.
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
  // Proves that the list was filled first; without this the check for an empty list below would
  // pass for the wrong reason.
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
  // The failure message from the previous save goes away as soon as a new operation starts, before
  // its outcome is known.
  EXPECT_FALSE(model->messageKey().has_value());
  // While it works, every other operation is ignored.
  model->save(storageEntry(fixture.now, 2));
  model->removeAll();
  model->changeEnabled(false);
  fixture.storage->release();
  settle(*model);
  // One entry and one write show that the second save was dropped and not queued. The removal and
  // the switch-off were dropped too, since the entry and the switch are both still there.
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
  // Plain words instead of an encoded history: clearing must not depend on being able to decode
  // what is stored.
  fixture.storage->bytes = "left over";
  auto model = fixture.model();
  model->removeAll();
  settle(*model);
  EXPECT_FALSE(fixture.storage->bytes.has_value());
  EXPECT_EQ(model->messageKey(), std::optional<std::string>("history.deleted"));
  EXPECT_FALSE(model->enabled());
  EXPECT_FALSE(switchValue(fixture).has_value());

  // Nothing is stored any more at this point, so the failure comes from the flag alone.
  fixture.storage->failRemove = true;
  model->removeAll();
  settle(*model);
  EXPECT_EQ(model->messageKey(), std::optional<std::string>("history.failed"));
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  // Records whether the variable existed as well as its value, because qgetenv returns an empty
  // array both for an unset variable and for an empty one. Only the pointer to the name is kept,
  // so pass a literal or a string that outlives this object.
  void set(const char* name, const QByteArray& value) {
    saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    qputenv(name, value);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value, wasSet] : saved_) {
      if (wasSet) {
        qputenv(name, value);
      } else {
        // A variable that did not exist is removed again; writing back the empty value would leave
        // it set.
        qunsetenv(name);
      }
    }
  }

 private:
  std::vector<std::tuple<const char*, QByteArray, bool>> saved_;
};

TEST(HistoryModel, TheAppsHistoryLivesUnderTheDataFolderAndOutlivesTheModel) {
  // Declared before environment, so the variables get their old values back before this folder
  // object is destroyed.
  testing::TestTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // The data folder does not exist yet, nor its parent.
  const std::string data = root.path().toStdString() + "/share/data";
  ScopedEnvironment environment;
  // Both variables must be set before makeDefault runs, or the model would work in the real user's
  // folders.
  environment.set("XDG_DATA_HOME", QByteArray::fromStdString(data));
  environment.set("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toUtf8());
  const AppInfo info = AppInfo::fromPropertyList(
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict></dict></plist>");

  const HistoryEntry saved = storageEntry(ReferenceDate::now(), 1);
  {
    // This first model dies at the end of the inner scope, so the one built later can learn the
    // switch and the entry only from what was stored.
    auto model = HistoryModel::makeDefault(info);
    model->changeEnabled(true);
    settle(*model);
    ASSERT_TRUE(model->enabled());
    model->save(saved);
    settle(*model);
    ASSERT_FALSE(model->messageKey().has_value());
  }
  const std::string file = data + "/QuarvelHistory/history.json";
  const testing::UnguardedScope check("the test's check of the history file");
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. The
  // file must be readable and writable by its owner alone, and its folder, checked next, open to
  // the owner alone.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat((data + "/QuarvelHistory").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);

  // The next start finds the switch on and the saved reading.
  auto restarted = HistoryModel::makeDefault(info);
  EXPECT_TRUE(restarted->enabled());
  restarted->reload();
  settle(*restarted);
  EXPECT_EQ(restarted->entries(), HistoryRepository::Entries{saved});
}

}  // namespace
}  // namespace quarvel
