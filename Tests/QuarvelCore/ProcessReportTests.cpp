/*
 * Fixes the JSON form of ProcessReport in both directions. Encoding is compared as exact text, and
 * decoding is tried on a full round trip and on documents with one key removed or mistyped. The
 * cancelled flag has three states, absent, false and true, and the tests follow each through
 * encoding or decoding.
 */
#include <gtest/gtest.h>

#include "QuarvelCore/ProcessReport.h"

namespace quarvel {
namespace {

// One process has a CPU figure and one has none, so both shapes of a usage entry get encoded. Both
// carry a short name, which must not reach the JSON.
ProcessReport sampleReport() {
  ProcessReport report;
  report.status = DiagnosticStatus::warning;
  report.message = "m";
  report.sampleCount = 3;
  report.observedCount = 2;
  report.omittedReadCount = 4;
  report.truncated = true;
  ProcessUsage busy{7, 2048, 200.0 / 3, {50.0, 100.0}, false, "busy"};
  ProcessUsage idle{9, 4096, std::nullopt, {}, false, "idle"};
  report.topCPU = {busy};
  report.topMemory = {idle, busy};
  return report;
}

TEST(ProcessReport, EncodesKeysInFieldOrderAndOmitsAbsentValues) {
  // The idle entry loses its cpuPercent key but keeps an empty interval list, and an absent
  // cancelled flag writes no key.
  EXPECT_EQ(sampleReport().toJSON().dump(),
            R"({"schemaVersion":1,"diagnosticID":"processes.usage","status":"warning",)"
            R"("message":"m","sampleCount":3,"observedCount":2,"omittedReadCount":4,)"
            R"("truncated":true,"topCPU":[{"pid":7,"residentBytes":2048,)"
            R"("cpuPercent":66.66666666666667,"intervalCPUPercent":[50.0,100.0],)"
            R"("sustainedHighCPU":false}],"topMemory":[{"pid":9,"residentBytes":4096,)"
            R"("intervalCPUPercent":[],"sustainedHighCPU":false},{"pid":7,"residentBytes":2048,)"
            R"("cpuPercent":66.66666666666667,"intervalCPUPercent":[50.0,100.0],)"
            R"("sustainedHighCPU":false}]})");

  ProcessReport cancelled;
  cancelled.message = "c";
  cancelled.cancelled = true;
  // A report left at its defaults is unavailable with zero counts, and its empty rankings are
  // still written. When set, the cancelled key comes last.
  EXPECT_EQ(cancelled.toJSON().dump(),
            R"({"schemaVersion":1,"diagnosticID":"processes.usage","status":"unavailable",)"
            R"("message":"c","sampleCount":0,"observedCount":0,"omittedReadCount":0,)"
            R"("truncated":false,"topCPU":[],"topMemory":[],"cancelled":true})");
}

TEST(ProcessReport, RoundTripsWithoutShortNames) {
  auto report = sampleReport();
  report.cancelled = true;
  // Going through text and a plain nlohmann::json sorts the keys, so decoding cannot depend on the
  // order in which they were written.
  auto decoded = ProcessReport::fromJSON(nlohmann::json::parse(report.toJSON().dump()));
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  // Short names are not encoded, so they are cleared from the original before the comparison.
  for (auto* list : {&report.topCPU, &report.topMemory}) {
    for (auto& usage : *list) usage.shortName.reset();
  }
  EXPECT_EQ(*decoded, report);
}

TEST(ProcessReport, RejectsMissingOrMistypedKeys) {
  const auto valid = nlohmann::json::parse(sampleReport().toJSON().dump());
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> change;
  };
  // Each case breaks one thing in a valid document, and a fault inside a nested usage rejects the
  // whole report. The pid 4294967296 is 2^32, which would become 0 if it were cut to 32 bits
  // instead of refused.
  const Case cases[] = {
      {"no topMemory", [](auto& j) { j.erase("topMemory"); }},
      {"no sampleCount", [](auto& j) { j.erase("sampleCount"); }},
      {"status in capitals", [](auto& j) { j["status"] = "Warning"; }},
      {"truncated as a number", [](auto& j) { j["truncated"] = 1; }},
      {"cancelled as text", [](auto& j) { j["cancelled"] = "true"; }},
      {"usage without pid", [](auto& j) { j["topCPU"][0].erase("pid"); }},
      {"usage without intervals", [](auto& j) { j["topCPU"][0].erase("intervalCPUPercent"); }},
      {"pid beyond 32 bits", [](auto& j) { j["topCPU"][0]["pid"] = 4294967296; }},
      {"cpuPercent as text", [](auto& j) { j["topCPU"][0]["cpuPercent"] = "66"; }},
  };
  for (const auto& c : cases) {
    // A fresh copy per case keeps one change from affecting the next.
    auto json = valid;
    c.change(json);
    EXPECT_FALSE(ProcessReport::fromJSON(json).has_value()) << c.name;
  }
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// Every report writes its cancelled flag only when true, whatever it decoded.
TEST(ProcessReport, StoredCancelledFalseIsNotWrittenBack) {
  ProcessReport report;
  report.message = "m";
  auto json = nlohmann::json::parse(report.toJSON().dump());
  // A stored false is valid input and stays distinct from an absent key in memory, but encoding
  // drops it, so this document does not come back key for key.
  json["cancelled"] = false;
  auto decoded = ProcessReport::fromJSON(json);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(decoded->cancelled, false);
  EXPECT_FALSE(decoded->toJSON().contains("cancelled"));
}

}  // namespace
}  // namespace quarvel
