/*
 * Runs DockerCategoryProbe::readInventory against a fake docker command and checks the inventory
 * it builds, the command lines and environments it uses, the error it ends with and that its
 * temporary folder is left empty. The fixture owns one FakeDocker: answerInventory lays down a
 * good set of answers, a test may then replace one key with a script through behave, and read runs
 * the probe. Because the fake records its calls, the tests can also tell how far a reading got
 * before it ended.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "DockerTestPrinting.h"
#include "FakeDocker.h"
#include "QuarvelCacheCleanup/DockerCategoryProbe.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using InventoryResult = std::expected<DockerInventory, DockerInventoryError>;

std::string hexID(char digit) {
  return std::string(64, digit);
}
std::string imageID(char digit) {
  return "sha256:" + hexID(digit);
}

class DockerCategoryProbeTest : public ::testing::Test {
 protected:
  // Two images, one container using the first.
  void answerInventory() const {
    // The list prints b before a, while the test expects a before b, so a reading that kept the
    // printed order would fail the comparison.
    docker.answer("images", imageID('b') + "\n" + imageID('a') + "\n");
    docker.answer("containers", hexID('1') + "\n");
    docker.answer("container-images", "\"" + imageID('a') + "\"\n");
    // Tabs separate the quoted ID, the tags as JSON and the size in bytes. The null tags of image
    // b must come back as an empty list.
    docker.answer("image-" + imageID('a'), "\"" + imageID('a') + "\"\t[\"app:1\"]\t100\n");
    docker.answer("image-" + imageID('b'), "\"" + imageID('b') + "\"\tnull\t200\n");
  }

  // The budget covers the whole reading. A test can pass its own clock to move time forward
  // without waiting.
  InventoryResult read(std::chrono::nanoseconds budget = 30s,
              const MonotonicClock& clock = systemMonotonicClock()) const {
    return DockerCategoryProbe::readInventory(docker.locations(), docker.places(), budget, clock);
  }

  testing::FakeDocker docker;
};

TEST_F(DockerCategoryProbeTest, ReadsTheInventoryThroughTheNamedSocketWithNothingOfTheUser) {
  answerInventory();
  DockerInventory expected;
  expected.images = {{imageID('a'), {"app:1"}, 100}, {imageID('b'), {}, 200}};
  expected.containerImageIDs = {imageID('a')};
  expected.containerCount = 1;
  EXPECT_EQ(read(), InventoryResult(expected));

  const auto calls = docker.calls();
  // Image list, container list, one inspect for the container and one for each of the two images.
  ASSERT_EQ(calls.size(), 5u);
  for (const auto& call : calls) {
    ASSERT_GE(call.size(), 2u);
    EXPECT_EQ(call[0], "--host");
    EXPECT_EQ(call[1], "unix://" + docker.socket());
  }
  EXPECT_EQ(calls[2],
            (std::vector<std::string>{"--host", "unix://" + docker.socket(), "container", "inspect",
                                      "--format", "{{json .Image}}", hexID('1')}));
  // The folder is taken from HOME, and the comparison of whole sets then proves that DOCKER_CONFIG
  // is the same folder and that no further variable reaches the command.
  for (const auto& environment : docker.environments()) {
    std::set<std::string> entries(environment.begin(), environment.end());
    std::string folder;
    for (const auto& entry : entries) {
      if (entry.starts_with("HOME=")) folder = entry.substr(5);
    }
    EXPECT_TRUE(folder.starts_with(docker.temporary() + "/Quarvel-Command-")) << folder;
    EXPECT_EQ(entries, (std::set<std::string>{"PATH=/usr/bin:/bin", "LANG=C", "HOME=" + folder,
                                              "DOCKER_CONFIG=" + folder}));
  }
  EXPECT_TRUE(docker.temporaryIsEmpty());
}

TEST_F(DockerCategoryProbeTest, DockerGoneBeforeOrDuringTheReadingEndsIt) {
  answerInventory();
  {
    SCOPED_TRACE("no socket");
    DockerLocations locations = docker.locations();
    locations.sockets = {(docker.tree() / "missing.sock").string()};
    EXPECT_EQ(DockerCategoryProbe::readInventory(locations, docker.places()),
              std::unexpected(DockerInventoryError::destination));
    EXPECT_TRUE(docker.calls().empty());
  }
  {
    SCOPED_TRACE("the socket goes while listing containers");
    // The script still prints a valid ID after removing the socket, so the error cannot come from
    // the output. The socket is not put back, so this block has to stay last.
    docker.behave("containers", "rm -f " + docker.socket() + "; echo " + hexID('1'));
    EXPECT_EQ(read(), std::unexpected(DockerInventoryError::destination));
    EXPECT_EQ(docker.calls().size(), 2u);
    EXPECT_TRUE(docker.temporaryIsEmpty());
  }
}

TEST_F(DockerCategoryProbeTest, TheBudgetIsSharedByEveryCommand) {
  answerInventory();
  // The clock jumps past the budget once the first command has run.
  auto now = std::chrono::steady_clock::now();
  int readings = 0;
  // Readings one and two return now, later ones now + 31s, one second past the 30s budget. The
  // single recorded call depends on when the probe reads its clock, so an extra reading there can
  // change the count.
  const MonotonicClock clock = [&] { return ++readings <= 2 ? now : now + 31s; };
  EXPECT_EQ(read(30s, clock), std::unexpected(DockerInventoryError::cancelled));
  EXPECT_EQ(docker.calls().size(), 1u);

  // A command gets no more than the time left: a hang ends with the budget.
  docker.behave("containers", "sleep 30");
  const auto started = std::chrono::steady_clock::now();
  // Time running out inside a command gives io, whereas time found to be used up between commands
  // gave cancelled above.
  EXPECT_EQ(read(500ms), std::unexpected(DockerInventoryError::io));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // The lower bound shows that the command was given its time, the upper one that nobody waited
  // for the 30 s sleep.
  EXPECT_GE(elapsed, 400ms);
  EXPECT_LT(elapsed, 3s);
  EXPECT_TRUE(docker.temporaryIsEmpty());
}

TEST_F(DockerCategoryProbeTest, BadOutputLeavesTheInventoryOutAndNothingBehind) {
  struct Case {
    const char* name;
    std::string key;
    std::string script;
    DockerInventoryError error;
  };
  // The first script exits with 0 but prints text that is no ID and a byte that is not valid
  // UTF-8. The second prints 300000 newlines and then hangs, so passing the 3s limit below means
  // it was stopped long before the 30s budget. In the third only the last inspect fails, and still
  // no partial inventory is returned.
  const Case cases[] = {
      {"garbage", "images", "printf 'REPOSITORY TAG\\n\\377\\n'",
       DockerInventoryError::unsupported},
      {"flood while running", "images", "head -c 300000 /dev/zero | tr '\\0' '\\n'; sleep 30",
       DockerInventoryError::io},
      {"tool error", "image-" + imageID('b'), "echo 'No such image' >&2; exit 1",
       DockerInventoryError::io},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answerInventory();
    docker.behave(c.key, c.script);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(read(), std::unexpected(c.error));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_TRUE(docker.temporaryIsEmpty());
    // Each case must meet only its own fault. A flood script left under images would give io too,
    // and the third case would pass without reaching its inspect.
    std::filesystem::remove(docker.tree() / ("answers/" + c.key + ".sh"));
  }
}

}  // namespace
}  // namespace quarvel
