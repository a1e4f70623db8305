/*
 * Saves text reports to real folders and checks the bytes, the names left behind and the error
 * codes. A save either puts the whole new text at the path or returns an errno value, and in both
 * cases no extra file may remain in the folder. Reading back is checked for its UTF-8 rule, and
 * the outcome of a save is mapped to a message key.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "QuarvelDiagnostics/DiagnosticSaveFeedback.h"
#include "QuarvelDiagnostics/PlainTextDiagnosticDocument.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// The iterator gives names in no fixed order, so they are sorted before being compared. It also
// returns dot files, so a hidden leftover would show up in the list.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

const std::string sampleReport = "Quarvel · Informe de lectura\nMódulo: Almacenamiento\n\n";

TEST(PlainTextDiagnosticDocumentTest, WritesExactlyTheTextAndLeavesNoStagingFile) {
  TemporaryFolder folder;
  const std::string path = folder / "Quarvel-report.txt";
  ASSERT_TRUE(PlainTextDiagnosticDocument{sampleReport}.write(path));
  EXPECT_EQ(testing::readWhole(path), sampleReport);
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"Quarvel-report.txt"});

  // Saving again replaces the file whole.
  ASSERT_TRUE(PlainTextDiagnosticDocument{"short\n"}.write(path));
  // The second text is shorter than the first, so writing over the old bytes without truncating
  // would leave the tail of the first report.
  EXPECT_EQ(testing::readWhole(path), "short\n");
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"Quarvel-report.txt"});
}

TEST(PlainTextDiagnosticDocumentTest, ALinkAtThePathIsReplacedNotFollowed) {
  TemporaryFolder folder;
  // The link target holds its own text, so a write that followed the link would be seen here as a
  // changed file.
  const std::string elsewhere = folder.file("elsewhere.txt", "keep me");
  const std::string path = folder.link(elsewhere, "Quarvel-report.txt");
  ASSERT_TRUE(PlainTextDiagnosticDocument{sampleReport}.write(path));
  EXPECT_EQ(testing::readWhole(elsewhere), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(testing::readWhole(path), sampleReport);
}

TEST(PlainTextDiagnosticDocumentTest, FailuresCarryTheErrorAndLeaveNothingBehind) {
  TemporaryFolder folder;
  const std::string file = folder.file("plain.txt", "x");
  struct Case {
    std::string path;
    int error;
  };
  // A missing parent gives ENOENT, a regular file used as a parent gives ENOTDIR, and a bare name
  // without a folder is refused with EINVAL.
  const std::vector<Case> cases{
      {folder / "missing/Quarvel-report.txt", ENOENT},
      {file + "/Quarvel-report.txt", ENOTDIR},
      {"Quarvel-report.txt", EINVAL},
  };
  for (const auto& testCase : cases) {
    const auto written = PlainTextDiagnosticDocument{sampleReport}.write(testCase.path);
    ASSERT_FALSE(written) << testCase.path;
    EXPECT_EQ(written.error(), testCase.error) << testCase.path;
  }
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"plain.txt"});
}

TEST(PlainTextDiagnosticDocumentTest, AFolderTheUserMayNotWriteRefusesTheSave) {
  TemporaryFolder folder(TemporaryFolder::Access::everyone);
  const std::string locked = folder.folder("locked");
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  // The save runs as another user because root is not held back by mode 0555. The lambda returns 0
  // only when the write fails with EACCES; success or another error gives 1.
  const int status = testing::runAsOtherUser([&] {
    const auto written = PlainTextDiagnosticDocument{sampleReport}.write(locked + "/report.txt");
    return !written && written.error() == EACCES ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(namesIn(locked).empty());
}

TEST(PlainTextDiagnosticDocumentTest, ReadingAcceptsOnlyUTF8Contents) {
  EXPECT_EQ(PlainTextDiagnosticDocument::read(std::string_view(sampleReport)),
            PlainTextDiagnosticDocument{sampleReport});
  // 0xC3 opens a two-byte sequence and needs a second byte from 0x80 to 0xBF; 0x28 is outside that
  // range, so the text is not valid UTF-8.
  EXPECT_EQ(PlainTextDiagnosticDocument::read(std::string_view("\xC3\x28")).error(),
            PlainTextDiagnosticDocument::ReadError::corruptFile);
  EXPECT_EQ(PlainTextDiagnosticDocument::read(std::nullopt).error(),
            PlainTextDiagnosticDocument::ReadError::corruptFile);
}

TEST(DiagnosticSaveFeedbackTest, SavedAndFailedHaveMessagesAndCancelHasNone) {
  EXPECT_EQ(DiagnosticSaveFeedback::key(std::string("/home/ana/Quarvel-report.txt")),
            "export.saved");
  EXPECT_EQ(DiagnosticSaveFeedback::key(std::unexpected(DiagnosticSaveError::failed)),
            "export.failed");
  EXPECT_EQ(DiagnosticSaveFeedback::key(std::unexpected(DiagnosticSaveError::userCancelled)),
            std::nullopt);
}

}  // namespace
}  // namespace quarvel
