/*
 * Runs both Docker readings against the installed client, with a socket path inside the fixture's
 * own temporary tree. One test leaves that path empty, the other puts a bound socket there that
 * refuses connections. In both, each reading has to return its own error type, and the private
 * temporary folder has to be empty afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "DockerTestPrinting.h"
#include "QuarvelCacheCleanup/DockerCategoryProbe.h"
#include "QuarvelCacheCleanup/DockerReadOnlyProbe.h"
#include "Support/BoundSocket.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// The client Debian installs: the readings run it as they would on a desktop
// where Docker is not running.
class DockerRealToolTest : public ::testing::Test {
 protected:
  DockerRealToolTest() { tree.folder("temporary", 0700); }

  DockerLocations locations() const {
    return {ToolExecutables::forLinux().docker, {(tree / "docker.sock").string()}};
  }
  PrivateFolderPlaces places() const {
    return {(tree / "temporary").string(), std::nullopt, ::geteuid()};
  }
  bool temporaryIsEmpty() const { return std::filesystem::is_empty(tree / "temporary"); }

  TemporaryFolder tree;
};

TEST_F(DockerRealToolTest, WithoutASocketNeitherPartIsReadAndNothingRuns) {
  // Stops here when the client is not installed, so that its absence is not mistaken for the
  // socket errors expected below.
  ASSERT_TRUE(locations().toolIsExecutable()) << "install docker.io (scripts/setup)";
  EXPECT_EQ(DockerReadOnlyProbe::read(locations(), places()),
            std::unexpected(DockerProbeError::noSuchFile));
  // The inventory reading reports the same absent socket as destination, where the other reading
  // says noSuchFile.
  EXPECT_EQ(DockerCategoryProbe::readInventory(locations(), places()),
            std::unexpected(DockerInventoryError::destination));
  EXPECT_TRUE(temporaryIsEmpty());
}

TEST_F(DockerRealToolTest, ASocketNobodyListensOnFailsTheToolAndLeavesNothing) {
  ASSERT_TRUE(locations().toolIsExecutable()) << "install docker.io (scripts/setup)";
  // Bound but not listening: connecting is refused.
  const testing::BoundSocket socket((tree / "docker.sock").string());

  EXPECT_EQ(DockerReadOnlyProbe::read(locations(), places()),
            std::unexpected(DockerProbeError::readUnknown));
  EXPECT_EQ(DockerCategoryProbe::readInventory(locations(), places()),
            std::unexpected(DockerInventoryError::io));
  // Checked after both readings failed, so a folder left behind by either would show.
  EXPECT_TRUE(temporaryIsEmpty());
}

}  // namespace
}  // namespace quarvel
