#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "QuarvelCore/FileCandidatesReport.h"

namespace quarvel {
namespace {

FileCandidatesReport sampleReport() {
  return FileCandidatesReport{
      .schemaVersion = 1,
      .diagnosticID = "files.candidates",
      .status = DiagnosticStatus::ok,
      .message = "m",
      .visitedEntries = 3,
      .omittedEntries = 0,
      .truncated = false,
      .matchingCount = 2,
      .candidates = {{"año/a.bin", 104857600, 3, {"large"}},
                     {"b.txt", 10, 900, {"oldModification"}}},
      .cancelled = std::nullopt,
  };
}

TEST(FileCandidatesReport, EncodesKeysInFieldOrderAndOmitsCancelledUnlessTrue) {
  auto report = sampleReport();
  const std::string body =
      R"({"schemaVersion":1,"diagnosticID":"files.candidates","status":"ok","message":"m",)"
      R"("visitedEntries":3,"omittedEntries":0,"truncated":false,"matchingCount":2,)"
      R"("candidates":[{"relativePath":"año/a.bin","logicalBytes":104857600,"ageDays":3,)"
      R"("reasons":["large"]},{"relativePath":"b.txt","logicalBytes":10,"ageDays":900,)"
      R"("reasons":["oldModification"]}])";
  EXPECT_EQ(report.toJSON().dump(), body + "}");
  report.cancelled = false;
  EXPECT_EQ(report.toJSON().dump(), body + "}");
  report.cancelled = true;
  EXPECT_EQ(report.toJSON().dump(), body + R"(,"cancelled":true})");
}

TEST(FileCandidatesReport, WritesTheSameTextAsItsJSONTree) {
  auto awkward = sampleReport();
  // Texts that look like the list's key or hold line breaks and quotes.
  awkward.message = "x\"candidates\": []\n  \"candidates\":[]";
  awkward.candidates.push_back({"\"candidates\": []/\n\t\u00e9\"", 0, 0, {}});
  awkward.candidates.push_back({"{[,]}", -1, -2, {"large", "oldModification"}});
  awkward.candidates.push_back({"a\\b\x01\x1f\x7f~",
                                std::numeric_limits<std::int64_t>::max(),
                                std::numeric_limits<std::int64_t>::min(),
                                {"\\", "\u00e9\t"}});
  awkward.cancelled = true;
  auto empty = sampleReport();
  empty.candidates.clear();
  auto one = sampleReport();
  one.candidates.resize(1);
  for (const auto& report : {sampleReport(), awkward, empty, one}) {
    for (int indent : {-1, 0, 2, 4}) {
      std::ostringstream out;
      report.writeJSON(out, indent);
      EXPECT_EQ(out.str(), report.toJSON().dump(indent)) << "indent " << indent;
    }
  }
  // A path that is not UTF-8 is refused by both, never written half-escaped.
  auto broken = sampleReport();
  broken.candidates.push_back({"bad\xff", 1, 1, {}});
  std::ostringstream out;
  EXPECT_THROW(broken.writeJSON(out, 2), nlohmann::json::exception);
  EXPECT_THROW((void)broken.toJSON().dump(2), nlohmann::json::exception);
}

// Every byte that needs an escape, at every place of a long path and of a
// short one: the plain-text test reads paths eight bytes at a time.
TEST(FileCandidatesReport, EscapesAByteWhereverItStands) {
  for (const char special : {'"', '\\', '\x01', '\x1f', '\n', '\x7f', ' ', '!', '#', '[', '~'}) {
    for (const std::size_t length : {std::size_t{5}, std::size_t{21}}) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string path(length, 'a');
        path[at] = special;
        auto report = sampleReport();
        report.candidates = {{path, 1, 2, {"large"}}};
        std::ostringstream out;
        report.writeJSON(out, 2);
        EXPECT_EQ(out.str(), report.toJSON().dump(2))
            << "byte " << static_cast<int>(special) << " at " << at << " of " << length;
      }
    }
  }
}

// The text the encoder makes of a report, or "throws" where it refuses it.
std::string encoded(const FileCandidatesReport& report, int indent, bool streamed) {
  try {
    if (!streamed) return report.toJSON().dump(indent);
    std::ostringstream out;
    report.writeJSON(out, indent);
    return out.str();
  } catch (const nlohmann::json::exception&) {
    return "throws";
  }
}

// Names of every length the sixteen- and eight-byte tests cover, with a
// byte to escape, a character beyond ASCII or a byte that is no UTF-8 at
// every place, in a path and in a reason, between plain candidates: the
// streamed text is the encoder's own, refusal included.
TEST(FileCandidatesReport, StreamsTrickyNamesAsTheEncoderWrites) {
  const std::string_view specials[] = {"\"",   "\\", "\x01",     "\x1f",         "\n",   "\t",
                                       "\x7f", "/",  "\xc3\xa9", "\xe2\x82\xac", "\xff", "\xc3"};
  for (std::size_t length = 1; length <= 34; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const std::string_view special : specials) {
        std::string name(length, 'n');
        name.replace(at, 1, special);
        auto report = sampleReport();
        report.candidates.push_back({name, 7, 8, {"large"}});
        report.candidates.push_back({std::string(length, 'p'), 1, 2, {name, "old"}});
        report.candidates.push_back({"c", 0, 0, {}});
        for (int indent : {-1, 2}) {
          EXPECT_EQ(encoded(report, indent, true), encoded(report, indent, false))
              << "length " << length << " at " << at << " indent " << indent;
        }
      }
    }
  }
}

TEST(FileCandidatesReport, RoundTripsWithAndWithoutCancelled) {
  for (auto cancelled : {std::optional<bool>(), std::optional<bool>(true)}) {
    auto report = sampleReport();
    report.cancelled = cancelled;
    report.schemaVersion = 2;  // kept as stored
    const auto decoded =
        FileCandidatesReport::fromJSON(nlohmann::json::parse(report.toJSON().dump()));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(*decoded, report);
  }
}

TEST(FileCandidatesReport, RejectsMissingOrMistypedMembers) {
  const auto valid = nlohmann::json::parse(sampleReport().toJSON().dump());
  for (const char* key : {"schemaVersion", "diagnosticID", "status", "message", "visitedEntries",
                          "omittedEntries", "truncated", "matchingCount", "candidates"}) {
    auto broken = valid;
    broken.erase(key);
    EXPECT_FALSE(FileCandidatesReport::fromJSON(broken).has_value()) << "without " << key;
  }
  struct Case {
    const char* pointer;
    nlohmann::json value;
  };
  const Case cases[] = {
      {"/status", "Ok"},
      {"/truncated", 0},
      {"/cancelled", "yes"},
      {"/visitedEntries", 18446744073709551615ULL},  // beyond signed 64-bit
      {"/matchingCount", 1.5},
      {"/candidates/0/reasons", "large"},
      {"/candidates/1/ageDays", "900"},
  };
  for (const auto& c : cases) {
    auto broken = valid;
    broken[nlohmann::json::json_pointer(c.pointer)] = c.value;
    EXPECT_FALSE(FileCandidatesReport::fromJSON(broken).has_value()) << c.pointer;
  }
  for (const char* key : {"relativePath", "logicalBytes", "ageDays", "reasons"}) {
    auto broken = valid;
    broken["candidates"][0].erase(key);
    EXPECT_FALSE(FileCandidatesReport::fromJSON(broken).has_value()) << "candidate without " << key;
  }
}

}  // namespace
}  // namespace quarvel
