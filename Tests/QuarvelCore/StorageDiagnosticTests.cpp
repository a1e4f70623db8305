/*
 * Checks how a pair of total and free bytes becomes a storage report, using a fake reader so that
 * no real volume matters. The first tests cover the 15 % limit, failed or impossible readings and
 * the JSON form. The last one covers the container variant, which wraps the same classification in
 * its own identifier and a longer message.
 */
#include <gtest/gtest.h>

#include <memory>

#include "QuarvelCore/ContainerVolumeStorageDiagnostic.h"
#include "QuarvelCore/StorageDiagnostic.h"

namespace quarvel {
namespace {

// Returns the same prepared result on each call and counts the calls, so a test can tell whether a
// diagnostic read the volume more than once.
class FakeStorageReader : public StorageReading {
 public:
  explicit FakeStorageReader(std::expected<StorageSnapshot, ReaderError> result) : result(result) {}
  std::expected<StorageSnapshot, ReaderError> read() override {
    ++calls;
    return result;
  }
  std::expected<StorageSnapshot, ReaderError> result;
  int calls = 0;
};

// These texts are shared: StorageDiagnostic reports them as they are, and the container variant
// embeds them between its own opening and closing sentences.
constexpr const char* failedMessage = "No fue posible consultar la capacidad del volumen.";
constexpr const char* warningMessage = "Espacio libre inferior al 15 %. Revisa el almacenamiento.";
constexpr const char* okMessage = "Espacio libre dentro del umbral inicial.";

TEST(StorageDiagnostic, ClassifiesFreeFractionAroundFifteenPercent) {
  struct Case {
    std::int64_t total, free;
    DiagnosticStatus status;
    const char* message;
  };
  // The limit is strict: 15 of 100 is ok and 14 is a warning. One byte less than 150,000,000,000
  // out of a trillion must also warn, which rounding to whole percents would hide.
  const Case cases[] = {
      {100, 15, DiagnosticStatus::ok, okMessage},  // exactly 0.15 is not below
      {100, 14, DiagnosticStatus::warning, warningMessage},
      {100, 0, DiagnosticStatus::warning, warningMessage},
      {100, 100, DiagnosticStatus::ok, okMessage},
      // 15 % of a large volume, one byte either side.
      {1'000'000'000'000, 150'000'000'000, DiagnosticStatus::ok, okMessage},
      {1'000'000'000'000, 149'999'999'999, DiagnosticStatus::warning, warningMessage},
  };
  for (const auto& c : cases) {
    // Shared ownership keeps the reader alive after the temporary diagnostic is gone, so its call
    // count can still be read.
    auto reader = std::make_shared<FakeStorageReader>(StorageSnapshot{c.total, c.free});
    const auto report = StorageDiagnostic(reader).run();
    EXPECT_EQ(report, DiagnosticReport("storage.capacity", c.status,
                                       {{"totalBytes", c.total}, {"freeBytes", c.free}}, c.message))
        << c.total << " " << c.free;
    EXPECT_EQ(reader->calls, 1);
  }
}

TEST(StorageDiagnostic, FailedReadAndImpossibleFiguresGiveUnavailableWithoutMetrics) {
  // Free space above the total, a zero total and negative figures count as failed reads. The pair
  // -100 and -5 needs its own refusal, because its quotient is a plausible 0.05.
  const std::expected<StorageSnapshot, ReaderError> results[] = {
      StorageSnapshot{100, 101},
      StorageSnapshot{0, 0},
      StorageSnapshot{-100, -5},
      StorageSnapshot{100, -1},
      std::unexpected(ReaderError::fileReadUnknown),
  };
  for (const auto& result : results) {
    auto reader = std::make_shared<FakeStorageReader>(result);
    // The metrics are empty, so impossible numbers are not passed on to whoever shows the report.
    EXPECT_EQ(
        StorageDiagnostic(reader).run(),
        DiagnosticReport("storage.capacity", DiagnosticStatus::unavailable, {}, failedMessage));
  }
}

TEST(StorageDiagnostic, EncodesWarningReport) {
  auto reader = std::make_shared<FakeStorageReader>(StorageSnapshot{100, 14});
  // Metrics are written sorted by name, so freeBytes comes first whichever order they were given
  // in.
  EXPECT_EQ(StorageDiagnostic(reader).run().toJSON().dump(),
            R"({"schemaVersion":1,"diagnosticID":"storage.capacity","status":"warning",)"
            R"("metrics":{"freeBytes":14,"totalBytes":100},)"
            R"("message":"Espacio libre inferior al 15 %. Revisa el almacenamiento."})");
}

TEST(ContainerVolumeStorageDiagnostic, FramesTheInnerReadingInItsOwnMessage) {
  const std::string opening = "Volumen donde está el contenedor de Quarvel. ";
  const std::string closing =
      " La capacidad y el espacio libre pueden compartirse con otros datos; no indican el tamaño "
      "de la app ni una cuota exclusiva. Esta lectura no analiza tus carpetas ni otros volúmenes.";

  auto failing = std::make_shared<FakeStorageReader>(std::unexpected(ReaderError::fileReadUnknown));
  ContainerVolumeStorageDiagnostic failed(failing);
  EXPECT_EQ(failed.id(), "storage.container-volume");
  // A failed inner reading still gets the framing sentences; just the middle part changes.
  EXPECT_EQ(failed.run(),
            DiagnosticReport("storage.container-volume", DiagnosticStatus::unavailable, {},
                             opening + failedMessage + closing));
  EXPECT_EQ(failing->calls, 1);

  auto low = std::make_shared<FakeStorageReader>(StorageSnapshot{100, 14});
  // Status and metrics pass through from the inner reading unchanged, while identifier and message
  // are replaced.
  EXPECT_EQ(ContainerVolumeStorageDiagnostic(low).run(),
            DiagnosticReport("storage.container-volume", DiagnosticStatus::warning,
                             {{"totalBytes", 100}, {"freeBytes", 14}},
                             opening + warningMessage + closing));
}

}  // namespace
}  // namespace quarvel
