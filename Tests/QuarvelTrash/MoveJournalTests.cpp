#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuarvelTrash/MoveJournal.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

constexpr const char* id = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";

MoveRecord record() {
  return {.id = id,
          .area = MoveArea::trashReview,
          .originalPath = "/home/ana/Documentos/Fotos",
          .originalParent = {18446744073709551615u, 42},
          .stagingPath = std::string("/home/ana/Documentos/.Quarvel-Trash-") + id,
          .staging = std::nullopt,
          .isDirectory = true,
          .startedAt = 1'700'000'000};
}

TEST(MoveJournal, ARecordIsWrittenWholeLockedAndRemovedWithItsMove) {
  TemporaryFolder tree;
  const std::string folder = tree / "data/Quarvel/Moves";
  const MoveJournal journal(folder, MoveArea::codex);
  auto lease = journal.begin(record());
  ASSERT_TRUE(lease);
  ASSERT_TRUE(lease->stagingMade({7, 8}));

  const auto entries = MoveJournal::entries(folder);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_TRUE(entries->front().running);
  MoveRecord expected = record();
  expected.area = MoveArea::codex;
  expected.staging = FileIdentity{7, 8};
  EXPECT_EQ(entries->front().record, expected);
  EXPECT_EQ(MoveJournal::claim(folder, id).error(), EWOULDBLOCK);
  EXPECT_EQ(testing::namesIn(folder), std::vector<std::string>{std::string(id) + ".json"});

  lease->finish();
  EXPECT_TRUE(testing::namesIn(folder).empty());
  EXPECT_EQ(MoveJournal::claim(folder, id).error(), ENOENT);
}

TEST(MoveJournal, ARecordLeftByAnEndedMoveCanBeClaimedOnce) {
  TemporaryFolder tree;
  const std::string folder = tree / "Moves";
  {
    auto lease = MoveJournal(folder, MoveArea::maven).begin(record());
    ASSERT_TRUE(lease);
  }
  auto claim = MoveJournal::claim(folder, id);
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->record().area, MoveArea::maven);
  EXPECT_EQ(MoveJournal::claim(folder, id).error(), EWOULDBLOCK);
  claim->remove();
  EXPECT_TRUE(testing::namesIn(folder).empty());
}

TEST(MoveJournal, OnlyWellFormedRecordsAreRead) {
  const std::string good = *record().json();
  EXPECT_EQ(MoveRecord::fromJson(good), record());
  const struct {
    const char* what;
    std::string from;
    std::string to;
  } cases[] = {
      {"a staging path of another move", std::string(".Quarvel-Trash-") + id, ".Quarvel-Trash-X"},
      {"a relative original path", "\"/home/ana/Documentos/Fotos\"", "\"Fotos\""},
      {"an unknown area", "trash-review", "elsewhere"},
      {"a lower-case id", "0F1E2D3C-4B5A", "0f1e2d3c-4b5a"},
      {"another version", "\"version\":1", "\"version\":2"},
  };
  for (const auto& c : cases) {
    std::string text = good;
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    text.replace(at, c.from.size(), c.to);
    EXPECT_FALSE(MoveRecord::fromJson(text)) << c.what;
  }
  EXPECT_FALSE(MoveJournal().begin(record()).value().active());
}

}  // namespace
}  // namespace quarvel
