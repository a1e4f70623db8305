#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "QuarvelSystem/VolumeStorageReader.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

// Sets HOME for one test and puts the old value back.
class ScopedHome {
 public:
  explicit ScopedHome(const std::string& value) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", value.c_str(), 1);
  }
  ~ScopedHome() {
    if (old_) {
      ::setenv("HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(VolumeStorageReader, MeasuresTheVolumeOfTheHomeFolder) {
  testing::TemporaryFolder home;
  ScopedHome scoped(home.path());
  auto snapshot = VolumeStorageReader().read();
  const auto space = std::filesystem::space(home.path());
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(static_cast<std::uintmax_t>(snapshot->totalBytes), space.capacity);
  // Others write to the same disk meanwhile; the free figure only has to be
  // the same measurement, not the same byte.
  EXPECT_NEAR(static_cast<double>(snapshot->freeBytes), static_cast<double>(space.available),
              256.0 * 1024 * 1024);
  EXPECT_LE(snapshot->freeBytes, snapshot->totalBytes);
}

TEST(VolumeStorageReader, FailsForAMissingHomeAndIgnoresARelativeOne) {
  testing::TemporaryFolder home;
  {
    ScopedHome scoped(home / "absent");
    EXPECT_EQ(VolumeStorageReader().read(), std::unexpected(ReaderError::fileReadInvalidFileName));
  }
  {
    // A relative HOME is not a place; the password database answers instead.
    ScopedHome scoped("relative/absent");
    EXPECT_TRUE(VolumeStorageReader().read().has_value());
  }
}

}  // namespace
}  // namespace quarvel
