/*
 * Drives the Docker image code with a scripted runner in place of the command line and compares
 * the values, the errors and, in several tests, the exact commands. Line splitting and the
 * identifier rule are tried on plain text first, then the inspection of one image, then the
 * inventory that joins image and container listings. The last tests give a finished inventory to
 * the selection review and check the JSON form of an image. Expected commands must match the
 * joined arguments character for character, because a command without a scripted answer comes back
 * as an error.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DockerTestPrinting.h"
#include "QuarvelCacheCleanup/DockerImages.h"
#include "QuarvelCacheCleanup/DockerSelectionReview.h"

namespace quarvel {
namespace {

using Lines = std::vector<std::string>;
using Answer = std::expected<std::string, BackupError>;

// The escapes are in an ordinary literal, so the argument holds real tab characters and not a
// backslash and a t. The same tab separates the three fields that inspectLine writes.
const std::string templateArgument = "{{json .Id}}\t{{json .RepoTags}}\t{{json .Size}}";

std::string hexID(char digit) {
  return std::string(64, digit);
}
std::string imageID(char digit) {
  return "sha256:" + hexID(digit);
}

// Numbered identifiers for the large cases: 64 lower-case hexadecimal digits.
std::string numberedID(int number) {
  // 64 digits and the closing null fill the 65 bytes exactly. The zero padding gives a fixed
  // width, so 10 becomes 63 zeros and an a, and sorting these strings sorts the numbers.
  char text[65];
  std::snprintf(text, sizeof text, "%064x", number);
  return "sha256:" + std::string(text);
}

// Quotes the identifier but inserts tags and size as they come, so a case can pass null, a
// fraction or a value of the wrong type.
std::string inspectLine(const std::string& id, const std::string& tags, const std::string& size) {
  return "\"" + id + "\"\t" + tags + "\t" + size + "\n";
}

// Answers the commands from a table keyed by their arguments joined with
// spaces, and logs every call. A missing key answers `io`.
class FakeRun {
 public:
  void answer(const std::string& command, Answer answer) { answers_[command] = std::move(answer); }
  void image(const std::string& id, const std::string& tags, std::int64_t size) {
    answer("image inspect --format " + templateArgument + " " + id,
           inspectLine(id, tags, std::to_string(size)));
  }

  // The returned function captures this, so the FakeRun has to outlive it. It also checks the
  // terms of each call: no input or output descriptor and a timeout of 20 seconds.
  DockerRun run() {
    return [this](const std::vector<std::string>& arguments, std::optional<int> input,
                  std::optional<int> output, std::chrono::duration<double> timeout) -> Answer {
      std::string command;
      // Joining loses the borders between arguments: one argument holding a space and two separate
      // arguments give the same key.
      for (const auto& argument : arguments) command += (command.empty() ? "" : " ") + argument;
      calls_.push_back(command);
      EXPECT_FALSE(input || output);
      EXPECT_EQ(timeout, std::chrono::duration<double>(20));
      auto found = answers_.find(command);
      return found == answers_.end() ? std::unexpected(BackupError::io) : found->second;
    };
  }

  const Lines& calls() const { return calls_; }

 private:
  std::map<std::string, Answer> answers_;
  Lines calls_;
};

const std::string imageList = "image ls --no-trunc --quiet";
const std::string containerList = "container ls --all --no-trunc --quiet";
const std::string containerInspect = "container inspect --format {{json .Image}}";

TEST(DockerImagesLines, SplitsAtEveryLineBreakAndDropsEmptyLines) {
  struct Case {
    const char* name;
    std::string output;
    std::expected<Lines, BackupError> lines;
  };
  // C2 85, E2 80 A8 and E2 80 A9 are the UTF-8 bytes of U+0085, U+2028 and U+2029. Their literal
  // is cut after each escape because a hexadecimal escape takes in the hex digits that follow, so
  // the letter b would become part of the escape before it. The no-break space C2 A0 is no line
  // break and stays. Bytes that are not UTF-8 fail the whole text, even after a good line.
  const Case cases[] = {
      {"empty", "", Lines{}},
      {"line feeds", "a\nb\n", Lines{"a", "b"}},
      {"empty lines", "\n\na\n\n\nb", Lines{"a", "b"}},
      {"carriage returns", "a\r\nb\rc", Lines{"a", "b", "c"}},
      {"vertical tab and form feed", "a\vb\fc", Lines{"a", "b", "c"}},
      {"next line, line and paragraph separators",
       "a\xC2\x85"
       "b\xE2\x80\xA8"
       "c\xE2\x80\xA9"
       "d",
       Lines{"a", "b", "c", "d"}},
      {"other spaces stay", "a b\tc\xC2\xA0", Lines{"a b\tc\xC2\xA0"}},
      {"not UTF-8", "a\n\xFF\n", std::unexpected(BackupError::unsupported)},
      {"cut sequence", "a\xE2\x80", std::unexpected(BackupError::unsupported)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DockerImages::lines(c.output), c.lines);
  }
  // The limit counts raw bytes and is inclusive: a text of exactly that length passes, and one
  // more byte fails although it is a line feed that would yield no line.
  std::string full(DockerImages::limit, 'a');
  EXPECT_EQ(DockerImages::lines(full), Lines{full});
  EXPECT_EQ(DockerImages::lines(full + "\n"), std::unexpected(BackupError::unsupported));
}

TEST(DockerImagesIdentifiers, FollowTheRule) {
  struct Case {
    std::string id;
    bool follows;
  };
  // The rule takes 64 lower-case hexadecimal digits, bare or after one sha256: prefix. Lengths 63
  // and 65 stand on both sides of the border, g is the first letter past the hexadecimal digits,
  // and capitals are refused in the digits as well as in the prefix.
  const Case cases[] = {
      {hexID('a'), true},
      {imageID('0'), true},
      {"sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
      {"sha256:" + std::string(63, 'a') + "A", false},
      {"sha256:" + std::string(63, 'a'), false},
      {"sha256:" + std::string(65, 'a'), false},
      {std::string(63, 'a') + "g", false},
      {"sha256:sha256:" + hexID('a'), false},
      {"sha512:" + hexID('a'), false},
      {"SHA256:" + hexID('a'), false},
      {"sha256:", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DockerImages::followsIdentifierRule(c.id), c.follows) << c.id;
  }
}

TEST(DockerImagesInspect, ReadsIdentifierTagsAndSizeFromOneLine) {
  const std::string id = imageID('a');
  std::vector<std::string> hundred;
  std::string hundredTags = "[";
  for (int i = 0; i < 100; ++i) {
    hundred.push_back("t:" + std::to_string(i));
    // Builds a JSON list from "t:0" to "t:99"; the comma goes before each element but the first.
    hundredTags += std::string(i ? "," : "") + "\"" + hundred.back() + "\"";
  }
  hundredTags += "]";
  struct Case {
    const char* name;
    Answer output;
    std::expected<DockerImage, DockerInventoryError> image;
  };
  // Two kinds of refusal are kept apart. A value that is not of the expected JSON type is decode,
  // as with 1.5 for the size or a number for a tag. A readable value that breaks a rule is
  // invalid, as with -1, a wrong number of fields, a different identifier or 101 tags. The 101st
  // tag is added by cutting off the closing bracket and writing another element. A stray FF byte
  // inside a tag becomes U+FFFD, whereas a listing with such a byte is refused.
  const Case cases[] = {
      {"tagged", inspectLine(id, R"(["app:1","app:latest"])", "3"),
       DockerImage{id, {"app:1", "app:latest"}, 3}},
      {"untagged as null", inspectLine(id, "null", "0"), DockerImage{id, {}, 0}},
      {"untagged as empty list", inspectLine(id, "[]", "7"), DockerImage{id, {}, 7}},
      {"spaces and line breaks around", " \xC2\xA0\n" + inspectLine(id, "[]", "7") + "\r\n\t",
       DockerImage{id, {}, 7}},
      {"malformed bytes replaced", inspectLine(id, "[\"a\xFF\"]", "1"),
       DockerImage{id, {"a\xEF\xBF\xBD"}, 1}},
      {"a hundred tags", inspectLine(id, hundredTags, "1"), DockerImage{id, hundred, 1}},
      {"a hundred and one tags",
       inspectLine(id, hundredTags.substr(0, hundredTags.size() - 1) + ",\"x\"]", "1"),
       std::unexpected(DockerInventoryError::invalid)},
      {"two fields", "\"" + id + "\"\t[]\n", std::unexpected(DockerInventoryError::invalid)},
      {"four fields", "\"" + id + "\"\t[]\t1\t1\n", std::unexpected(DockerInventoryError::invalid)},
      {"another identifier", inspectLine(imageID('b'), "[]", "1"),
       std::unexpected(DockerInventoryError::invalid)},
      {"negative size", inspectLine(id, "[]", "-1"),
       std::unexpected(DockerInventoryError::invalid)},
      {"fractional size", inspectLine(id, "[]", "1.5"),
       std::unexpected(DockerInventoryError::decode)},
      {"identifier not a JSON string", id + "\t[]\t1",
       std::unexpected(DockerInventoryError::decode)},
      {"tags not a list", inspectLine(id, "\"app\"", "1"),
       std::unexpected(DockerInventoryError::decode)},
      {"a tag not a string", inspectLine(id, "[1]", "1"),
       std::unexpected(DockerInventoryError::decode)},
      {"the run's failure", std::unexpected(BackupError::destination),
       std::unexpected(DockerInventoryError::destination)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRun fake;
    fake.answer("image inspect --format " + templateArgument + " " + id, c.output);
    EXPECT_EQ(DockerImages::inspect(id, fake.run()), c.image);
  }
}

TEST(DockerImagesInspect, RefusesABadIdentifierWithoutRunningAnything) {
  FakeRun fake;
  // The runner would answer io for this command, so invalid together with an empty log shows that
  // the identifier is judged before a command is run.
  EXPECT_EQ(DockerImages::inspect("sha256:" + std::string(63, 'a'), fake.run()),
            std::unexpected(DockerInventoryError::invalid));
  EXPECT_EQ(DockerImages::inspect(hexID('A'), fake.run()),
            std::unexpected(DockerInventoryError::invalid));
  EXPECT_TRUE(fake.calls().empty());
}

TEST(DockerImagesInventory, ListsInspectsAndMarksTheImagesContainersUse) {
  FakeRun fake;
  // Listed out of order and one twice; inspected once each, in order.
  fake.answer(imageList, imageID('c') + "\n" + imageID('a') + "\n" + imageID('c') + "\n" +
                             imageID('b') + "\n");
  fake.answer(containerList, hexID('1') + "\n" + hexID('2') + "\n");
  // A reference without the prefix is kept as Docker wrote it.
  fake.answer(containerInspect + " " + hexID('1') + " " + hexID('2'),
              "\"" + imageID('a') + "\"\n\"" + hexID('c') + "\"\n");
  fake.image(imageID('a'), R"(["app:1"])", 100);
  fake.image(imageID('b'), "null", 200);
  fake.image(imageID('c'), "[]", 300);

  auto inventory = DockerImages::inventory(fake.run());
  ASSERT_TRUE(inventory.has_value()) << toString(inventory.error());
  EXPECT_EQ(inventory->images,
            (std::vector<DockerImage>{
                {imageID('a'), {"app:1"}, 100}, {imageID('b'), {}, 200}, {imageID('c'), {}, 300}}));
  EXPECT_EQ(inventory->containerImageIDs, (std::set<std::string>{imageID('a'), hexID('c')}));
  EXPECT_EQ(inventory->containerCount, 2);
  // The match is on the whole text: images[0] equals a recorded reference, while images[2] carries
  // a sha256: prefix that the recorded digits lack, so those two do not match.
  EXPECT_TRUE(inventory->references(inventory->images[0]));
  EXPECT_FALSE(inventory->references(inventory->images[2]));
  EXPECT_EQ(fake.calls(),
            (Lines{imageList, containerList, containerInspect + " " + hexID('1') + " " + hexID('2'),
                   "image inspect --format " + templateArgument + " " + imageID('a'),
                   "image inspect --format " + templateArgument + " " + imageID('b'),
                   "image inspect --format " + templateArgument + " " + imageID('c')}));
}

TEST(DockerImagesInventory, WithoutContainersNoContainerIsInspected) {
  FakeRun fake;
  fake.answer(imageList, imageID('a') + "\n");
  fake.answer(containerList, "");
  fake.image(imageID('a'), "[]", 1);
  auto inventory = DockerImages::inventory(fake.run());
  ASSERT_TRUE(inventory.has_value()) << toString(inventory.error());
  EXPECT_TRUE(inventory->containerImageIDs.empty());
  EXPECT_EQ(inventory->containerCount, 0);
  // Two listings and one image inspection. A container inspect without identifiers would be the
  // fourth call, and the runner would answer it with io.
  EXPECT_EQ(fake.calls().size(), 3u);
}

TEST(DockerImagesInventory, TakesAtMostTwoHundredFiftyImagesOrContainers) {
  // Writes one identifier per line. substr(7) cuts the seven characters of sha256: and leaves the
  // bare digits used for containers.
  const auto ids = [](int count, bool prefixed) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      text += (prefixed ? numberedID(i) : numberedID(i).substr(7)) + "\n";
    }
    return text;
  };
  {
    FakeRun fake;
    fake.answer(imageList, ids(250, true));
    fake.answer(containerList, "");
    for (int i = 0; i < 250; ++i) fake.image(numberedID(i), "[]", i);
    auto inventory = DockerImages::inventory(fake.run());
    ASSERT_TRUE(inventory.has_value()) << toString(inventory.error());
    EXPECT_EQ(inventory->images.size(), 250u);
  }
  struct Case {
    const char* name;
    std::string images;
    std::string containers;
  };
  const Case cases[] = {
      {"251 images", ids(251, true), ""},
      {"251 containers", ids(1, true), ids(251, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRun fake;
    fake.answer(imageList, c.images);
    fake.answer(containerList, c.containers);
    EXPECT_EQ(DockerImages::inventory(fake.run()),
              std::unexpected(DockerInventoryError::unsupported));
    // The log holds both listings even with 251 images, so the counts are judged after the two
    // have been read.
    EXPECT_EQ(fake.calls().size(), 2u);  // nothing inspected
  }
}

TEST(DockerImagesInventory, AnyFailureDiscardsTheWholeInventory) {
  const std::string inspectAll = containerInspect + " " + hexID('1');
  struct Case {
    const char* name;
    std::map<std::string, Answer> answers;
    DockerInventoryError error;
  };
  // Errors of the runner keep their name, a listing that is not UTF-8 or holds a bad identifier is
  // unsupported, and a bad reference in the inspect output is invalid. For fewer container lines
  // the same container is listed twice: the scripted command names it twice, so duplicates are
  // kept there, and one line for two identifiers is refused. In the last case image a succeeds and
  // b has size -5, and nothing of a is returned.
  const Case cases[] = {
      {"image listing fails",
       {{imageList, std::unexpected(BackupError::cancelled)}},
       DockerInventoryError::cancelled},
      {"image listing not UTF-8", {{imageList, "\xFF\n"}}, DockerInventoryError::unsupported},
      {"container listing fails",
       {{imageList, ""}, {containerList, std::unexpected(BackupError::destination)}},
       DockerInventoryError::destination},
      {"bad image identifier",
       {{imageList, hexID('A') + "\n"}, {containerList, ""}},
       DockerInventoryError::unsupported},
      {"bad container identifier",
       {{imageList, ""}, {containerList, "abc\n"}},
       DockerInventoryError::unsupported},
      {"container image breaks the rule",
       {{imageList, ""}, {containerList, hexID('1')}, {inspectAll, "\"ubuntu:22.04\"\n"}},
       DockerInventoryError::invalid},
      {"container image not JSON",
       {{imageList, ""}, {containerList, hexID('1')}, {inspectAll, imageID('a') + "\n"}},
       DockerInventoryError::decode},
      {"fewer container lines",
       {{imageList, ""},
        {containerList, hexID('1') + "\n" + hexID('1')},
        {inspectAll + " " + hexID('1'), "\"" + imageID('a') + "\"\n"}},
       DockerInventoryError::invalid},
      {"more container lines",
       {{imageList, ""},
        {containerList, hexID('1')},
        {inspectAll, "\"" + imageID('a') + "\"\n\"" + imageID('b') + "\"\n"}},
       DockerInventoryError::invalid},
      {"container inspection stopped",
       {{imageList, ""},
        {containerList, hexID('1')},
        {inspectAll, std::unexpected(BackupError::io)}},
       DockerInventoryError::io},
      {"an image inspection fails",
       {{imageList, imageID('a') + "\n" + imageID('b')},
        {containerList, ""},
        {"image inspect --format " + templateArgument + " " + imageID('a'),
         inspectLine(imageID('a'), "[]", "1")},
        {"image inspect --format " + templateArgument + " " + imageID('b'),
         inspectLine(imageID('b'), "[]", "-5")}},
       DockerInventoryError::invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRun fake;
    for (const auto& [command, answer] : c.answers) fake.answer(command, answer);
    EXPECT_EQ(DockerImages::inventory(fake.run()), std::unexpected(c.error));
  }
}

TEST(DockerSelectionReviewTest, SortsEachSelectedImageByTheFreshInventory) {
  const DockerImage kept{imageID('a'), {"app:1"}, 100};
  const DockerImage used{imageID('b'), {}, 200};
  const DockerImage retagged{imageID('c'), {"old:1"}, 300};
  const DockerImage resized{imageID('d'), {}, 400};
  const DockerImage vanished{imageID('e'), {}, 500};
  const DockerImage changedAndUsed{imageID('f'), {"x:1"}, 600};
  DockerInventory fresh;
  fresh.images = {kept,
                  used,
                  {imageID('c'), {"new:1"}, 300},
                  {imageID('d'), {}, 401},
                  {imageID('f'), {"x:2"}, 600}};
  fresh.containerImageIDs = {imageID('b'), imageID('f')};
  const auto review = DockerSelectionReview::prepare(
      {vanished, kept, used, retagged, resized, changedAndUsed}, fresh);
  EXPECT_EQ(review.ready, std::vector<DockerImage>{kept});
  // Blocked images keep the order of the selection. Both b and f are in use, but f has also
  // changed, and the change decides its reason. An image missing from the fresh inventory counts
  // as changed too.
  EXPECT_EQ(review.blocked,
            (std::vector<std::pair<DockerImage, std::string>>{{vanished, "changed"},
                                                              {used, "referenced"},
                                                              {retagged, "changed"},
                                                              {resized, "changed"},
                                                              {changedAndUsed, "changed"}}));
}

TEST(DockerImageJSON, RoundTripsUnderItsKeys) {
  const DockerImage image{imageID('a'), {"app:1"}, 5};
  // The text has id before bytes. A plain nlohmann::json sorts its keys and would put bytes first,
  // so toJSON has to return a type that keeps insertion order.
  EXPECT_EQ(image.toJSON().dump(),
            R"({"id":")" + imageID('a') + R"(","tags":["app:1"],"bytes":5})");
  // Parsing into nlohmann::json reorders the keys, so reading them back must go by name and not by
  // position.
  EXPECT_EQ(DockerImage::fromJSON(nlohmann::json::parse(image.toJSON().dump())), image);
  EXPECT_EQ(DockerImage::fromJSON(nlohmann::json::parse(R"({"id":"x","tags":"y","bytes":1})")),
            std::nullopt);
}

}  // namespace
}  // namespace quarvel
