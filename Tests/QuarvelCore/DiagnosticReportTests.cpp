/*
 * Fixes the JSON form of DiagnosticReport in both directions, along with the parsing of status
 * texts and memory pressure levels and the version constants. Decoding is strict: a document with
 * a missing field or a wrong type gives no report at all.
 */
#include <gtest/gtest.h>

#include "QuarvelCore/DiagnosticReport.h"
#include "QuarvelCore/QuarvelVersion.h"
#include "QuarvelCore/ReaderRecords.h"

namespace quarvel {
namespace {

// The text is compared, not the parsed value, because the order of keys is part of what is
// checked. Outer keys follow the fields, while metrics are sorted by name: totalBytes is given
// first but freeBytes is written first.
TEST(DiagnosticReport, EncodesKeysInFieldOrderWithSchemaOne) {
  DiagnosticReport report("storage.capacity", DiagnosticStatus::warning,
                          {{"totalBytes", 100}, {"freeBytes", 10}}, "Poco espacio");
  EXPECT_EQ(report.toJSON().dump(),
            R"({"schemaVersion":1,"diagnosticID":"storage.capacity","status":"warning",)"
            R"("metrics":{"freeBytes":10,"totalBytes":100},"message":"Poco espacio"})");
}

// An empty nlohmann value would be written as null, which a reader expecting an object could not
// use.
TEST(DiagnosticReport, EmptyMetricsEncodeAsEmptyObject) {
  DiagnosticReport report("memory.pressure", DiagnosticStatus::ok, {}, "m");
  EXPECT_EQ(report.toJSON()["metrics"].dump(), "{}");
}

TEST(DiagnosticReport, DecodesAndKeepsStoredSchemaVersion) {
  auto decoded = DiagnosticReport::fromJSON(nlohmann::json::parse(
      R"({"schemaVersion":2,"diagnosticID":"x","status":"ok","metrics":{},"message":"m"})"));
  ASSERT_TRUE(decoded.has_value());
  // New reports are written with version 1, but decoding neither resets nor refuses another
  // number.
  EXPECT_EQ(decoded->schemaVersion, 2);
  EXPECT_TRUE(decoded->metrics.empty());
}

TEST(DiagnosticReport, RoundTrips) {
  DiagnosticReport report("files.candidates", DiagnosticStatus::unavailable, {{"a", -3}}, "ñ");
  // Goes through text and back, so the negative metric and the non-ASCII message are tested as
  // they would be stored.
  auto decoded = DiagnosticReport::fromJSON(nlohmann::json::parse(report.toJSON().dump()));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, report);
}

// Every text here is valid JSON, so parse does not throw and the refusal has to come from
// fromJSON.
TEST(DiagnosticReport, RejectsMalformedDocuments) {
  const char* cases[] = {
      R"({"schemaVersion":1,"diagnosticID":"x","status":"ok","message":"m"})",
      R"({"schemaVersion":1,"diagnosticID":"x","status":"Ok","metrics":{},"message":"m"})",
      R"({"schemaVersion":"1","diagnosticID":"x","status":"ok","metrics":{},"message":"m"})",
      R"({"schemaVersion":1,"diagnosticID":"x","status":"ok","metrics":{"a":"1"},"message":"m"})",
      R"({"schemaVersion":1,"diagnosticID":7,"status":"ok","metrics":{},"message":"m"})",
      R"([1,2])",
      // Above the signed 64-bit range: refused rather than wrapped.
      R"({"schemaVersion":1,"diagnosticID":"x","status":"ok","metrics":{"a":9223372036854775808},"message":"m"})",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(DiagnosticReport::fromJSON(nlohmann::json::parse(text)).has_value()) << text;
  }
}

// Matching is exact and case-sensitive, and an unknown or empty text gives no value, not a default
// status.
TEST(DiagnosticStatus, ParsesOnlyTheThreeExactTexts) {
  EXPECT_EQ(diagnosticStatusFromString("ok"), DiagnosticStatus::ok);
  EXPECT_EQ(diagnosticStatusFromString("warning"), DiagnosticStatus::warning);
  EXPECT_EQ(diagnosticStatusFromString("unavailable"), DiagnosticStatus::unavailable);
  EXPECT_FALSE(diagnosticStatusFromString("OK"));
  EXPECT_FALSE(diagnosticStatusFromString(""));
}

// The accepted levels are 1, 2 and 4. Since 3 lies between them and is still refused, a range
// check would not do.
TEST(MemoryPressure, AcceptsOnlyKernelLevels) {
  EXPECT_EQ(memoryPressureFromRaw(1), MemoryPressure::normal);
  EXPECT_EQ(memoryPressureFromRaw(2), MemoryPressure::elevated);
  EXPECT_EQ(memoryPressureFromRaw(4), MemoryPressure::critical);
  EXPECT_FALSE(memoryPressureFromRaw(3));
  EXPECT_FALSE(memoryPressureFromRaw(0));
}

// A version bump has to change these two texts as well.
TEST(QuarvelVersion, Constants) {
  EXPECT_EQ(QuarvelVersion::display, "0.1.0-beta.5");
  EXPECT_EQ(QuarvelVersion::build, "7");
}

}  // namespace
}  // namespace quarvel
