/*
 * Checks how memory readings and observed pressure notices become diagnostic reports. A fake
 * reader feeds the instantaneous diagnostic, while the event diagnostic is given finished
 * observation windows directly through its static evaluation. The accumulator that counts notices
 * and keeps the worst level is tested separately. In both diagnostics, missing information leads
 * to an unavailable status and never to a claim that memory is normal.
 */
#include <gtest/gtest.h>

#include <memory>

#include "QuarvelCore/MemoryDiagnostic.h"
#include "QuarvelCore/MemoryPressureEventAccumulator.h"
#include "QuarvelCore/MemoryPressureEventsDiagnostic.h"

namespace quarvel {
namespace {

// Returns the stored snapshot or error on each read and counts the calls, so a test can show that
// one run makes one reading.
class FakeMemoryReader : public MemoryReading {
 public:
  explicit FakeMemoryReader(std::expected<MemorySnapshot, ReaderError> result) : result(result) {}
  std::expected<MemorySnapshot, ReaderError> read() override {
    ++calls;
    return result;
  }
  std::expected<MemorySnapshot, ReaderError> result;
  int calls = 0;
};

constexpr const char* failedMessage = "No fue posible evaluar la memoria.";
constexpr const char* incompleteMessage =
    "Evaluación incompleta: alguna métrica de memoria no está disponible. No se puede concluir "
    "que la memoria esté saludable.";
constexpr const char* normalMessage =
    "Estado de la memoria: normal en esta lectura. El sistema está manejando la demanda de RAM. El "
    "uso "
    "de swap por sí solo no indica un problema.";
constexpr const char* elevatedMessage =
    "Estado de la memoria: elevado en esta lectura. Hay mayor dificultad para atender la demanda "
    "de RAM. Revisa la carga de aplicaciones y vuelve a medir.";
constexpr const char* criticalMessage =
    "Estado de la memoria: crítico en esta lectura. Hay mucha dificultad para atender la demanda "
    "de RAM. Considera reducir la carga y vuelve a medir.";

// The shift is done in 64 bits because products such as 40 * gib don't fit in a 32-bit int.
constexpr std::int64_t gib = 1LL << 30;

TEST(MemoryDiagnostic, ReportsByPressureLevelAndIncompleteReadings) {
  struct Case {
    const char* name;
    std::expected<MemorySnapshot, ReaderError> read;
    DiagnosticStatus status;
    std::map<std::string, std::int64_t> metrics;
    const char* message;
  };
  // Pressure alone separates ok from warning: 40 GiB of swap on a 16 GiB machine is still ok at
  // normal pressure. Levels are reported as 1, 2 and 4, not as consecutive numbers. An absent
  // value drops its own metric and keeps the others, whereas an impossible one, such as zero
  // physical memory or negative swap, empties the metrics just as a failed read does.
  const Case cases[] = {
      {"normal with large swap",
       MemorySnapshot{16 * gib, 40 * gib, MemoryPressure::normal},
       DiagnosticStatus::ok,
       {{"physicalBytes", 16 * gib}, {"swapUsedBytes", 40 * gib}, {"pressureLevel", 1}},
       normalMessage},
      {"elevated",
       MemorySnapshot{8 * gib, 0, MemoryPressure::elevated},
       DiagnosticStatus::warning,
       {{"physicalBytes", 8 * gib}, {"swapUsedBytes", 0}, {"pressureLevel", 2}},
       elevatedMessage},
      {"critical without swap",
       MemorySnapshot{8 * gib, 0, MemoryPressure::critical},
       DiagnosticStatus::warning,
       {{"physicalBytes", 8 * gib}, {"swapUsedBytes", 0}, {"pressureLevel", 4}},
       criticalMessage},
      {"pressure absent",
       MemorySnapshot{8 * gib, 5, std::nullopt},
       DiagnosticStatus::unavailable,
       {{"physicalBytes", 8 * gib}, {"swapUsedBytes", 5}},
       incompleteMessage},
      {"swap absent",
       MemorySnapshot{8 * gib, std::nullopt, MemoryPressure::elevated},
       DiagnosticStatus::unavailable,
       {{"physicalBytes", 8 * gib}, {"pressureLevel", 2}},
       incompleteMessage},
      {"physical zero",
       MemorySnapshot{0, 0, MemoryPressure::normal},
       DiagnosticStatus::unavailable,
       {},
       failedMessage},
      {"negative swap",
       MemorySnapshot{8 * gib, -1, MemoryPressure::normal},
       DiagnosticStatus::unavailable,
       {},
       failedMessage},
      {"reader fails",
       std::unexpected(ReaderError::coderInvalidValue),
       DiagnosticStatus::unavailable,
       {},
       failedMessage},
  };
  for (const auto& c : cases) {
    auto reader = std::make_shared<FakeMemoryReader>(c.read);
    MemoryDiagnostic diagnostic(reader);
    EXPECT_EQ(diagnostic.id(), "memory.pressure");
    // Whole reports are compared, so an extra metric fails as surely as a wrong one.
    EXPECT_EQ(diagnostic.run(), DiagnosticReport("memory.pressure", c.status, c.metrics, c.message))
        << c.name;
    EXPECT_EQ(reader->calls, 1) << c.name;
  }
}

TEST(MemoryDiagnostic, EncodesIncompleteReport) {
  auto reader =
      std::make_shared<FakeMemoryReader>(MemorySnapshot{1024, std::nullopt, std::nullopt});
  // Absent readings are left out of the metrics object, not written as null or 0, so a consumer
  // can't mistake an unknown swap for no swap.
  EXPECT_EQ(MemoryDiagnostic(reader).run().toJSON().dump(),
            std::string(R"({"schemaVersion":1,"diagnosticID":"memory.pressure",)"
                        R"("status":"unavailable","metrics":{"physicalBytes":1024},"message":")") +
                incompleteMessage + R"("})");
}

TEST(MemoryPressureEventAccumulator, CountsEveryNoticeAndKeepsTheMostSevere) {
  MemoryPressureEventAccumulator accumulator;
  EXPECT_EQ(accumulator.count(), 0);
  EXPECT_FALSE(accumulator.mostSevere());
  // The first notice sets the level even when it is normal, so "normal was reported" stays
  // distinct from "nothing was reported".
  accumulator.record(MemoryPressure::normal);
  EXPECT_EQ(accumulator.mostSevere(), MemoryPressure::normal);
  // Critical comes before elevated on purpose of the check: an accumulator that kept the latest
  // notice would end at elevated and fail below.
  accumulator.record(MemoryPressure::critical);
  accumulator.record(MemoryPressure::elevated);
  EXPECT_EQ(accumulator.count(), 3);
  EXPECT_EQ(accumulator.mostSevere(), MemoryPressure::critical);
}

TEST(MemoryPressureEventsDiagnostic, EvaluatesObservationWindows) {
  const std::string invalidMessage =
      "No fue posible completar la observación de eventos de memoria.";
  const std::string silentMessage =
      "No se recibieron avisos sobre el estado de la memoria durante esta ventana. El estado "
      "actual es desconocido; la ausencia de avisos no significa un estado normal. Puedes "
      "consultar la memoria en el monitor del sistema.";
  // The three notice messages differ in the level word alone, so the shared sentence is written
  // once.
  auto noticesMessage = [](const std::string& word) {
    return "Se recibieron avisos sobre el estado de la memoria; el nivel más alto observado fue " +
           word +
           ". Describe solo esta ventana, no una lectura instantánea ni una tendencia. Revisa "
           "la memoria en el monitor del sistema si notas lentitud.";
  };
  // The metrics of a silent window: the event count is present as 0, but there is no severity key.
  const std::map<std::string, std::int64_t> base{
      {"physicalBytes", 100}, {"observationMilliseconds", 5000}, {"observedEventCount", 0}};
  auto withEvents = [&](std::int64_t count, std::int64_t level) {
    // Works on a copy, so base stays as it is for the silent case and later calls.
    auto metrics = base;
    metrics["observedEventCount"] = count;
    metrics["mostSevereObservedPressureLevel"] = level;
    return metrics;
  };

  struct Case {
    MemoryPressureEventSnapshot snapshot;
    DiagnosticStatus status;
    std::map<std::string, std::int64_t> metrics;
    std::string message;
  };
  // Count and level must agree: no notices means no level, and one or more means a level is
  // present. A mismatch, a negative count, or a zero memory size or duration makes the window
  // invalid and empties the metrics. A silent window is valid but still unavailable, and it keeps
  // its metrics. For 3 notices with elevated as the worst, the report is a warning with count 3
  // and level 2.
  const Case cases[] = {
      {{100, 5000, 0, std::nullopt}, DiagnosticStatus::unavailable, base, silentMessage},
      {{100, 5000, 1, MemoryPressure::normal},
       DiagnosticStatus::ok,
       withEvents(1, 1),
       noticesMessage("normal")},
      {{100, 5000, 3, MemoryPressure::elevated},
       DiagnosticStatus::warning,
       withEvents(3, 2),
       noticesMessage("elevado")},
      {{100, 5000, 2, MemoryPressure::critical},
       DiagnosticStatus::warning,
       withEvents(2, 4),
       noticesMessage("crítico")},
      {{100, 5000, 2, std::nullopt}, DiagnosticStatus::unavailable, {}, invalidMessage},
      {{100, 5000, 0, MemoryPressure::normal}, DiagnosticStatus::unavailable, {}, invalidMessage},
      {{0, 5000, 0, std::nullopt}, DiagnosticStatus::unavailable, {}, invalidMessage},
      {{100, 0, 0, std::nullopt}, DiagnosticStatus::unavailable, {}, invalidMessage},
      {{100, 5000, -1, std::nullopt}, DiagnosticStatus::unavailable, {}, invalidMessage},
  };
  for (const auto& c : cases) {
    // The cases have no names, so the three numbers printed on failure help tell which window was
    // being evaluated.
    EXPECT_EQ(MemoryPressureEventsDiagnostic::evaluate(c.snapshot),
              DiagnosticReport("memory.pressure-events", c.status, c.metrics, c.message))
        << c.snapshot.eventCount << " " << c.snapshot.physicalBytes << " "
        << c.snapshot.observationMilliseconds;
  }
}

}  // namespace
}  // namespace quarvel
