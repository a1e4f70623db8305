/*
 * Checks the reading of Docker's disk report, first the decoding of its text and then whole runs
 * against a fake program. Decoding turns each non-empty line into a row and gives up all rows when
 * one line fails. A run takes the tool and a socket from the locations, starts the tool with a
 * temporary folder as its home and decodes what it prints. Several run tests also look at the
 * recorded calls and at the temporary folder, which must be empty again after success and failure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "DockerTestPrinting.h"
#include "FakeDocker.h"
#include "QuarvelCacheCleanup/DockerReadOnlyProbe.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<DockerDiskRow>;
using Result = std::expected<Rows, DockerProbeError>;

// The json delimiter is needed because the text holds a closing parenthesis followed by a quote
// after 33%, which would end a plain raw string. The keys are in another order than in line(), so
// rows must be read by key.
const std::string imagesLine =
    R"json({"Active":"1","Reclaimable":"400MB (33%)","Size":"1.2GB","TotalCount":"2","Type":"Images"})json";
const DockerDiskRow imagesRow{"Images", "2", "1", "1.2GB", "400MB (33%)"};

// The arguments are pieces of JSON and bring their own quotes: a bare 3 gives a number, a quoted 1
// gives a string.
std::string line(const std::string& total, const std::string& size = R"("0B")",
                 const std::string& type = R"("Build Cache")") {
  return R"({"Type":)" + type + R"(,"TotalCount":)" + total + R"(,"Active":"0","Size":)" + size +
         R"(,"Reclaimable":"0B"})";
}

TEST(DockerReadOnlyProbeDecode, ReadsOneRowPerNonEmptyLineOrFailsWhole) {
  struct Case {
    const char* name;
    std::string output;
    Result result;
  };
  // Counts may be strings or whole numbers, and the number 3 is kept as text. 9223372036854775808
  // is 2 to the 63rd, one more than a signed 64-bit number holds. The carriage return does not end
  // a line, but JSON takes it as white space. In the last case -1 comes before the broken line, so
  // the answer is invalid and not decode.
  const Case cases[] = {
      {"nothing", "", Rows{}},
      {"empty lines only", "\n\n", Rows{}},
      {"one row, a line feed and an empty line", imagesLine + "\n\n", Rows{imagesRow}},
      {"carriage return kept in its line", imagesLine + "\r\n", Rows{imagesRow}},
      {"no final line feed", "\n" + imagesLine, Rows{imagesRow}},
      {"counts as numbers", line("3") + "\n", Rows{{"Build Cache", "3", "0", "0B", "0B"}}},
      {"unknown kind passes through", line(R"("1")", R"("0B")", R"("Plugins")"),
       Rows{{"Plugins", "1", "0", "0B", "0B"}}},
      {"negative count", line("-1"), std::unexpected(DockerProbeError::invalid)},
      {"fractional count", line("1.5"), std::unexpected(DockerProbeError::decode)},
      {"count past 64 bits", line("9223372036854775808"),
       std::unexpected(DockerProbeError::decode)},
      {"size as a number", line(R"("1")", "12"), std::unexpected(DockerProbeError::decode)},
      {"missing key", R"({"Type":"Images"})", std::unexpected(DockerProbeError::decode)},
      {"not an object", "[1,2]", std::unexpected(DockerProbeError::decode)},
      {"not JSON", "Images 2 1 1.2GB", std::unexpected(DockerProbeError::decode)},
      {"a good row does not save a bad one", imagesLine + "\n{",
       std::unexpected(DockerProbeError::decode)},
      {"the first failing line decides", line("-1") + "\n{",
       std::unexpected(DockerProbeError::invalid)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DockerReadOnlyProbe::decode(c.output), c.result);
  }
}

TEST(DockerReadOnlyProbeDecode, AcceptsOutputOfExactlyTheLimit) {
  std::string output = imagesLine + "\n";
  // The padding is empty lines, which yield no rows, so the two checks differ in length alone: the
  // limit itself passes and one byte more fails.
  output.append(DockerReadOnlyProbe::limit - output.size(), '\n');
  EXPECT_EQ(DockerReadOnlyProbe::decode(output), Result(Rows{imagesRow}));
  output.push_back('\n');
  EXPECT_EQ(DockerReadOnlyProbe::decode(output), std::unexpected(DockerProbeError::readTooLarge));
}

class DockerReadOnlyProbeRead : public ::testing::Test {
 protected:
  Result read(const DockerLocations& locations) const {
    return DockerReadOnlyProbe::read(locations, docker.places(), {500ms, 50ms});
  }
  testing::FakeDocker docker;
};

TEST_F(DockerReadOnlyProbeRead, RunsOnlyTheDiskReportAgainstTheNamedSocketWithNothingOfTheUser) {
  docker.answer("df", imagesLine + "\n" + line("0") + "\n");
  EXPECT_EQ(read(docker.locations()),
            Result(Rows{imagesRow, {"Build Cache", "0", "0", "0B", "0B"}}));
  ASSERT_EQ(docker.calls().size(), 1u);
  EXPECT_EQ(docker.calls()[0], DockerReadOnlyProbe::arguments(docker.socket()));
  EXPECT_EQ(DockerReadOnlyProbe::arguments("/s.sock"),
            (std::vector<std::string>{"--host", "unix:///s.sock", "system", "df", "--format",
                                      "{{json .}}"}));
  const auto environment = docker.environments()[0];
  ASSERT_EQ(environment.size(), 4u);
  std::set<std::string> entries(environment.begin(), environment.end());
  std::string folder;
  for (const auto& entry : entries) {
    if (entry.starts_with("HOME=")) folder = entry.substr(5);
  }
  EXPECT_TRUE(folder.starts_with(docker.temporary() + "/Quarvel-Docker-")) << folder;
  // HOME and DOCKER_CONFIG name the same temporary folder, so the client does not pick up the
  // user's own configuration. The folder's full name is not known beforehand, so it is taken from
  // HOME and put into the expected set.
  EXPECT_EQ(entries, (std::set<std::string>{"PATH=/usr/bin:/bin", "LANG=C", "HOME=" + folder,
                                            "DOCKER_CONFIG=" + folder}));
  EXPECT_TRUE(docker.temporaryIsEmpty());
}

TEST_F(DockerReadOnlyProbeRead, TakesTheFirstSocketThatExists) {
  docker.answer("df", imagesLine);
  DockerLocations locations = docker.locations();
  locations.sockets = {(docker.tree() / "missing.sock").string(), docker.socket(),
                       (docker.tree() / "answers").string()};
  EXPECT_EQ(read(locations), Result(Rows{imagesRow}));
  EXPECT_EQ(docker.calls().at(0).at(1), "unix://" + docker.socket());
}

TEST_F(DockerReadOnlyProbeRead, WithoutTheToolOrTheSocketNothingIsStarted) {
  // An answer is ready, so a run started by mistake would succeed and show up in the result and
  // the calls.
  docker.answer("df", imagesLine);
  DockerLocations noSocket = docker.locations();
  noSocket.sockets = {(docker.tree() / "missing.sock").string()};
  DockerLocations noTool = docker.locations();
  noTool.tool = (docker.tree() / "answers/df").string();  // a file, not executable
  DockerLocations folderTool = docker.locations();
  // A folder commonly has execute bits too, so those bits alone cannot decide.
  folderTool.tool = (docker.tree() / "bin").string();
  for (const auto& locations : {noSocket, noTool, folderTool}) {
    EXPECT_EQ(read(locations), std::unexpected(DockerProbeError::noSuchFile));
  }
  EXPECT_TRUE(docker.calls().empty());
  EXPECT_TRUE(docker.temporaryIsEmpty());
}

TEST_F(DockerReadOnlyProbeRead, AFailedRunLeavesTheSummaryOutQuicklyAndNothingBehind) {
  struct Case {
    const char* name;
    std::string script;
    DockerProbeError error;
  };
  // The garbage exits normally and fails in decoding; the others fail in the run. The flood is
  // line feeds, which decoding would take as empty lines, and it sleeps afterwards, so waiting for
  // its end would break the time bound.
  const Case cases[] = {
      {"hang", "sleep 30", DockerProbeError::readUnknown},
      {"daemon unreachable", "echo 'Cannot connect' >&2; exit 1", DockerProbeError::readUnknown},
      {"garbage", "printf 'TYPE TOTAL ACTIVE\\n'", DockerProbeError::decode},
      {"flood", "head -c 300000 /dev/zero | tr '\\0' '\\n'; sleep 30",
       DockerProbeError::readUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    docker.behave("df", c.script);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(read(docker.locations()), std::unexpected(c.error));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_TRUE(docker.temporaryIsEmpty());
  }
}

}  // namespace
}  // namespace quarvel
