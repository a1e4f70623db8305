/*
 * Checks how DockerCategoryReading joins a disk summary and an inventory, each of which may be
 * absent, into one snapshot. The fixture's constructor prepares a fake docker with one untagged
 * image and no containers, reading() builds the object under test with a fixed clock, and
 * commands() shortens the recorded calls so that their order can be compared. The tests cover the
 * fixed example, a normal reading, the failure of one part and a missing socket.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "FakeDocker.h"
#include "QuarvelCacheCleanup/DockerCategoryProbe.h"
#include "QuarvelCacheCleanup/DockerCategoryReading.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;

// A fixed time lets the tests compare observedAt for equality.
const auto moment = std::chrono::system_clock::time_point(std::chrono::seconds(1704207845));

std::string plainImageID(char digit) {
  return "sha256:" + std::string(64, digit);
}

class DockerCategoryReadingTest : public ::testing::Test {
 protected:
  DockerCategoryReadingTest() {
    // TotalCount is a JSON number here while Active is a string, and the row must still be
    // accepted.
    docker.answer(
        "df",
        R"json({"Type":"Images","TotalCount":1,"Active":"0","Size":"5MB","Reclaimable":"5MB (100%)"})json"
        "\n");
    docker.answer("images", plainImageID('c') + "\n");
    // With no containers there is nothing to inspect for them, so a full reading makes four calls.
    docker.answer("containers", "");
    docker.answer("image-" + plainImageID('c'), '"' + plainImageID('c') + "\"\tnull\t5000000\n");
  }

  DockerCategoryReading reading() const {
    auto made = DockerCategoryReading::system(docker.locations(), docker.places());
    made.now = [] { return moment; };
    return made;
  }

  // The first two words after the connection arguments of every call.
  std::vector<std::string> commands() const {
    std::vector<std::string> names;
    // A call of --host, address, image, ls becomes "image ls". A call with fewer than four words
    // makes at() throw, which fails the test instead of reading past the end.
    for (const auto& call : docker.calls()) names.push_back(call.at(2) + " " + call.at(3));
    return names;
  }

  testing::FakeDocker docker;
};

TEST_F(DockerCategoryReadingTest, TheExampleHasItsFixedValuesAndTouchesNothing) {
  const DockerCategorySnapshot demo = reading().read(true);
  EXPECT_EQ(demo.observedAt, moment);
  ASSERT_TRUE(demo.summary);
  EXPECT_EQ(*demo.summary, (std::vector<DockerDiskRow>{
                               {"Images", "2", "1", "1.2GB", "400MB (33%)"},
                               {"Containers", "1", "0", "12MB", "12MB (100%)"},
                               {"Local Volumes", "1", "1", "2GB", "0B (0%)"},
                               {"Build Cache", "3", "0", "80MB", "80MB (100%)"},
                           }));
  ASSERT_TRUE(demo.inventory);
  // The example has to agree with itself: 800 MB and 400 MB make the 1.2GB of the Images row, and
  // the unreferenced 400 MB are its reclaimable third, 33%.
  const DockerImage used{plainImageID('a'), {"demo/en-uso:1"}, 800'000'000};
  const DockerImage free{plainImageID('b'), {"demo/ejemplo:1"}, 400'000'000};
  EXPECT_EQ(demo.inventory->images, (std::vector<DockerImage>{used, free}));
  EXPECT_TRUE(demo.inventory->references(used));
  EXPECT_FALSE(demo.inventory->references(free));
  EXPECT_EQ(demo.inventory->containerCount, 1);

  // The example must stay the same on a second look, or a comparison of the two would find
  // changes.
  EXPECT_EQ(reading().freshInventory(true), demo.inventory);
  EXPECT_TRUE(docker.calls().empty());
}

TEST_F(DockerCategoryReadingTest, ReadsTheSummaryFirstThenTheInventory) {
  const DockerCategorySnapshot snapshot = reading().read(false);
  EXPECT_EQ(snapshot.observedAt, moment);
  ASSERT_TRUE(snapshot.summary);
  EXPECT_EQ(snapshot.summary->size(), 1u);
  ASSERT_TRUE(snapshot.inventory);
  EXPECT_EQ(snapshot.inventory->images, (std::vector<DockerImage>{{plainImageID('c'), {}, 5'000'000}}));
  EXPECT_EQ(commands(),
            (std::vector<std::string>{"system df", "image ls", "container ls", "image inspect"}));
  EXPECT_TRUE(docker.temporaryIsEmpty());
}

TEST_F(DockerCategoryReadingTest, APartThatFailsIsAbsentAndTheOtherIsStillRead) {
  struct Case {
    const char* name;
    std::string key;
    std::string script;
    bool summary;
    bool inventory;
  };
  // The second script exits with 0, so that case fails only when the text is decoded; the other
  // two fail by exit status.
  const Case cases[] = {
      {"summary fails", "df", "exit 1", false, true},
      {"summary undecodable", "df", "echo 'not json'", false, true},
      {"inventory fails", "images", "exit 1", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    docker.behave(c.key, c.script);
    const DockerCategorySnapshot snapshot = reading().read(false);
    EXPECT_EQ(snapshot.summary.has_value(), c.summary);
    EXPECT_EQ(snapshot.inventory.has_value(), c.inventory);
    // A fresh inventory depends on the inventory commands alone, so it has a value even while df
    // is broken.
    EXPECT_EQ(reading().freshInventory(false).has_value(), c.inventory);
    // Nothing sets the answers again inside this loop, so removing the script must bring back the
    // one from the constructor. The third case expects a summary although df was replaced twice
    // before it.
    std::filesystem::remove(docker.tree() / ("answers/" + c.key + ".sh"));
  }
}

TEST_F(DockerCategoryReadingTest, WithoutDockerNeitherPartIsReadAndNothingRuns) {
  DockerLocations locations = docker.locations();
  // The tool stays in place and only the socket is missing, so the absence comes from the socket
  // alone.
  locations.sockets = {(docker.tree() / "missing.sock").string()};
  auto absent = DockerCategoryReading::system(locations, docker.places());
  const auto started = std::chrono::steady_clock::now();
  const DockerCategorySnapshot snapshot = absent.read(false);
  // A missing socket must be noticed at once, not after a wait or retries.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_FALSE(snapshot.summary);
  EXPECT_FALSE(snapshot.inventory);
  EXPECT_TRUE(docker.calls().empty());
  // The page's details name what was tried.
  EXPECT_EQ(snapshot.tried, (DockerTried{{locations.tool}, locations.sockets}));
}

}  // namespace
}  // namespace quarvel
