/*
 * Checks that BackupEngine::copyAttributes carries extended attributes from one descriptor to
 * another and returns a SHA-256 digest by name, and that noACL refuses access lists that say more
 * than the file mode. Real files cover the plain cases. For limits, changes during the copy and
 * chosen error codes, the tests replace functions in a FileSafetyCalls and pass it in.
 * FakeAttributes holds the state behind those functions: source reads come from sourceAttributes,
 * writes land in copied, and destination reads are answered from copied. Its answer function also
 * serves the noACL tests.
 */
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/Sha256Digest.h"
#include "Support/TemporaryFolder.h"
#include "TestPrinting.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;
using Attributes = std::vector<std::pair<std::string, std::string>>;

// Reads the attributes with direct system calls, so the comparison does not lean on the code under
// test. A failed listing is recorded as a test failure and then treated as empty, because resize
// cannot take a size of -1.
std::map<std::string, std::string> attributesOf(int descriptor) {
  std::map<std::string, std::string> found;
  // 65536 bytes is the most Linux returns for a name list or for one value, so no size query is
  // needed first.
  std::string list(65536, '\0');
  const ssize_t size = ::flistxattr(descriptor, list.data(), list.size());
  EXPECT_GE(size, 0);
  list.resize(std::max<ssize_t>(size, 0));
  // The names lie back to back, each ended by a zero byte. For user.a and user.b the starts are 0
  // and 7, and the loop ends at 14, the size of the list.
  for (size_t start = 0; start < list.size();) {
    const std::string name(list.c_str() + start);
    start += name.size() + 1;
    std::string value(65536, '\0');
    const ssize_t length = ::fgetxattr(descriptor, name.c_str(), value.data(), value.size());
    value.resize(std::max<ssize_t>(length, 0));
    found[name] = value;
  }
  return found;
}

