/*
 * Runs the open-file reader on a fake process table built from ordinary folders and files, so each
 * test decides which processes exist, who owns them and what they hold. The reader passes one
 * process at a time to a visitor and returns a summary with its counts and the reason for an early
 * stop. Most tests go through a helper that collects all visits; the last one supplies its own
 * visitor to end the read. Entries have to be added, and damaged where a case asks for it, before
 * the read starts.
 */
#include "QuarvelSystem/OpenFileReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>

#include "FakeOpenFileTable.h"

namespace quarvel {
namespace {

using testing::FakeOpenFileTable;
using testing::TemporaryFolder;

struct Seen {
  OpenFileReadSummary summary;
  std::vector<ProcessFileReferences> processes;
};

// The default limits are far above what these tables hold, so only tests that pass smaller ones
// reach them. The visitor always returns true and therefore never ends the read itself.
Seen readAll(const std::string& root, uid_t user, int processes = 4095, int references = 30000,
             MonotonicClock clock = systemMonotonicClock()) {
  Seen seen;
  const OpenFileReader reader(
      testing::readerSetup(root, user, std::move(clock), processes, references));
  seen.summary = reader.read([&](const ProcessFileReferences& process) {
    seen.processes.push_back(process);
    return true;
  });
  return seen;
}

// Process 7 is expected before 42 although it was added later. Process 9 is left out for its
// owner, and process 1 is left out although its owner is the same default as that of 7 and 42.
TEST(OpenFileReader, ReadsEveryReferenceOfTheUsersOtherProcesses) {
  FakeOpenFileTable table;
  table.add(FakeOpenFileTable::Process(42)
                .named("python3")
                .runs("/usr/bin/python3.12")
                .in("/home/ana/work")
                .holding({"/home/ana/.cache/pip/http/a", "socket:[991]", "pipe:[12]",
                          "/home/ana/gone.txt (deleted)"})
                .mapping({"/usr/lib/libc.so.6", "/usr/lib/libc.so.6"}));
  table.add(FakeOpenFileTable::Process(7).named("kworker/0:1").runs(""));
  table.add(FakeOpenFileTable::Process(9).named("other").owner(1001).runs("/usr/bin/other"));
  table.add(FakeOpenFileTable::Process(1).named("self").runs("/usr/bin/quarvel"));
  // Entries without a process number must be neither counted nor treated as errors.
  table.folder().folder("self");
  table.folder().file("uptime", "1 1\n");

  const auto seen = readAll(table.root(), 1000);
  EXPECT_EQ(seen.summary.stop, std::nullopt);
  EXPECT_EQ(seen.summary.processes, 2);
  EXPECT_EQ(seen.summary.hidden, 0);
  ASSERT_EQ(seen.processes.size(), 2u);
  EXPECT_EQ(seen.processes[0].pid, 7);
  EXPECT_EQ(seen.processes[0].executable, std::nullopt);
  const auto& python = seen.processes[1];
  EXPECT_EQ(python.pid, 42);
  EXPECT_EQ(python.name, "python3");
  EXPECT_EQ(python.executable, "/usr/bin/python3.12");
  EXPECT_FALSE(python.hidden);
  using K = FileReferenceKind;
  // Of the four descriptors two remain: the socket and the pipe are dropped, and the " (deleted)"
  // suffix is cut from the path. The library mapped twice appears once.
  const std::vector<FileReference> expected = {{K::exe, "/usr/bin/python3.12"},
                                               {K::cwd, "/home/ana/work"},
                                               {K::root, "/"},
                                               {K::fd, "/home/ana/.cache/pip/http/a"},
                                               {K::fd, "/home/ana/gone.txt"},
                                               {K::map, "/usr/lib/libc.so.6"}};
  auto references = python.references;
  // Descriptors come in the order the folder lists them.
  std::ranges::sort(references.begin() + 3, references.begin() + 5,
                    [](const auto& a, const auto& b) { return a.path < b.path; });
  EXPECT_EQ(references, expected);
}

// The errno rule, in a child as the other user so that the kernel refuses
// what the test locks (root passes every permission bit).
TEST(OpenFileReader, ErrnoRuleSkipsVanishedCountsHiddenAndStopsOnOthers) {
  struct Case {
    const char* name;
    // Each damage touches process 20 only, so process 10 stays readable. A refused part still
    // leaves 20 visited but hidden, whereas a vanished part drops it without counting it as
    // hidden.
    std::function<void(const FakeOpenFileTable&)> damage;
    int visited;
    int hidden;
    std::optional<OpenFileReadStop> stop;
  };
  // The fake processes must belong to the user the child runs as, or the reader would pass over
  // them.
  const uid_t user = ::geteuid() == 0 ? testing::otherUser : ::geteuid();
  const std::initializer_list<Case> cases = {
      {"intact", [](const FakeOpenFileTable&) {}, 2, 0, std::nullopt},
      {"descriptors refused",
       [](const FakeOpenFileTable& t) { ::chmod((t.folder() / "20/fd").c_str(), 0); }, 2, 1,
       std::nullopt},
      {"maps refused",
       [](const FakeOpenFileTable& t) { ::chmod((t.folder() / "20/maps").c_str(), 0); }, 2, 1,
       std::nullopt},
      {"process vanished",
       [](const FakeOpenFileTable& t) { std::filesystem::remove((t.folder() / "20/status")); }, 1,
       0, std::nullopt},
      {"descriptor folder vanished",
       [](const FakeOpenFileTable& t) { std::filesystem::remove_all(t.folder() / "20/fd"); }, 1, 0,
       std::nullopt},
      {"working folder not a link",
       [](const FakeOpenFileTable& t) {
         std::filesystem::remove(t.folder() / "20/cwd");
         t.folder().file("20/cwd");
       },
       0, 0, OpenFileReadStop::readError},
      {"descriptors not a folder",
       [](const FakeOpenFileTable& t) {
         // Removing the folder alone would count as vanished, as in the case above. A plain file
         // in its place gives a different error, which stops the read.
         std::filesystem::remove_all(t.folder() / "20/fd");
         t.folder().file("20/fd");
       },
       0, 0, OpenFileReadStop::readError},
      {"status without a user",
       [](const FakeOpenFileTable& t) { t.folder().file("20/status", "Name:\tx\n"); }, 0, 0,
       OpenFileReadStop::readError},
  };
  for (const auto& item : cases) {
    // A fresh table for each case keeps damage from carrying over, and the open access lets the
    // child's user walk it.
    FakeOpenFileTable table(TemporaryFolder::Access::everyone);
    table.add(FakeOpenFileTable::Process(10).owner(user).runs("/usr/bin/a").holding({"/x"}));
    table.add(FakeOpenFileTable::Process(20).owner(user).runs("/usr/bin/b").holding({"/y"}));
    item.damage(table);
    // Failed expectations inside the child would not reach this process, so the outcome travels
    // back as an exit status.
    const int status = testing::runAsOtherUser([&] {
      const auto seen = readAll(table.root(), user);
      const bool stopped = seen.summary.stop == item.stop;
      // When a stop is expected, the number of visits is not compared.
      const bool visitedAll =
          static_cast<int>(seen.processes.size()) == item.visited || item.stop.has_value();
      return stopped && visitedAll && seen.summary.hidden == item.hidden ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << item.name;
  }
}

// Both limits are inclusive. Three processes pass a limit of 3 and stop at 2; with five references
// each they make 15, which passes 15 and stops at 14.
TEST(OpenFileReader, LimitsAndTheDeadlineStopTheRead) {
  FakeOpenFileTable table;
  for (int pid = 2; pid <= 4; ++pid) {
    table.add(FakeOpenFileTable::Process(pid).runs("/usr/bin/a").holding({"/one", "/two"}));
  }
  // Three references per process besides its descriptors: exe, cwd, root.
  EXPECT_EQ(readAll(table.root(), 1000, 3).summary.stop, std::nullopt);
  EXPECT_EQ(readAll(table.root(), 1000, 2).summary.stop, OpenFileReadStop::processLimit);
  EXPECT_EQ(readAll(table.root(), 1000, 4095, 15).summary.stop, std::nullopt);
  EXPECT_EQ(readAll(table.root(), 1000, 4095, 14).summary.stop, OpenFileReadStop::referenceLimit);

  // Each reading of the clock advances it by one second.
  auto now = std::chrono::steady_clock::time_point{};
  // The deadline is reached through repeated readings alone, so the test never has to wait.
  const auto ticking = [&now] { return now += std::chrono::seconds(1); };
  const auto late = readAll(table.root(), 1000, 4095, 30000, ticking);
  EXPECT_EQ(late.summary.stop, OpenFileReadStop::deadline);
  EXPECT_LT(late.processes.size(), 3u);

  // A missing table root is an error, unlike a single process that vanishes during the read.
  const auto missing = readAll(table.root() + "/absent", 1000);
  EXPECT_EQ(missing.summary.stop, OpenFileReadStop::readError);
}

TEST(OpenFileReader, TheVisitorStopsTheRead) {
  FakeOpenFileTable table;
  for (int pid = 2; pid <= 4; ++pid) table.add(FakeOpenFileTable::Process(pid).runs("/usr/bin/a"));
  int visits = 0;
  const OpenFileReader reader(testing::readerSetup(table.root(), 1000));
  // The visitor returns true on the first visit and false on the second, so the third process is
  // never visited. Such an ending has its own flag and leaves stop empty.
  const auto summary = reader.read([&](const ProcessFileReferences&) { return ++visits < 2; });
  EXPECT_EQ(visits, 2);
  EXPECT_TRUE(summary.stoppedByVisitor);
  EXPECT_EQ(summary.stop, std::nullopt);
}

}  // namespace
}  // namespace quarvel
