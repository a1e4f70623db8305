#include <gtest/gtest.h>

#include <string>

#include "QuarvelMetadataIndex/MetadataIndex.h"

namespace quarvel {
namespace {

TEST(SafeRelative, JudgesEveryPieceOfARelativePath) {
  struct Case {
    std::string path;
    bool safe;
  };
  const Case cases[] = {
      {"Projects/report.pdf", true},
      {"a", true},
      {"", false},
      {"/etc/passwd", false},
      {std::string("a\0b", 3), false},
      {"\xff\xfe.bin", false},  // not UTF-8
      {std::string(1024, 'a'), true},
      {std::string(1025, 'a'), false},
      {std::string(512, 'a') + "/" + std::string(511, 'b'), true},
      {"a//b", false},
      {"a/", false},
      {".hidden", false},
      {"a/.git/config", false},
      {"a/./b", false},
      {"a/../b", false},
      {"..", false},
      // Protected names in any letter case, as any piece.
      {"Library", false},
      {"x/LIBRARY/y", false},
      {"docs/Backups", false},
      {"auth.json", false},
      {"a/Credentials.JSON", false},
      {"secrets.json", false},
      {"config.toml", false},
      {"sessions", false},
      {"archived_sessions", false},
      {"history.jsonl", false},
      {"session_index.jsonl", false},
      {"worktrees", false},
      {"recovery", false},
      {"applications", false},
      {"bac\u212Aups", false},  // the Kelvin sign lower-cases to "k"
      // Only as a whole piece.
      {"my-library", true},
      {"backups-2024", true},
      {"recovery.txt", true},
      // Databases anywhere in a piece.
      {"cache.sqlite", false},
      {"a/History.SQLite-wal", false},
      {"x.sqlite3/y", false},
      {"sqlite", true},
      // Trash staging folders, written case as is.
      {"Quarvel-Trash-1234", false},
      {"a/Quarvel-Trash-", false},
      {"quarvel-trash-1234", true},
      // Packages by extension, in any letter case.
      {"Apps/Editor.app", false},
      {"x.APP/Contents", false},
      {"a.bundle", false},
      {"Kit.Framework", false},
      {"Photos Library.photoslibrary", false},
      {"old.photolibrary", false},
      {"notes.application", true},
      {"app", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MetadataIndex::safeRelative(c.path), c.safe) << '"' << c.path << '"';
  }
}

}  // namespace
}  // namespace quarvel