TEST(BackupEngineCopyAttributes, CopiesEveryAttributeOfFilesAndFoldersWithDigests) {
  TemporaryFolder temporary;
  // The binary value begins with a zero byte and is built with an explicit length of 4, so code
  // that took values for C strings would copy nothing of it. The empty value must still arrive as
  // an attribute.
  const Attributes attributes = {{"user.xdg.origin.url", "https://example.org/a"},
                                 {"user.binary", std::string("\0\x01\xff\0", 4)},
                                 {"user.empty", ""}};
  for (bool folders : {false, true}) {
    // Creates the item, then opens it. A folder cannot be opened for writing, so both folder
    // descriptors are read-only and the attributes have to be set through them all the same.
    const auto open = [&](const char* name) {
      if (folders) {
        temporary.folder(name, 0700);
        return FileDescriptor(
            ::open((temporary.path() / name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      }
      temporary.file(name, "data", 0600);
      return FileDescriptor(::open((temporary.path() / name).c_str(), O_RDWR | O_CLOEXEC));
    };
    const auto source = open(folders ? "source-folder" : "source");
    const auto copy = open(folders ? "copy-folder" : "copy");
    std::map<std::string, std::string> expected;
    for (const auto& [name, value] : attributes) {
      // The temporary folder must lie on a file system that stores user attributes; if it does
      // not, the text of errno says so.
      ASSERT_EQ(::fsetxattr(source.get(), name.c_str(), value.data(), value.size(), 0), 0)
          << std::strerror(errno);
      expected[name] = Sha256Digest::of(value);
    }
    const auto digests = BackupEngine::copyAttributes(source.get(), copy.get());
    ASSERT_TRUE(digests) << toString(digests.error());
    EXPECT_EQ(*digests, expected);
    EXPECT_EQ(attributesOf(copy.get()), attributesOf(source.get()));
    // Two empty maps would also be equal, so the count shows that the three attributes really
    // arrived and that nothing else did.
    EXPECT_EQ(attributesOf(copy.get()).size(), 3u);
  }
}

TEST(BackupEngineCopyAttributes, NoAttributesGiveAnEmptyDictionary) {
  TemporaryFolder temporary;
  // The source is opened read-only, so the copy must manage without write access to it.
  const FileDescriptor source(
      ::open(temporary.file("source", "x", 0600).c_str(), O_RDONLY | O_CLOEXEC));
  const FileDescriptor copy(::open(temporary.file("copy", "x", 0600).c_str(), O_RDWR | O_CLOEXEC));
  const auto digests = BackupEngine::copyAttributes(source.get(), copy.get());
  ASSERT_TRUE(digests);
  EXPECT_TRUE(digests->empty());
}

// An attribute store in memory behind the seam, for sizes and counts the
// test file system cannot hold and for answers that change between calls.
struct FakeAttributes {
  // These are plain numbers, not open descriptors. A read with 200 is answered from copied, and
  // any other number reads the source.
  static constexpr int source = 100;
  static constexpr int destination = 200;

  Attributes sourceAttributes;
  std::map<std::string, std::string> copied;
  std::function<void(std::string& list)> alterList;  // on the second list call
  std::function<void(const std::string& name, std::string& value)> alterRead;  // source reads
  std::function<void(std::string& value)> alterReadBack;                       // destination reads
  // An errno value that makes writes fail; 0 lets them succeed.
  int setError = 0;
  // Counts size queries and real reads of the list alike, so alterList takes effect on the second
  // call of either kind.
  int listCalls = 0;

  // Joins the names as the kernel does, with a zero byte after each one. An empty name thus adds a
  // lone zero byte, which the test of empty pieces relies on.
  std::string list() const {
    std::string names;
    for (const auto& [name, value] : sourceAttributes) names += name + '\0';
    return names;
  }

  // Keeps to the kernel's rule for attribute reads. Size 0 asks for the length and leaves the
  // buffer alone, a buffer that is too small fails with ERANGE, and otherwise the bytes are copied
  // and their count returned. For 7 bytes, size 0 returns 7, size 6 fails and size 100 returns 7.
  static ssize_t answer(const std::string& bytes, void* buffer, size_t size) {
    if (size == 0) return static_cast<ssize_t>(bytes.size());
    if (bytes.size() > size) {
      errno = ERANGE;
      return -1;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    return static_cast<ssize_t>(bytes.size());
  }

  // The functions capture this, so the FakeAttributes has to stay alive and in place as long as
  // the returned calls are used. Calls not replaced here remain the system's.
  FileSafetyCalls calls() {
    auto calls = FileSafetyCalls::system();
    calls.flistxattr = [this](int, char* buffer, size_t size) {
      auto names = list();
      // The change is made to a fresh copy of the list, so it shows in the second answer alone; a
      // third call would see the original names again.
      if (++listCalls == 2 && alterList) alterList(names);
      return answer(names, buffer, size);
    };
    calls.fgetxattr = [this](int descriptor, const char* name, void* buffer,
                             size_t size) -> ssize_t {
      if (descriptor == destination) {
        // This is a copy, so alterReadBack changes what is read and not what was stored. at throws
        // for a name that was never written, so reading back before writing cannot pass unnoticed.
        auto value = copied.at(name);
        if (alterReadBack) alterReadBack(value);
        return answer(value, buffer, size);
      }
      for (const auto& [key, value] : sourceAttributes) {
        if (key != name) continue;
        auto bytes = value;
        // Size queries stay unaltered, so the announced length is the true one and the bytes read
        // afterwards differ from it, as when another process changes the value between the two
        // calls.
        if (size != 0 && alterRead) alterRead(key, bytes);
        return answer(bytes, buffer, size);
      }
      // ENODATA is what Linux reports for an attribute that is not there.
      errno = ENODATA;
      return -1;
    };
    calls.fsetxattr = [this](int, const char* name, const void* value, size_t size, int) {
      if (setError != 0) {
        errno = setError;
        return -1;
      }
      // Built from pointer and length, so zero bytes within the value survive.
      copied[name] = std::string(static_cast<const char*>(value), size);
      return 0;
    };
    return calls;
  }
};

// The index makes the names distinct, user.a0, user.a1 and so on, so the maps keyed by name must
// end up with exactly count entries.
Attributes numbered(size_t count, size_t valueSize) {
  Attributes attributes;
  for (size_t index = 0; index < count; ++index) {
    attributes.emplace_back("user.a" + std::to_string(index), std::string(valueSize, 'v'));
  }
  return attributes;
}

TEST(BackupEngineCopyAttributes, BoundsCountSizeAndTotal) {
  constexpr size_t mebibyte = 1024 * 1024;
  struct Case {
    const char* what;
    Attributes attributes;
    std::optional<BackupError> error;
  };
  // Four values of 1 MiB reach the total exactly while none exceeds the limit for one value. As
  // this must pass, the names cannot count towards the total. One more byte in user.last then
  // breaks the total and nothing else.
  auto fourMiBExactly = numbered(4, mebibyte);
  auto overFourMiB = numbered(4, mebibyte);
  overFourMiB.emplace_back("user.last", "x");
  // A name list of more than 64 KiB: 300 names of 250 bytes.
  Attributes longList;
  // Starting at 1000 keeps the number at four digits, so a name has 5 + 240 + 4 = 249 bytes, or
  // 250 with its zero byte. 300 of them make 75,000 bytes, more than 65,536.
  for (int index = 0; index < 300; ++index) {
    longList.emplace_back("user." + std::string(240, 'n') + std::to_string(1000 + index), "");
  }
  // Most rows come in pairs, the largest accepted amount and the first refused one; no error means
  // that the copy must succeed. In the last row the byte e9 would open a three-byte UTF-8
  // sequence, but the name ends there.
  const Case cases[] = {
      {"128 attributes", numbered(128, 1), std::nullopt},
      {"129 attributes", numbered(129, 1), BackupError::unsupported},
      {"one of exactly 1 MiB", numbered(1, mebibyte), std::nullopt},
      {"one of 1 MiB + 1", numbered(1, mebibyte + 1), BackupError::unsupported},
      {"4 MiB in all", fourMiBExactly, std::nullopt},
      {"over 4 MiB in all", overFourMiB, BackupError::unsupported},
      {"a name list over 64 KiB", longList, BackupError::unsupported},
      {"a name that is not UTF-8", {{"user.caf\xe9", "v"}}, BackupError::unsupported},
  };
  // Success is checked on both sides: the returned digests and the values written to the fake must
  // each match the number of attributes.
  for (const auto& [what, attributes, error] : cases) {
    FakeAttributes fake;
    fake.sourceAttributes = attributes;
    const auto digests = BackupEngine::copyAttributes(FakeAttributes::source,
                                                      FakeAttributes::destination, fake.calls());
    if (!error) {
      ASSERT_TRUE(digests) << what << ": " << toString(digests.error());
      EXPECT_EQ(digests->size(), attributes.size()) << what;
      EXPECT_EQ(fake.copied.size(), attributes.size()) << what;
    } else {
      ASSERT_FALSE(digests) << what;
      EXPECT_EQ(digests.error(), *error) << what;
    }
  }
}

// arrange sets one hook before the copy starts. A name list that changed, or a copy that reads
// back differently, must give changed; a source value whose length no longer fits its size query,
// or a refused write, must give unsupported.
TEST(BackupEngineCopyAttributes, ChangesUnderTheCopyAndRefusalsOfTheDestination) {
  struct Case {
    const char* what;
    std::function<void(FakeAttributes&)> arrange;
    BackupError error;
  };
  const Case cases[] = {
      {"the name list grows",
       [](auto& fake) {
         // The zero byte is appended on its own, because one inside the string literal would end
         // the appended text instead of being added to it.
         fake.alterList = [](auto& list) {
           list += "user.new";
           list += '\0';
         };
       },
       BackupError::changed},
      {"a value is shorter when read",
       [](auto& fake) { fake.alterRead = [](const auto&, auto& value) { value.pop_back(); }; },
       BackupError::unsupported},
      {"a value grows before it is read",
       [](auto& fake) { fake.alterRead = [](const auto&, auto& value) { value += "more"; }; },
       BackupError::unsupported},
      {"the destination takes no attributes", [](auto& fake) { fake.setError = EOPNOTSUPP; },
       BackupError::unsupported},
      {"the copy reads back different bytes",
       [](auto& fake) { fake.alterReadBack = [](auto& value) { value[0] ^= 1; }; },
       BackupError::changed},
      {"the copy reads back longer",
       [](auto& fake) { fake.alterReadBack = [](auto& value) { value += "x"; }; },
       BackupError::changed},
  };
  for (const auto& [what, arrange, error] : cases) {
    FakeAttributes fake;
    // Both values have 7 bytes. pop_back makes the read return 6 after a size query that said 7;
    // adding more makes it 11, which a buffer of 7 bytes cannot hold, so answer would fail with
    // ERANGE.
    fake.sourceAttributes = {{"user.one", "value-1"}, {"user.two", "value-2"}};
    arrange(fake);
    const auto digests = BackupEngine::copyAttributes(FakeAttributes::source,
                                                      FakeAttributes::destination, fake.calls());
    ASSERT_FALSE(digests) << what;
    EXPECT_EQ(digests.error(), error) << what;
  }
}

TEST(BackupEngineCopyAttributes, SkipsEmptyPiecesOfTheNameList) {
  FakeAttributes fake;
  // In the list the empty name becomes a second zero byte in a row, between user.one and user.two.
  // It must be passed over without being taken for the end, or user.two would be lost.
  fake.sourceAttributes = {{"user.one", "1"}, {"", ""}, {"user.two", "2"}};
  const auto digests = BackupEngine::copyAttributes(FakeAttributes::source,
                                                    FakeAttributes::destination, fake.calls());
  ASSERT_TRUE(digests);
  EXPECT_EQ(*digests, (BackupEngine::AttributeDigests{{"user.one", Sha256Digest::of("1")},
                                                      {"user.two", Sha256Digest::of("2")}}));
}

// ---- noACL on what the kernel stores

std::string aclValue(std::uint32_t version, std::initializer_list<std::uint16_t> tags) {
  // Builds the binary form of a POSIX access list: 4 bytes of version, then 8 bytes per entry for
  // tag, permissions and id. Three entries make 4 + 3 * 8 = 28 bytes, and an empty list is the
  // version alone.
  std::string value;
  // Writes the number with its lowest byte first, as the stored format requires on any machine;
  // 1000 in 4 bytes becomes e8 03 00 00.
  const auto put = [&value](std::uint32_t number, int bytes) {
    for (int index = 0; index < bytes; ++index)
      value.push_back(static_cast<char>(number >> (8 * index)));
  };
  put(version, 4);
  for (auto tag : tags) {
    put(tag, 2);
    put(7, 2);  // permissions
    // Only entries for a named user or a named group carry an id. The others hold ffffffff, the
    // value for no id.
    put(tag == 0x02 || tag == 0x08 ? 1000 : 0xffffffff, 4);
  }
  return value;
}

TEST(BackupEngineNoACL, AcceptsOnlyListsThatRestateTheMode) {
  constexpr std::uint16_t owner = 0x01, user = 0x02, group = 0x04, namedGroup = 0x08, mask = 0x10,
                          other = 0x20;
  // absentError is the errno for a list without a value, so a row can tell a list that is not
  // there (ENODATA), a file system without lists (EOPNOTSUPP) and a failed read (EIO) apart.
  struct Case {
    const char* what;
    std::optional<std::string> access;  // no value: the attribute is absent
    std::optional<std::string> inherited;
    int absentError;
    bool accepted;
  };
  // Owner, group and other repeat the mode bits and are accepted; a mask is refused even where
  // nobody is named. The cut entry keeps 13 bytes: the version, one full entry of 8 and a single
  // byte of the next.
  const Case cases[] = {
      {"no lists", std::nullopt, std::nullopt, ENODATA, true},
      {"no ACL support on the file system", std::nullopt, std::nullopt, EOPNOTSUPP, true},
      {"the three base entries", aclValue(2, {owner, group, other}), std::nullopt, ENODATA, true},
      {"an empty list", aclValue(2, {}), aclValue(2, {}), ENODATA, true},
      {"a named user", aclValue(2, {owner, user, group, mask, other}), std::nullopt, ENODATA,
       false},
      {"a named group", aclValue(2, {owner, group, namedGroup, mask, other}), std::nullopt, ENODATA,
       false},
      {"a mask alone", aclValue(2, {owner, group, mask, other}), std::nullopt, ENODATA, false},
      {"an inherited named user", std::nullopt, aclValue(2, {owner, user, group, mask, other}),
       ENODATA, false},
      {"an unknown version", aclValue(3, {owner, group, other}), std::nullopt, ENODATA, false},
      {"a cut entry", aclValue(2, {owner, group, other}).substr(0, 13), std::nullopt, ENODATA,
       false},
      {"the list cannot be read", std::nullopt, std::nullopt, EIO, false},
  };
  for (const auto& [what, access, inherited, absentError, accepted] : cases) {
    auto calls = FileSafetyCalls::system();
    // A name other than the two POSIX lists gets noList and so fails with absentError too. The
    // three choices are const optionals of one type, so value refers to one of them without a
    // copy.
    calls.fgetxattr = [&](int, const char* name, void* buffer, size_t size) -> ssize_t {
      const std::string key(name);
      const std::optional<std::string> noList;
      const auto& value = key == "system.posix_acl_access"    ? access
                          : key == "system.posix_acl_default" ? inherited
                                                              : noList;
      if (!value) {
        errno = absentError;
        return -1;
      }
      return FakeAttributes::answer(*value, buffer, size);
    };
    const auto checked = BackupEngine::noACL(3, calls);
    EXPECT_EQ(checked.has_value(), accepted) << what;
    if (!checked) {
      EXPECT_EQ(checked.error(), BackupError::unsupported) << what;
    }
  }
}

TEST(BackupEngineNoACL, AnNFSv4OrRichListCountsAsEntriesWhateverItHolds) {
  struct Case {
    const char* name;  // the one attribute present, or that fails with `error`
    int error;         // 0: present
    bool accepted;
  };
  // For these attributes being present is enough to refuse. If the read fails, EOPNOTSUPP counts
  // as no list while EIO is refused, since a list might be there. The user.something row shows
  // that an unrelated attribute does no harm.
  const Case cases[] = {
      {"system.nfs4_acl", 0, false},   {"system.nfs4_dacl", 0, false},
      {"system.nfs4_sacl", 0, false},  {"system.richacl", 0, false},
      {"system.nfs4_acl", EIO, false}, {"system.richacl", EOPNOTSUPP, true},
      {"user.something", 0, true},
  };
  for (const Case& c : cases) {
    auto calls = FileSafetyCalls::system();
    calls.fgetxattr = [&](int, const char* name, void* buffer, size_t size) -> ssize_t {
      if (std::string(name) != c.name) {
        errno = ENODATA;
        return -1;
      }
      if (c.error != 0) {
        errno = c.error;
        return -1;
      }
      // The four bytes form no valid list, so a check that tried to parse them could not reach the
      // expected answer by their meaning.
      return FakeAttributes::answer(std::string(4, '\x01'), buffer, size);
    };
    EXPECT_EQ(BackupEngine::noACL(3, calls).has_value(), c.accepted) << c.name << " " << c.error;
  }
}

TEST(BackupEngineNoACL, RefusesARealFileWithANamedUserEntry) {
  TemporaryFolder temporary;
  const auto file = temporary.file("shared", "x", 0600);
  const FileDescriptor before(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(BackupEngine::noACL(before.get()));
  // This needs the setfacl tool and a file system that stores access lists. The descriptor opened
  // earlier is used for both checks, so the second answer must come from the file's present state
  // and not from what held when it was opened.
  testing::run("setfacl -m u:65534:r " + file.string());
  const auto checked = BackupEngine::noACL(before.get());
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), BackupError::unsupported);
}

}  // namespace
}  // namespace quarvel
