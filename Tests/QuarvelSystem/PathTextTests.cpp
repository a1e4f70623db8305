#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(PathText, PiecesDropEmptyOnes) {
  const std::pair<std::string_view, Pieces> cases[] = {
      {"", {}}, {"/", {}}, {"//", {}}, {"/a//b/", {"a", "b"}}, {"a/./..", {"a", ".", ".."}},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(pathPieces(path), expected) << path;
}

TEST(PathText, WalkablePiecesRefuseWhatAWalkMustNotFollow) {
  const std::pair<std::string_view, std::optional<Pieces>> cases[] = {
      {"/Users/alice", Pieces{"Users", "alice"}},
      {"//Users//alice/", Pieces{"Users", "alice"}},
      {"/a/..b", Pieces{"a", "..b"}},
      {"/", std::nullopt},
      {"///", std::nullopt},
      {"Users/alice", std::nullopt},
      {"", std::nullopt},
      {"/a/../b", std::nullopt},
      {"/a/./b", std::nullopt},
      {std::string_view("/a\0b", 4), std::nullopt},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(walkablePathPieces(path), expected) << path;
}

TEST(PathText, Utf8Validity) {
  const std::pair<std::string_view, bool> cases[] = {
      {"plain", true},
      {"año", true},
      {"\xF0\x9F\x93\x81", true},  // a four-byte scalar
      {"\xFF", false},
      {"a\xC3", false},             // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xE2\x82", false},
      // Longer names, read eight bytes at a time while they are ASCII.
      {"file-0123456789abcdef.dat", true},
      {"abcdefg\xC3\xA9hijklmnopqrstu", true},  // a scalar across the eight-byte step
      {"abcdefghijklmnop\xFFqrstuvwx", false},
      {"abcdefghijklmno\xED\xA0\x80", false},
      {"abcdefgh\xC3", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(isValidUtf8(text), valid) << text;

  // The eight-byte reads of the ASCII check: a high byte in the first word,
  // in a later one, and in the overlapping tail of a name of 9 to 15 bytes.
  const std::pair<std::string_view, bool> ascii[] = {
      {"", true},
      {"abc", true},
      {"abcdefgh", true},
      {"abcdefghi", true},
      {"abcdef\x80", false},
      {"\x80"
       "bcdefghijk",
       false},
      {"abcdefgh\x80", false},
      {"abcdefghijklmno\xC3", false},
      {"abcdefghijklmnopqrstuvw\xFFxyz", false},
  };
  for (const auto& [text, expected] : ascii) EXPECT_EQ(isAscii(text), expected) << text;

  // Every length the byte-wise, four-, eight- and sixteen-byte reads cover,
  // with a high byte at every place: a read that skips a byte misses it.
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string plain(length, 'a');
    EXPECT_TRUE(isAscii(plain)) << length;
    EXPECT_TRUE(isValidUtf8(plain)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string high = plain;
      high[at] = '\x80';
      EXPECT_FALSE(isAscii(high)) << at << " of " << length;
      EXPECT_FALSE(isValidUtf8(high)) << at << " of " << length;
      high[at] = '\xC3';
      high.insert(at + 1, 1, '\xA9');  // é: valid beyond ASCII
      EXPECT_FALSE(isAscii(high)) << at << " of " << length;
      EXPECT_TRUE(isValidUtf8(high)) << at << " of " << length;
    }
  }
}

TEST(PathText, PackageFoldersByLowerCasedExtension) {
  const std::pair<std::string_view, bool> cases[] = {
      {"Mail.app", true},
      {"Old.APP", true},
      {"Fotos.photoslibrary", true},
      {"Deck.Key", true},
      {"Project.xcodeproj", true},
      {"app", false},
      {".app", false},
      {"notes.", false},
      {"archive.tar.gz", false},
      {"Music.musiclibrary.bak", false},
      {"apps", false},
  };
  for (const auto& [name, package] : cases) EXPECT_EQ(isPackageFolderName(name), package) << name;
  EXPECT_EQ(pathExtension("a.b.c"), "c");
}

}  // namespace
}  // namespace quarvel
