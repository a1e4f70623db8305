/*
 * Checks the location report, the engine's folder discovery and single-path scan, and its memory
 * report. The folder tests build real files in a temporary home and hand the engine that path with
 * an environment map, so a test decides whether TMPDIR is set. The memory tests write kernel text
 * into a fake proc tree, inject the installed memory as a function, and compare the whole metric
 * map with hand-worked byte counts. The last test skips the engine and feeds counter text straight
 * to the parser.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "QuarvelEngine/HostMemoryFigures.h"
#include "QuarvelEngine/LocalDiagnosticEngine.h"
#include "QuarvelEngine/LocationDiscovery.h"
#include "QuarvelSystem/FakeProcTree.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::FakeProcTree;
using testing::TemporaryFolder;

constexpr std::int64_t kib = 1024;
constexpr std::int64_t gib = 1LL << 30;

// Expected for all three locations, the unavailable one included, and compared byte for byte
// through the dumped JSON.
const char* const suggestion =
    "Ubicación sugerida; no demuestra que sus archivos sean prescindibles. No se ha recorrido su "
    "contenido.";

TEST(LocationDiscoveryReport, ListsEveryLocationAndLeavesOutUnresolvedPaths) {
  TemporaryFolder home;
  const std::string downloads = home.folder("Downloads");
  // No TMPDIR: there is no private temporary folder.
  const auto report = LocationDiscovery::report({home.path(), {}});

  // An ordered object keeps its keys as inserted, so comparing the dumps fixes the order of keys
  // and locations as well as their values. The temporary entry has no path key at all, rather than
  // a null one.
  const nlohmann::ordered_json expected = {
      {"schemaVersion", 1},
      {"locations",
       {
           {{"category", "downloads"},
            {"path", downloads},
            {"available", true},
            {"classification", "requires-review"},
            {"reason", suggestion}},
           {{"category", "temporary"},
            {"available", false},
            {"classification", "requires-review"},
            {"reason", suggestion}},
           {{"category", "home"},
            {"path", home.path()},
            {"available", true},
            {"classification", "requires-review"},
            {"reason", suggestion}},
       }},
      {"automaticDeletionAllowed", false},
  };
  EXPECT_EQ(report.toJSON().dump(), expected.dump());
}

class EngineFolderTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a token cancelled in one test cannot stop a
  // scan in another.
  std::shared_ptr<DiagnosticCancellation> token = std::make_shared<DiagnosticCancellation>();
  TemporaryFolder home;
};

TEST_F(EngineFolderTest, DiscoverReadsDownloadsAndTemporaryOnly) {
  const std::string downloads = home.folder("Downloads");
  // Only the size matters: resizing sets 100 MiB without writing any content, and that alone earns
  // the file its "large" reason below.
  std::filesystem::resize_file(home.file("Downloads/disk.img"), 100 * 1024 * 1024);
  // Lies in the home but outside Downloads. The two categories expected below show that the home
  // itself is not read, although the location report lists it.
  home.file("Documents/big.bin");

  // Without a temporary folder its entry has neither path nor report.
  LocalDiagnosticEngine engine({home.path(), {}});
  auto json = engine.discover(token).toJSON();
  ASSERT_EQ(json["categories"].size(), 2u);
  const auto& first = json["categories"][0];
  EXPECT_EQ(first["category"], "downloads");
  EXPECT_EQ(first["path"], downloads);
  EXPECT_EQ(first["report"]["candidates"][0]["relativePath"], "disk.img");
  EXPECT_EQ(first["report"]["candidates"][0]["reasons"], nlohmann::json::array({"large"}));
  EXPECT_EQ(first["classification"], "requires-review");
  // Comparing the dumped text also catches an extra key, such as a null path or an empty report.
  EXPECT_EQ(json["categories"][1].dump(),
            R"({"category":"temporary","classification":"requires-review"})");
  EXPECT_EQ(json["schemaVersion"], 1);
  EXPECT_EQ(json["automaticDeletionAllowed"], false);
  // The expected order is not alphabetical, so this fails if the report is ever built with a JSON
  // type that sorts its keys.
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"schemaVersion", "categories", "automaticDeletionAllowed"}));

  // With a private temporary folder it is read as well.
  const std::string temporary = home.folder("tmp");
  // The mode is set outright because the umask may alter what folder creation gives, and a TMPDIR
  // open to the group is not accepted as private.
  ASSERT_EQ(::chmod(temporary.c_str(), 0700), 0);
  home.file("tmp/note.txt", "x");
  LocalDiagnosticEngine withTemporary({home.path(), {{"TMPDIR", temporary}}});
  json = withTemporary.discover(token).toJSON();
  EXPECT_EQ(json["categories"][1]["path"], temporary);
  // Just note.txt: the folder being scanned does not count as an entry.
  EXPECT_EQ(json["categories"][1]["report"]["visitedEntries"], 1);
  EXPECT_EQ(json["categories"][1]["report"]["status"], "ok");
}

TEST_F(EngineFolderTest, ScanOfARefusedPathReadsNothing) {
  LocalDiagnosticEngine engine({home.path(), {}});
  home.file("a/one.txt", "1");
  // The dotted path leads back to folder a, which the last scan of this test accepts, so it is
  // refused for its spelling and not for what it names. A refusal comes back as an ordinary report
  // with nothing visited, not as an exception.
  for (const std::string& path : {std::string("/"), (home / "a/../a").string(),
                                  std::string("/proc"), std::string("relative")}) {
    const auto report = engine.scan(path, token);
    EXPECT_EQ(report.status, DiagnosticStatus::unavailable) << path;
    EXPECT_EQ(report.visitedEntries, 0) << path;
    EXPECT_TRUE(report.candidates.empty()) << path;
  }
  const auto allowed = engine.scan(home / "a", token);
  EXPECT_EQ(allowed.status, DiagnosticStatus::ok);
  EXPECT_EQ(allowed.visitedEntries, 1);
}

TEST_F(EngineFolderTest, ScanStopsWhenCancelled) {
  home.file("a/one.txt", "1");
  // Cancelling before the scan starts keeps the result independent of timing. The folder is
  // readable, so the unavailable status comes from the token alone.
  token->cancel();
  const auto report = LocalDiagnosticEngine({home.path(), {}}).scan(home / "a", token);
  EXPECT_EQ(report.status, DiagnosticStatus::unavailable);
  EXPECT_EQ(report.cancelled, true);
}

// Zero averages on both lines are what the cases below expect as pressure level 1.
const std::string calmPressure =
    "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"
    "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";

// Builds meminfo text in which only the free and inactive amounts vary. Swap in use is fixed at
// 2000000 - 1000000 = 1000000 kB. Each flag removes a pair of lines, to show what happens when the
// kernel does not report them.
std::string meminfo(std::int64_t freeKib, std::int64_t inactiveKib, bool withZswap = true,
                    bool withUnevictable = true) {
  std::string text = "MemTotal:       16000000 kB\nMemFree:        " + std::to_string(freeKib) +
                     " kB\nMemAvailable:   9000000 kB\nActive:          3000000 kB\nInactive:   " +
                     std::to_string(inactiveKib) + " kB\n";
  if (withUnevictable) text += "Unevictable:       4000 kB\nMlocked:           4000 kB\n";
  text +=
      "SwapTotal:       2000000 kB\nSwapFree:        1000000 kB\n"
      "SUnreclaim:       200000 kB\nKernelStack:       16000 kB\nPageTables:        30000 kB\n";
  // The compressed figure expected below is the 50000 kB that the cache occupies, not the 150000
  // kB of pages held in it.
  if (withZswap) text += "Zswap:             50000 kB\nZswapped:         150000 kB\n";
  text += "HugePages_Total:       0\n";
  return text;
}

TEST(EngineMemory, AddsTheKernelFiguresAndTheEstimateNote) {
  const std::string normalMessage =
      "Estado de la memoria: normal en esta lectura. El sistema está manejando la demanda de RAM. "
      "El "
      "uso de swap por sí solo no indica un problema.";
  const std::string failedMessage = "No fue posible evaluar la memoria.";
  // Unevictable, SUnreclaim, KernelStack and PageTables add up to 250000 KiB, or 256000000 bytes.
  // Mlocked is in the text too but is not added.
  const std::int64_t wired = (4000 + 200000 + 16000 + 30000) * kib;
  struct Case {
    const char* name;
    std::optional<std::string> meminfo;
    std::optional<std::uint64_t> physical;
    DiagnosticStatus status;
    std::map<std::string, std::int64_t> metrics;
    std::string message;
  };
  // The available estimate is free plus inactive, capped at the installed memory, and the used
  // estimate is the remainder. In the first case 1000000 + 3000000 = 4000000 KiB stays below 16
  // GiB. In the second 18000000 KiB exceeds 8 GiB (8388608 KiB), so available becomes 8 GiB and
  // used 0, never negative. MemAvailable plays no part. Without the installed memory both
  // estimates are 0, and the swap and pressure metrics disappear with it.
  const Case cases[] = {
      {"estimates below the installed memory",
       meminfo(1000000, 3000000),
       16 * gib,
       DiagnosticStatus::ok,
       {{"physicalBytes", 16 * gib},
        {"swapUsedBytes", 1000000 * kib},
        {"pressureLevel", 1},
        {"freeBytes", 1000000 * kib},
        {"inactiveBytes", 3000000 * kib},
        {"wiredBytes", wired},
        {"compressedPhysicalBytes", 50000 * kib},
        {"availableEstimateBytes", 4000000 * kib},
        {"usedEstimateBytes", 16 * gib - 4000000 * kib}},
       normalMessage},
      {"free and inactive above the installed memory, no compressed cache",
       meminfo(10000000, 8000000, false),
       8 * gib,
       DiagnosticStatus::ok,
       {{"physicalBytes", 8 * gib},
        {"swapUsedBytes", 1000000 * kib},
        {"pressureLevel", 1},
        {"freeBytes", 10000000 * kib},
        {"inactiveBytes", 8000000 * kib},
        {"wiredBytes", wired},
        {"compressedPhysicalBytes", 0},
        {"availableEstimateBytes", 8 * gib},
        {"usedEstimateBytes", 0}},
       normalMessage},
      {"installed memory unknown",
       meminfo(1000000, 3000000),
       std::nullopt,
       DiagnosticStatus::unavailable,
       {{"freeBytes", 1000000 * kib},
        {"inactiveBytes", 3000000 * kib},
        {"wiredBytes", wired},
        {"compressedPhysicalBytes", 50000 * kib},
        {"availableEstimateBytes", 0},
        {"usedEstimateBytes", 0}},
       failedMessage},
      {"a wired counter missing leaves every figure out",
       meminfo(1000000, 3000000, true, false),
       16 * gib,
       DiagnosticStatus::ok,
       {{"physicalBytes", 16 * gib}, {"swapUsedBytes", 1000000 * kib}, {"pressureLevel", 1}},
       normalMessage},
      {"no meminfo at all",
       std::nullopt,
       16 * gib,
       DiagnosticStatus::unavailable,
       {{"physicalBytes", 16 * gib}, {"pressureLevel", 1}},
       "Evaluación incompleta: alguna métrica de memoria no está disponible. No se puede concluir "
       "que la memoria esté saludable."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, so the one without meminfo cannot find the text of an earlier
    // case.
    FakeProcTree tree;
    if (c.meminfo) tree.write("meminfo", *c.meminfo);
    tree.write("pressure/memory", calmPressure);
    LocalDiagnosticEngine::Environment environment;
    environment.memory.procRoot = tree.root();
    environment.memory.physicalMemory = [physical = c.physical] { return physical; };
    // The home does not exist, which shows that the memory report does not depend on it.
    const auto report = LocalDiagnosticEngine({"/nonexistent", {}}, environment).memory();
    EXPECT_EQ(report.diagnosticID, "memory.pressure");
    EXPECT_EQ(report.schemaVersion, 1);
    EXPECT_EQ(report.status, c.status);
    // Equality of the whole map means that an unexpected metric fails the test just as a missing
    // one does.
    EXPECT_EQ(report.metrics, c.metrics);
    // The note follows every message, also those of unavailable reports that carry no estimate.
    EXPECT_EQ(report.message, c.message + LocalDiagnosticEngine::memoryEstimateNote);
  }
}

TEST(EngineMemory, MalformedOrOversizedCountersGiveNoFigures) {
  const std::string good = meminfo(1000000, 3000000);
  struct Case {
    const char* name;
    std::string text;
    bool parsed;
  };
  // The second and third cases swap in a bad MemFree line and keep the good text from MemAvailable
  // on. In the last, 9007199254740991 kB is 2^63 - 1024 bytes, which still fits a signed 64-bit
  // integer; adding two such counters does not, so the sum needs its own check besides the
  // conversion of each value.
  const Case cases[] = {
      {"complete", good, true},
      {"another unit", "MemFree: 10 MB\n" + good.substr(good.find("MemAvailable")), false},
      {"not a number", "MemFree: lots kB\n" + good.substr(good.find("MemAvailable")), false},
      {"sum beyond the signed range",
       "MemFree: 1 kB\nInactive: 1 kB\nUnevictable: 9007199254740991 kB\nSUnreclaim: "
       "9007199254740991 kB\nKernelStack: 1 kB\nPageTables: 1 kB\n",
       false},
  };
  for (const Case& c : cases) {
    // Parsing is all or nothing: one unusable counter gives an empty optional, not a partly filled
    // set of figures.
    EXPECT_EQ(HostMemoryFigures::parse(c.text).has_value(), c.parsed) << c.name;
  }
}

}  // namespace
}  // namespace quarvel
