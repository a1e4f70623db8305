/*
 * Pins down the manifest's JSON form and the rules the engine holds paths and whole manifests to.
 * Most cases start from the shared sample and change a detail: the JSON tests edit its text
 * through replaced() and decode the result, while the validation table edits a decoded copy and
 * passes it to validate(). Where a limit is tested, the last accepted value usually stands beside
 * the first refused one, so moving a limit by one breaks a case. Each test builds its own input,
 * so their order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "BackupPrinting.h"
#include "ManifestFixtures.h"
#include "QuarvelBackup/BackupEngine.h"

namespace quarvel {
namespace {

using testing::abcDigest;
using testing::sampleManifest;
using testing::sampleManifestJSON;

// Changes the first match only, in a copy, so the shared sample stays as it is. The throw matters:
// if the sample's text changed and a pattern no longer matched, the 500-level nesting case would
// otherwise pass on the untouched sample and prove nothing.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("fixture lacks " + from);
  return text.replace(at, from.size(), to);
}

// Both directions are held against the fixed sample rather than against each other, so a mistake
// made alike in encode and decode still shows.
TEST(BackupManifestJSON, WritesCompactFieldOrderBytesAndReadsThemBack) {
  const auto encoded = sampleManifest().encode();
  ASSERT_TRUE(encoded);
  EXPECT_EQ(*encoded, sampleManifestJSON);
  const auto decoded = BackupManifest::decode(sampleManifestJSON);
  ASSERT_TRUE(decoded) << decoded.error().reason;
  EXPECT_EQ(*decoded, sampleManifest());
}

TEST(BackupManifestJSON, CompletedAtCountsSecondsFromTheStartOf2001) {
  using namespace std::chrono;
  // The zero point of completedAt. 86400 is 24 * 60 * 60, so the edited sample must read as
  // midnight on 2 January 2001.
  const sys_seconds start2001 = sys_days(year(2001) / January / 1);
  // 1500 ms is 1.5 s, which a double holds exactly, so plain equality is enough.
  EXPECT_EQ(BackupManifest::referenceSeconds(start2001 + milliseconds(1500)), 1.5);
  // An integer is a number too, and reads as the same instant.
  const auto decoded =
      BackupManifest::decode(replaced(sampleManifestJSON, "787654321.25", "86400"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->completedAtTime(), start2001 + days(1));
}

TEST(BackupManifestJSON, AcceptsKeysInAnyOrderIgnoresUnknownOnesAndReadsANullLinkAsNone) {
  // The keys of the entry are shuffled as well as those of the document, and unknown keys stand at
  // both levels: "future" inside the entry and "signature" at the top.
  const std::string reordered =
      R"({"entries":[{"attributes":{},"digest":"","nanos":0,"modified":1,"mode":448,"bytes":0,)"
      R"("kind":"directory","path":"A","link":null,"future":{"deep":[[[1]]]}}],)"
      R"("retentionDays":90,"source":"/s","completedAt":1.5,"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)"
      R"("schema":1,"signature":"ignored"})";
  const auto decoded = BackupManifest::decode(reordered);
  ASSERT_TRUE(decoded) << decoded.error().reason;
  ASSERT_EQ(decoded->entries.size(), 1u);
  EXPECT_EQ(decoded->entries[0].path, "A");
  // The JSON carries the mode in decimal: 448 is 7 * 64, which is octal 0700.
  EXPECT_EQ(decoded->entries[0].mode, 0700);
  EXPECT_FALSE(decoded->entries[0].link);
  EXPECT_EQ(decoded->completedAt, 1.5);
}

TEST(BackupManifestJSON, RefusesDocumentsWithAMissingKeyOrAValueOfAnotherType) {
  // Several rows sit just past a range or differ only in notation. 9223372036854775808 is 2^63,
  // one more than a signed 64-bit integer holds; 65536 is one more than 16 bits hold; 1e400
  // exceeds the largest double. 1e3 and 1.0 are whole in value but not written as integers, and
  // are refused for that. The last two rows add text after the document and cut off its closing
  // brace.
  const std::pair<std::string, std::string> changes[] = {
      {R"("bytes":3,)", R"("bytes":1.5,)"},
      {R"("bytes":3,)", R"("bytes":"3",)"},
      {R"("bytes":3,)", R"("bytes":1e3,)"},
      {R"("bytes":3,)", R"("bytes":9223372036854775808,)"},
      {R"("mode":420,)", R"("mode":65536,)"},
      {R"("mode":420,)", R"("mode":-1,)"},
      {R"("schema":1,)", R"("schema":1.0,)"},
      {R"("nanos":0,)", R"("nanos":null,)"},
      {R"("attributes":{}},)", R"(},)"},
      {R"("attributes":{}},)", R"("attributes":[]},)"},
      {R"("attributes":{"user.xdg.origin.url":"e3)",
       R"("attributes":{"user.xdg.origin.url":3,"x":"e3)"},
      {R"("link":"año.txt")", R"("link":5)"},
      {R"("completedAt":787654321.25,)", R"("completedAt":"2025-12-16T16:01:00Z",)"},
      {R"("completedAt":787654321.25,)", R"("completedAt":1e400,)"},
      {R"("completedAt":787654321.25,)", ""},
      {R"("source":"/home/ana/Documentos",)", R"("source":null,)"},
      {R"("entries":[)", R"("entries":{"a":[)"},
      {R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)", R"("id":7,)"},
      {R"("link":"año.txt"}]})", R"("link":"año.txt"}]}x)"},
      {R"("link":"año.txt"}]})", R"("link":"año.txt"}])"},
  };
  for (const auto& [from, to] : changes) {
    const std::string text = replaced(sampleManifestJSON, from, to);
    EXPECT_FALSE(BackupManifest::decode(text)) << text;
  }
  // Well-formed JSON whose top level is not an object; the empty text below is not JSON at all.
  EXPECT_FALSE(BackupManifest::decode(R"([1])"));
  EXPECT_FALSE(BackupManifest::decode(""));
}

TEST(BackupManifestJSON, BoundsTheNestingOfUnknownValues) {
  // A depth of 2 gives "extra":[[]]. The unknown key comes first, so the decoder has to get past
  // it before it meets any key it needs.
  const auto withNesting = [](int depth) {
    return replaced(
        sampleManifestJSON, R"({"schema":1,)",
        R"({"extra":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"schema":1,)");
  };
  EXPECT_TRUE(BackupManifest::decode(withNesting(500)));
  // The limit may lie anywhere from 500 up to 600 without breaking this test.
  EXPECT_FALSE(BackupManifest::decode(withNesting(600)));
  // Deep enough that a decoder recursing without a bound could exhaust the stack and end the whole
  // test run instead of returning an error.
  EXPECT_FALSE(BackupManifest::decode(withNesting(100000)));
}

TEST(BackupManifestJSON, RefusesToEncodeWhatJSONCannotHoldFaithfully) {
  auto notUtf8 = sampleManifest();
  // The byte 0xff occurs nowhere in UTF-8. The dot after it also ends the hex escape, which would
  // otherwise swallow any hex digits that followed.
  notUtf8.entries[1].path = "Fotos/\xff.txt";
  EXPECT_EQ(notUtf8.encode().error(), BackupError::invalid);
  auto notFinite = sampleManifest();
  notFinite.completedAt = std::numeric_limits<double>::infinity();
  EXPECT_EQ(notFinite.encode().error(), BackupError::invalid);
}

TEST(BackupEngineValid, AcceptsOnlyPlainRelativePathsWithinTheLimits) {
  const std::string component255(255, 'n');
  struct Case {
    std::string path;
    bool accepted;
  };
  // Lengths count bytes, not characters: "é" takes two, so 253 + 2 just fits in 255. The NUL case
  // passes its length of 6, as the string would otherwise end at "Fo". The last row shows that a
  // component is refused for being exactly "." or "..", not for beginning with dots.
  const Case cases[] = {
      {"Fotos", true},
      {"Fotos/año/último.txt", true},
      {"a/b/c/d/e/f/g/h/i/j/k/l/m/n", true},     // 14 components
      {"a/b/c/d/e/f/g/h/i/j/k/l/m/n/o", false},  // 15
      {component255, true},
      {component255 + "n", false},
      {std::string(254, 'n') + "é", false},  // 256 bytes in 255 characters
      {std::string(253, 'n') + "é", true},
      {"", false},
      {"/Fotos", false},
      {"Fotos/", false},
      {"Fotos//a", false},
      {".", false},
      {"..", false},
      {"Fotos/./a", false},
      {"Fotos/../a", false},
      {std::string("Fo\0tos", 6), false},
      {"Fotos/\xff", false},  // not UTF-8: a manifest could not hold it
      {".hidden/..a/...", true},
  };
  for (const auto& [path, accepted] : cases) {
    EXPECT_EQ(BackupEngine::valid(path), accepted) << path;
  }
}

// Entries "a", "a/a", ... as folders down to a file of `depth` components.
std::vector<BackupEntry> chain(int depth) {
  std::vector<BackupEntry> entries;
  std::string path;
  for (int level = 1; level <= depth; ++level) {
    path += level == 1 ? "a" : "/a";
    // Only the deepest entry is a file, so every parent is present and a directory, and the depth
    // is the one thing left to refuse. chain(3) gives the folders "a" and "a/a" and the file
    // "a/a/a".
    const bool last = level == depth;
    entries.push_back({path,
                       last ? "file" : "directory",
                       0,
                       0700,
                       0,
                       0,
                       last ? abcDigest : "",
                       {},
                       std::nullopt});
  }
  return entries;
}

std::vector<BackupEntry> folderOfFiles(int files) {
  // The folder counts as an entry too, so 2199 files make 2,200 entries. It has to be there,
  // because a file whose parent is missing is refused.
  std::vector<BackupEntry> entries{{"d", "directory", 0, 0700, 0, 0, "", {}, std::nullopt}};
  for (int i = 0; i < files; ++i) {
    entries.push_back(
        {"d/f" + std::to_string(i), "file", 1, 0600, 0, 0, abcDigest, {}, std::nullopt});
  }
  return entries;
}

TEST(BackupEngineValidate, ChecksEveryRuleOfAWholeManifest) {
  using Change = std::function<void(BackupManifest&)>;
  // The sample's order matters here: entry 0 is the folder that holds the others, entry 1 a file
  // and entry 2 a link. Reordering the sample would aim these changes at the wrong entries.
  const auto link = [](BackupManifest& m) -> BackupEntry& { return m.entries[2]; };
  const auto file = [](BackupManifest& m) -> BackupEntry& { return m.entries[1]; };
  struct Case {
    const char* name;
    Change change;
    bool accepted;
  };
  // Modes are decimal here: 511 is octal 0777, the highest accepted, and 512 is the first value
  // with a bit above the permission bits. The row that rotates the entries moves the folder to the
  // end, so a parent need not come before its children.
  const Case cases[] = {
      {"the sample", [](auto&) {}, true},
      {"schema 2", [](auto& m) { m.schema = 2; }, false},
      {"an id that is no UUID", [](auto& m) { m.id = "Fotos"; }, false},
      {"a lower-case id", [](auto& m) { m.id = "6f9619ff-8b86-d011-b42d-00c04fc964ff"; }, true},
      {"no entries", [](auto& m) { m.entries.clear(); }, false},
      {"2,200 entries", [](auto& m) { m.entries = folderOfFiles(2199); }, true},
      {"2,201 entries", [](auto& m) { m.entries = folderOfFiles(2200); }, false},
      {"14 components", [](auto& m) { m.entries = chain(14); }, true},
      {"15 components", [](auto& m) { m.entries = chain(15); }, false},
      {"a 255-byte piece", [&](auto& m) { file(m).path = "Fotos/" + std::string(255, 'x'); }, true},
      {"a 256-byte piece", [&](auto& m) { file(m).path = "Fotos/" + std::string(256, 'x'); },
       false},
      {"the same path twice", [&](auto& m) { link(m).path = file(m).path; }, false},
      {"an unknown kind", [&](auto& m) { link(m).kind = "socket"; }, false},
      {"negative bytes", [&](auto& m) { file(m).bytes = -1; }, false},
      {"mode 511", [&](auto& m) { file(m).mode = 511; }, true},
      {"mode 512", [&](auto& m) { file(m).mode = 512; }, false},
      {"nanos at the limit", [&](auto& m) { file(m).nanos = 999'999'999; }, true},
      {"nanos past it", [&](auto& m) { file(m).nanos = 1'000'000'000; }, false},
      {"negative nanos", [&](auto& m) { file(m).nanos = -1; }, false},
      {"128 attributes",
       [&](auto& m) {
         // The keys "user.0" to "user.127" differ from the one the sample has, so each adds to the
         // count instead of replacing a value.
         for (int i = 0; i < 128; ++i) file(m).attributes["user." + std::to_string(i)] = "";
       },
       false},  // the sample already holds one: 129 in all
      {"127 more attributes",
       [&](auto& m) {
         // 127 and the sample's one make 128, the most a file may carry.
         for (int i = 0; i < 127; ++i) file(m).attributes["user." + std::to_string(i)] = "";
       },
       true},
      {"a parent missing", [](auto& m) { m.entries.erase(m.entries.begin()); }, false},
      {"a parent of kind file",
       [](auto& m) {
         m.entries[0].kind = "file";
         // A file needs a proper digest, so it gets one here; the refusal then comes from the
         // entries that stand below a file.
         m.entries[0].digest = abcDigest;
       },
       false},
      {"a parent listed after its children",
       [](auto& m) { std::rotate(m.entries.begin(), m.entries.begin() + 1, m.entries.end()); },
       true},
      {"a link without a target", [&](auto& m) { link(m).link.reset(); }, false},
      {"a link with an empty target", [&](auto& m) { link(m).link = ""; }, false},
      {"a link target with NUL", [&](auto& m) { link(m).link = std::string("a\0b", 3); }, false},
      {"a link target of 16,384 bytes", [&](auto& m) { link(m).link = std::string(16384, 'x'); },
       true},
      {"a link target of 16,385 bytes", [&](auto& m) { link(m).link = std::string(16385, 'x'); },
       false},
      {"a digest of 63 characters", [&](auto& m) { file(m).digest.pop_back(); }, false},
      {"a digest with g", [&](auto& m) { file(m).digest.back() = 'g'; }, false},
      {"an upper-case digest",
       [&](auto& m) {
         // Only the letters a to f change, so this shows that hex digits count in either case.
         for (auto& c : file(m).digest) c = static_cast<char>(std::toupper(c));
       },
       true},
      {"a folder's digest is not checked", [](auto& m) { m.entries[0].digest = "anything"; }, true},
      {"sizes that overflow together",
       [](auto& m) {
         m.entries = folderOfFiles(2);
         // The other file has 1 byte, so the sum is one past the 64-bit maximum. It has to be
         // caught before adding, since signed overflow is undefined.
         m.entries[1].bytes = std::numeric_limits<std::int64_t>::max();
       },
       false},
      {"sizes that just fit",
       [](auto& m) {
         m.entries = folderOfFiles(2);
         // With the other file's 1 byte the sum is exactly the maximum, which is still allowed.
         m.entries[1].bytes = std::numeric_limits<std::int64_t>::max() - 1;
       },
       true},
  };
  for (const auto& [name, change, accepted] : cases) {
    auto manifest = sampleManifest();
    change(manifest);
    const auto checked = BackupEngine::validate(manifest);
    if (accepted) {
      EXPECT_TRUE(checked) << name;
    } else {
      // Stops the test on a wrongly accepted case, because the next line may read the error only
      // when there is one.
      ASSERT_FALSE(checked) << name;
      EXPECT_EQ(checked.error(), BackupError::invalid) << name;
    }
  }
}

}  // namespace
}  // namespace quarvel
