#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "QuarvelApplications/ApplicationRemoval.h"
#include "QuarvelTrash/TrashMover.h"
#include "RemovalFixtures.h"

namespace quarvel {
namespace {

using testing::RemovalHome;

// A process started from an executable, returned once the exec happened
// (the pipe closes on exec), so that its executable names the file.
pid_t startFrom(const std::string& path) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    const char* arguments[] = {"Sleeper", "30", nullptr};
    ::execv(path.c_str(), const_cast<char* const*>(arguments));
    ::_exit(127);
  }
  ::close(ready[1]);
  char byte;
  while (::read(ready[0], &byte, 1) > 0) {
  }
  ::close(ready[0]);
  return child;
}

void stop(pid_t process) {
  if (process <= 0) return;
  ::kill(process, SIGKILL);
  ::waitpid(process, nullptr, 0);
}

// A copy of sleep marked as an AppImage of type 2, as real ones are: the
// marker sits in the ELF identification's padding, which nothing reads.
void copySleepAsAppImage(const std::string& path) {
  const std::string sleep =
      std::filesystem::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep";
  std::filesystem::copy_file(sleep, path);
  const int file = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::pwrite(file, "AI\x02", 3, 8), 3);
  ::close(file);
  ::chmod(path.c_str(), 0700);
}

std::string stagedCopy(const std::string& folder, const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().native().starts_with(".Quarvel-Trash-")) {
      return entry.path().native() + "/" + name;
    }
  }
  return {};
}

// An AppImage (a copy of sleep) that a process of the other user runs from,
// judged by a child of that same user: the pre-flight refuses it, and the
// move refuses it at each of its three checks, the process being started
// just before that check, from wherever the item lies then.
TEST(RunningApplicationRemovalTest, ARunningAppImageIsRefusedAtEachCheck) {
  for (int check = 0; check <= 3; ++check) {
    RemovalHome home(testing::TemporaryFolder::Access::everyone);
    const std::string path = home.appImages + "/Sleeper.AppImage";
    copySleepAsAppImage(path);
    testing::run("chown -R 65534:65534 '" + home.home + "'");

    const int status = testing::runAsOtherUser([&] {
      const InstalledApplication application = home.read(path);
      const auto policy = home.policy();
      pid_t process = 0;
      const auto finish = [&](int code) {
        stop(process);
        return code;
      };
      if (check == 0) {
        process = startFrom(path);
        auto refused = ApplicationRemoval::prepare(application, policy);
        return finish(
            refused == std::unexpected(ApplicationRemovalFailure(ApplicationRemovalError::running))
                ? 0
                : 10);
      }
      auto plan = ApplicationRemoval::prepare(application, policy);
      if (!plan) return 11;
      int calls = 0;
      const ApplicationRemoval::RunningCheck running = [&](const InstalledApplication& item) {
        if (++calls == check && check < 3) process = startFrom(item.path());
        return ApplicationRemoval::isRunning(item);
      };
      const TrashMoveStepHook hook = [&](TrashMoveStep step) {
        if (check == 3 && step == TrashMoveStep::beforeMover) {
          process = startFrom(stagedCopy(home.appImages, "Sleeper.AppImage"));
        }
      };
      const TrashMover mover(home.trash());
      const TrashMoveOutcome outcome =
          ApplicationRemoval::execute(*plan, running, mover.itemMover(), home.moves(), hook);
      if (outcome.moved || outcome.recoveryURL) return finish(12);
      if (process <= 0) return finish(13);
      struct stat status {};
      if (::lstat(path.c_str(), &status) != 0) return finish(14);
      if (!stagedCopy(home.appImages, "Sleeper.AppImage").empty()) return finish(15);
      return finish(0);
    });
    EXPECT_EQ(status, 0) << "check " << check;
  }
}

// Without any process of its own, the same AppImage moves.
TEST(RunningApplicationRemovalTest, AnAppImageNobodyRunsMoves) {
  RemovalHome home;
  const std::string path = home.appImage("Viewer.AppImage");
  EXPECT_FALSE(ApplicationRemoval::isRunning(home.read(path)));
  auto plan = ApplicationRemoval::prepare(home.read(path), home.policy());
  ASSERT_TRUE(plan);
  const TrashMover mover(home.trash());
  EXPECT_TRUE(ApplicationRemoval::execute(
                  *plan, [](const auto& item) { return ApplicationRemoval::isRunning(item); },
                  mover.itemMover(), home.moves())
                  .moved);
}

// A desktop entry counts as running while the program it launches runs.
TEST(RunningApplicationRemovalTest, ADesktopEntryRunsWhileItsProgramRuns) {
  RemovalHome home;
  const std::string program = home.tree / "bin/sleeper";
  std::filesystem::create_directories(home.tree / "bin");
  std::filesystem::copy_file(
      std::filesystem::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep", program);
  const std::string entry =
      home.entry("sleeper.desktop", "Type=Application\nName=Sleeper\nExec=" + program + " 30\n");
  const InstalledApplication application = home.read(entry);
  EXPECT_FALSE(ApplicationRemoval::isRunning(application));
  EXPECT_TRUE(ApplicationRemoval::runningProcesses(application).empty());
  const pid_t process = startFrom(program);
  const pid_t second = startFrom(program);
  EXPECT_TRUE(ApplicationRemoval::isRunning(application));
  // The refusal can name both, by the program they run.
  EXPECT_EQ(ApplicationRemoval::runningProcesses(application),
            (std::vector<ProcessHolder>{{"sleeper", std::min(process, second)},
                                        {"sleeper", std::max(process, second)}}));
  stop(process);
  stop(second);
}

}  // namespace
}  // namespace quarvel
