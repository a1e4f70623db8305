/*
 * Checks the sentences that explain why a backup destination was refused. Each refusal pairs an
 * error with a problem, and `causeLine` turns the pair into one line in English or Spanish. One
 * test goes through the list of causes, the other looks at how a file system is named.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QString>

#include <cerrno>
#include <cstring>
#include <vector>

#include "UI/Backup/BackupDestinationTexts.h"

namespace quarvel {
namespace {

using backup_destination_texts::causeLine;

// Every cause a check can find has a line of its own in each language, which
// says it in the app's words, never the system's error text.
TEST(BackupDestinationTextsTest, EachCauseHasItsOwnLineInBothLanguages) {
  using Problem = BackupDestinationProblem;
  // The `unknown` problem is left out here because it has no line; it is checked on its own after
  // the loop.
  const std::vector<Problem> causes = {
      Problem::notFound,     Problem::linkOnPath,           Problem::noPermission,
      Problem::notLocal,     Problem::notPhysicalPartition, Problem::fileSystem,
      Problem::readOnly,     Problem::ownershipDisabled,    Problem::sameDriveAsHome,
      Problem::notOwned,     Problem::sharedWrite,          Problem::locked,
      Problem::accessControl};
  const QString systemTexts[] = {
      QString::fromUtf8(std::strerror(ENOENT)), QString::fromUtf8(std::strerror(EACCES)),
      QString::fromUtf8(std::strerror(ELOOP)), QString::fromUtf8(std::strerror(EROFS))};
  for (const bool english : {true, false}) {
    // A set drops duplicates, so its size equals the number of causes, 13, just when no two lines
    // are the same.
    QSet<QString> lines;
    for (const Problem cause : causes) {
      const QString line = causeLine({BackupError::destination, cause}, english);
      SCOPED_TRACE(std::string(toString(cause)) + (english ? " en" : " es"));
      EXPECT_TRUE(line.startsWith(english ? "Cause: " : "Causa: ")) << line.toStdString();
      EXPECT_TRUE(line.endsWith('.')) << line.toStdString();
      EXPECT_FALSE(line.contains('\n'));
      for (const QString& system : systemTexts) EXPECT_FALSE(line.contains(system));
      lines.insert(line);
    }
    EXPECT_EQ(lines.size(), static_cast<qsizetype>(causes.size())) << "no two causes read alike";
    // Without a known cause the text is empty, so no bare "Cause: " appears.
    EXPECT_TRUE(causeLine({BackupError::destination, Problem::unknown}, english).isEmpty());
  }
}

TEST(BackupDestinationTextsTest, TheFileSystemCauseNamesTheFileSystem) {
  // The name reported for the format is translated: "msdos" is shown as FAT32.
  const BackupDestinationRefusal fat{BackupVolumeIssue::unsupportedFormat("msdos"),
                                     BackupDestinationProblem::fileSystem};
  EXPECT_EQ(causeLine(fat, true),
            QStringLiteral("Cause: the drive uses FAT32, not ext4, XFS or Btrfs."));
  EXPECT_EQ(causeLine(fat, false),
            QStringLiteral("Causa: la unidad usa FAT32, no ext4, XFS ni Btrfs."));
  const BackupDestinationRefusal tmpfs{BackupVolumeIssue::unsupportedFormat("tmpfs"),
                                       BackupDestinationProblem::fileSystem};
  // A name with no friendlier form is shown as it is. The space and the comma tie it to its place
  // in the sentence.
  EXPECT_TRUE(causeLine(tmpfs, true).contains(QStringLiteral(" tmpfs,")));
}

}  // namespace
}  // namespace quarvel
