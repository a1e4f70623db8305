/*
 * Builds small folder trees in temporary folders, scans them and compares the whole report, so
 * that a wrong count of missing roots or omissions fails a test just as a wrong item does. The
 * tables of roots are first checked as plain paths. Tests then move them below a sandbox, through
 * the system root argument for Linux or through inSandbox for macOS, and hand them to the scan. A
 * PythonInventoryEnvironment stands in for volumes, failing listings and the clock, while bind
 * mounts and mounted volumes are real. Mount tests scan inside a callback that returns its
 * failures as text, and the empty string means success.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/PythonInventory.h"
#include "Support/MountedTree.h"
#include "Support/TemporaryFolder.h"

// The bounded inventory of Python installations, environments and JDKs.

namespace quarvel {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of the report and outside the unnamed one below. Without it a failed comparison would show the
// report as raw bytes.
void PrintTo(const PythonInventoryReport& report, std::ostream* out) {
  *out << "{items:";
  // An asterisk marks an environment. The roots appear further on only as a count, so two reports
  // that differ just in the path of a root print alike.
  for (const auto& item : report.items) *out << " " << item.path << (item.environment ? "*" : "");
  *out << "; locations " << report.locations.size() << "; missing " << report.missing
       << "; omissions " << report.omissions << "; limited " << report.limited << "}";
}

namespace {

namespace fs = std::filesystem;
using Kind = PythonLocation::Kind;
using testing::TemporaryFolder;

// The Documents test below also creates this many files to overrun the budget, so raising the
// number makes that tree larger too. It has to stay under the cap of 5,000 entries, or the scan
// would use a smaller limit than the one given.
constexpr int entries = 1'500;
// Lies between the bounds of 0.01 and 10 seconds that the time limit test establishes, so the scan
// takes it unchanged.
constexpr double seconds = 3.0;

// A platform's table with its system roots moved into the sandbox, so that
// the real table reads a fixture tree.
std::vector<PythonLocation> inSandbox(std::vector<PythonLocation> locations,
                                      const TemporaryFolder& sandbox, const std::string& home) {
  // Roots below the home are already in the sandbox and must not get the prefix twice. With a
  // sandbox of /t and a home of /t/Users/me, /opt/homebrew/Cellar becomes /t/opt/homebrew/Cellar,
  // while /t/Users/me/Code stays as it is.
  for (auto& location : locations) {
    // The added slash keeps a sibling such as /t/Users/me2 from passing as a folder below
    // /t/Users/me.
    if (!location.root.starts_with(home + "/"))
      location.root = sandbox.path().native() + location.root;
  }
  return locations;
}

// Gives the roots in table order with repeats kept, which is how a report lists its locations,
// whether or not a root exists or was read before a limit.
std::vector<std::string> rootsOf(const std::vector<PythonLocation>& locations) {
  std::vector<std::string> roots;
  for (const auto& location : locations) roots.push_back(location.root);
  return roots;
}

// An environment whose clock stands at its start for the deadline and `elapsed` later for
// every reading after it.
PythonInventoryEnvironment clockAfter(std::chrono::duration<double> elapsed) {
  // The counter is held through a shared pointer, so copies of the clock function go on counting
  // together. With a counter of its own, each copy would take its first reading for the start
  // again.
  auto readings = std::make_shared<int>(0);
  PythonInventoryEnvironment environment;
  environment.clock = [readings, elapsed] {
    // A default time point is the epoch of the clock, so the start is the same at every reading.
    // The cast below is needed because a duration in floating-point seconds does not convert
    // implicitly to the whole ticks of the clock.
    const std::chrono::steady_clock::time_point start;
    return (*readings)++ == 0
               ? start
               : start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(elapsed);
  };
  return environment;
}

// The tables are compared as whole vectors because their order has an effect: a folder reached
// through two roots is reported under the first, and roots late in the table are the ones lost
// when a limit is reached.
TEST(PythonInventory, EachPlatformHasItsRootsInOrder) {
  const std::vector<PythonLocation> homeRoots = {
      {"/home/me/.pyenv/versions", Kind::installation},
      {"/home/me/.virtualenvs", Kind::environment},
      {"/home/me/.conda/envs", Kind::environment},
      {"/home/me/miniconda3/envs", Kind::environment},
      {"/home/me/anaconda3/envs", Kind::environment},
      {"/home/me/Projects", Kind::projects},
      {"/home/me/Developer", Kind::projects},
      {"/home/me/Code", Kind::projects},
      {"/home/me/Documents", Kind::projects},
  };
  std::vector<PythonLocation> macOS = {
      {"/Library/Frameworks/Python.framework/Versions", Kind::installation},
      {"/opt/homebrew/Cellar", Kind::brew},
      {"/usr/local/Cellar", Kind::brew},
  };
  macOS.insert(macOS.end(), homeRoots.begin(), homeRoots.end());
  // No framework installs on Linux but the system's Pythons; Homebrew on
  // Linux has a single Cellar.
  std::vector<PythonLocation> linux_ = {{"/usr/lib", Kind::system},
                                        {"/usr/local/lib", Kind::system},
                                        {"/home/linuxbrew/.linuxbrew/Cellar", Kind::brew}};
  linux_.insert(linux_.end(), homeRoots.begin(), homeRoots.end());

  // Slashes at the end of the home must not reach the roots, so /home/me// still gives
  // /home/me/Projects. A doubled slash would make paths of the same folder compare as different.
  for (const char* home : {"/home/me", "/home/me/", "/home/me//"}) {
    EXPECT_EQ(PythonInventory::macOSLocations(home), macOS) << home;
    EXPECT_EQ(PythonInventory::linuxLocations(home), linux_) << home;
    // The call that names no platform has to give the Linux table where these tests run.
    EXPECT_EQ(PythonInventory::locations(home), linux_) << home;
    EXPECT_EQ(PythonInventory::macOSJdkLocations(home),
              (std::vector<PythonLocation>{
                  {"/Library/Java/JavaVirtualMachines", Kind::installation},
                  {"/home/me/Library/Java/JavaVirtualMachines", Kind::installation},
                  {"/home/me/.sdkman/candidates/java", Kind::installation}}))
        << home;
    // Only the JDK folder of the system has the aliased kind, which tolerates links to its own
    // folders. The folder of sdkman is an ordinary installation root, where a link counts as an
    // omission.
    const std::vector<PythonLocation> linuxJdks = {
        {"/usr/lib/jvm", Kind::aliased}, {"/home/me/.sdkman/candidates/java", Kind::installation}};
    EXPECT_EQ(PythonInventory::linuxJdkLocations(home), linuxJdks) << home;
    EXPECT_EQ(PythonInventory::jdkLocations(home), linuxJdks) << home;
  }
  // Only the system folders move below a system root.
  for (const char* systemRoot : {"/fixture", "/fixture/"}) {
    const auto python = PythonInventory::linuxLocations("/home/me", systemRoot);
    EXPECT_EQ(python[0], (PythonLocation{"/fixture/usr/lib", Kind::system}));
    EXPECT_EQ(python[1], (PythonLocation{"/fixture/usr/local/lib", Kind::system}));
    EXPECT_EQ(python[2], (PythonLocation{"/fixture/home/linuxbrew/.linuxbrew/Cellar", Kind::brew}));
    // The first root below the home comes right after the three system roots and keeps its path.
    EXPECT_EQ(python[3].root, "/home/me/.pyenv/versions");
    EXPECT_EQ(
        PythonInventory::linuxJdkLocations("/home/me", systemRoot),
        (std::vector<PythonLocation>{{"/fixture/usr/lib/jvm", Kind::aliased},
                                     {"/home/me/.sdkman/candidates/java", Kind::installation}}));
  }
  // A system root of a single slash must equal having none, and must not give //usr/lib.
  EXPECT_EQ(PythonInventory::linuxLocations("/home/me", "/"), linux_);
}

// In a system root a folder counts only if its name is python with a full version and the bin
// folder beside the root holds a program of the same name. So usr/lib/python3.11 needs
// usr/bin/python3.11, and each left-over below breaks just one of these conditions.
TEST(PythonInventory, SystemPythonsAreVersionFoldersWithTheirInterpreter) {
  TemporaryFolder sandbox;
  const std::string home = sandbox.folder("home/me");
  const std::string root = sandbox.path().native();
  // Debian's own: the version folder, its interpreter, and the version-less
  // folder every version shares.
  sandbox.folder("usr/lib/python3.11");
  sandbox.folder("usr/lib/python3");
  sandbox.folder("usr/lib/x86_64-linux-gnu");
  sandbox.file("usr/bin/python3.11", "", 0755);
  // This gives the shared python3 folder a matching name in bin as well, and the folder must still
  // stay out of the report.
  sandbox.link("python3.11", "usr/bin/python3");
  // Left-overs: a folder whose interpreter is gone, one whose interpreter is
  // a link or not a program, names that only look like versions.
  sandbox.folder("usr/lib/python3.9");
  sandbox.folder("usr/lib/python3.10");
  // The target lies outside the sandbox, and the link is refused as an interpreter whatever it
  // points to.
  sandbox.link("/opt/python/bin/python3.10", "usr/bin/python3.10");
  sandbox.folder("usr/lib/python3.8");
  // A regular file with the right name, but without the execute bit.
  sandbox.file("usr/bin/python3.8", "", 0644);
  // Both odd names get an executable interpreter, so nothing but the check of the version can keep
  // them out: a letter after the dot fails it, and so does nothing at all.
  sandbox.folder("usr/lib/python3.x");
  sandbox.file("usr/bin/python3.x", "", 0755);
  sandbox.folder("usr/lib/python3.");
  sandbox.file("usr/bin/python3.", "", 0755);
  // A source install in /usr/local; one without its interpreter there, although
  // /usr/bin has one of that version.
  sandbox.folder("usr/local/lib/python3.13");
  sandbox.file("usr/local/bin/python3.13", "", 0755);
  // The interpreter is looked up beside its own root only. A search through both bin folders would
  // wrongly list this one.
  sandbox.folder("usr/local/lib/python3.11");
  sandbox.file("usr/local/lib/python3.12");  // a file beside them is no installation
  sandbox.file("usr/local/bin/python3.12", "", 0755);

  const auto locations = PythonInventory::linuxLocations(home, root);
  PythonInventoryReport expected;
  expected.items = {{root + "/usr/lib/python3.11", false},
                    {root + "/usr/local/lib/python3.13", false}};
  // All twelve roots of the table are reported, although only the two system ones exist here.
  expected.locations = rootsOf(locations);
  // The Cellar and every home root but none of the system ones.
  expected.missing = 10;
  // A versioned name that is not a folder counts as an omission even with a program in bin. The
  // folders turned down for their name or their interpreter add nothing to the count.
  expected.omissions = 1;  // the python3.12 file
  EXPECT_EQ(PythonInventory::scan(locations, entries, seconds), expected);

  // No bin folder beside the root: nothing is an installation.
  fs::remove_all(sandbox / "usr/bin");
  // The root usr/lib itself can still be read, so neither the missing roots nor the omissions
  // change when its bin folder goes.
  expected.items = {{root + "/usr/local/lib/python3.13", false}};
  EXPECT_EQ(PythonInventory::scan(locations, entries, seconds), expected);
}

TEST(PythonInventory, SystemRootsCountAgainstTheEntryBudget) {
  TemporaryFolder sandbox;
  const std::string home = sandbox.folder("home/me");
  // None of these names has to do with Python, yet listing them uses up the budget.
  for (int i = 0; i < 40; ++i) sandbox.folder("usr/lib/lib" + std::to_string(i));
  sandbox.folder("usr/local/lib/python3.12");
  sandbox.file("usr/local/bin/python3.12", "", 0755);
  const auto locations = PythonInventory::linuxLocations(home, sandbox.path().native());
  // The budget is shared by the roots of one scan. The 40 names in usr/lib exceed the limit of 30,
  // so the valid installation in usr/local/lib, which comes later in the table, is not listed
  // either.
  const auto report = PythonInventory::scan(locations, 30, seconds);
  EXPECT_TRUE(report.limited);
  EXPECT_TRUE(report.items.empty());
}

TEST(PythonInventory, EveryKindOfTheTableOnAFixtureTree) {
  TemporaryFolder sandbox;
  const std::string home = sandbox.folder("Users/me");
  const std::string root = sandbox.path().native();
  // Framework installs: versions, a hidden folder and a stray file.
  sandbox.folder("Library/Frameworks/Python.framework/Versions/3.12");
  sandbox.folder("Library/Frameworks/Python.framework/Versions/.cache");
  sandbox.file("Library/Frameworks/Python.framework/Versions/Current.txt");
  // Homebrew: only python formulae, whatever else the Cellar holds.
  for (const char* formula : {"python@3.12", "python", "node", "pythonista", "python3"}) {
    sandbox.folder(std::string("opt/homebrew/Cellar/") + formula + "/1.0");
  }
  // The formula folder is listed although it is empty, so the scan does not ask for an installed
  // version inside it.
  sandbox.folder("usr/local/Cellar/python@3.11");
  sandbox.file("usr/local/Cellar/python@3.10");  // a file is no formula folder
  sandbox.folder("Users/me/.pyenv/versions/3.11.9");
  sandbox.folder("Users/me/.virtualenvs/web");
  sandbox.folder("Users/me/miniconda3/envs/science");
  // Projects: both environment names, a linked ".venv", a file, a linked
  // project and a project without an environment.
  sandbox.folder("Users/me/Projects/app/.venv");
  sandbox.folder("Users/me/Projects/app/venv");
  sandbox.folder("Users/me/Projects/lib");
  // The target is a real environment and is listed under its own root. The link is counted as an
  // omission and does not give a second item.
  sandbox.link(home + "/.virtualenvs/web", "Users/me/Projects/lib/.venv");
  sandbox.file("Users/me/Projects/notes.txt");
  sandbox.folder("Users/me/Elsewhere/tool/venv");
  // A linked project is passed over without being counted, as are the plain file and the hidden
  // project. Only a linked environment inside a real project is an omission.
  sandbox.link(home + "/Elsewhere/tool", "Users/me/Projects/tool");
  sandbox.folder("Users/me/Projects/empty");
  sandbox.folder("Users/me/Projects/.hidden/.venv");
  sandbox.folder("Users/me/Code/service/venv");

  const auto locations = inSandbox(PythonInventory::macOSLocations(home), sandbox, home);
  const auto report = PythonInventory::scan(locations, entries, seconds);

  PythonInventoryReport expected;
  // Items are sorted by the bytes of their path and not by table order, so Library comes before
  // Users, and within the home a dot comes before capitals and capitals before small letters. The
  // flag follows from the kind of the root: environments and projects set it, installations and
  // formulae do not.
  expected.items = {
      {root + "/Library/Frameworks/Python.framework/Versions/3.12", false},
      {home + "/.pyenv/versions/3.11.9", false},
      {home + "/.virtualenvs/web", true},
      {home + "/Code/service/venv", true},
      {home + "/Projects/app/.venv", true},
      {home + "/Projects/app/venv", true},
      {home + "/miniconda3/envs/science", true},
      {root + "/opt/homebrew/Cellar/python", false},
      {root + "/opt/homebrew/Cellar/python@3.12", false},
      {root + "/usr/local/Cellar/python@3.11", false},
  };
  expected.locations = rootsOf(locations);
  expected.missing = 4;  // .conda/envs, anaconda3/envs, Developer and Documents
  // Current.txt, the python@3.10 file and the linked ".venv".
  expected.omissions = 3;
  EXPECT_EQ(report, expected);
}

TEST(PythonInventory, DebianJdkAliasesAreNeitherListedNorOmissions) {
  TemporaryFolder sandbox;
  const std::string home = sandbox.folder("home/me");
  const std::string root = sandbox.path().native();
  const std::string jvm = sandbox.folder("usr/lib/jvm");
  sandbox.folder("usr/lib/jvm/java-17-openjdk-amd64");
  sandbox.folder("usr/lib/jvm/java-21-openjdk-amd64");
  // Debian's aliases: a plain name, a chain, a trailing slash and the root's
  // own absolute path, each sorting before or after the folder it names.
  sandbox.link("java-17-openjdk-amd64", "usr/lib/jvm/java-1.17.0-openjdk-amd64");
  // This alias reaches its folder in two steps and sorts before both names, so a check against
  // only the names already passed would be too early.
  sandbox.link("java-1.17.0-openjdk-amd64", "usr/lib/jvm/default-java");
  sandbox.link("java-21-openjdk-amd64/", "usr/lib/jvm/java-1.21.0-openjdk-amd64");
  sandbox.link(jvm + "/java-21-openjdk-amd64", "usr/lib/jvm/zulu-21");
  // Hidden files are skipped without being counted. This one also serves further down as the
  // target of a link.
  sandbox.file("usr/lib/jvm/.java-1.17.0-openjdk-amd64.jinfo");
  // In sdkman's folder a link is still an omission.
  sandbox.folder("home/me/.sdkman/candidates/java/21.0.2-tem");
  sandbox.link("21.0.2-tem", "home/me/.sdkman/candidates/java/current");

  const auto locations = PythonInventory::linuxJdkLocations(home, root);
  PythonInventoryReport expected;
  // The sdkman folder is second in the table but comes first here, because the items are sorted by
  // path.
  expected.items = {{home + "/.sdkman/candidates/java/21.0.2-tem", false},
                    {jvm + "/java-17-openjdk-amd64", false},
                    {jvm + "/java-21-openjdk-amd64", false}};
  expected.locations = rootsOf(locations);
  expected.omissions = 1;
  EXPECT_EQ(PythonInventory::scan(locations, entries, seconds), expected);

  // Links that leave the root or name no listed folder stay omissions.
  sandbox.folder("opt/jdk-22");
  // Both folders are real, but they lie outside the root. One is reached through an absolute path
  // and the other by climbing out with two dots, and neither may be listed through a link.
  sandbox.folder("usr/lib/elsewhere/jdk-23");
  sandbox.link(root + "/opt/jdk-22", "usr/lib/jvm/jdk-22");
  sandbox.link("../elsewhere/jdk-23", "usr/lib/jvm/jdk-23");
  sandbox.link("java-99", "usr/lib/jvm/dangling");
  // Each link names the other, so following them without a bound would never end. Both ends of the
  // loop are counted.
  sandbox.link("loop-b", "usr/lib/jvm/loop-a");
  sandbox.link("loop-a", "usr/lib/jvm/loop-b");
  sandbox.link(".java-1.17.0-openjdk-amd64.jinfo", "usr/lib/jvm/to-a-file");
  sandbox.link(".", "usr/lib/jvm/itself");
  // The one link in the folder of sdkman is joined by seven here: two that leave the root, the
  // dangling one, the two of the loop, the one to a file and the one to the root itself. The good
  // aliases above still add nothing.
  expected.omissions = 1 + 7;
  EXPECT_EQ(PythonInventory::scan(locations, entries, seconds), expected);
}

TEST(PythonInventory, ARootThatCannotBeReadIsMissingOrOneOmission) {
  // Separates two outcomes that both leave the report without items. A path that does not exist is
  // missing, while a root that exists but is refused or cannot be read is one omission. Neither
  // sets the limited flag.
  struct Case {
    const char* name;
    std::function<void(const TemporaryFolder&, PythonInventoryEnvironment&)> change;
    int missing;
    int omissions;
  };
  const std::vector<Case> cases = {
      {"no root", [](const auto& t, auto&) { fs::remove_all(t / "home/versions"); }, 1, 0},
      {"no parent of the root", [](const auto& t, auto&) { fs::remove_all(t / "home"); }, 1, 0},
      {"the root is a link",
       [](const auto& t, auto&) {
         // The moved folder still holds its version, so an empty report shows that the link was
         // not followed.
         fs::rename(t / "home/versions", t / "moved");
         fs::create_directory_symlink(t / "moved", t / "home/versions");
       },
       0, 1},
      {"a folder above the root is a link",
       [](const auto& t, auto&) {
         // Here the link is in the middle of the path. Refusing links at the last component alone
         // would let this case through.
         fs::rename(t / "home", t / "moved");
         fs::create_directory_symlink(t / "moved", t / "home");
       },
       0, 1},
      {"the root is a file",
       [](const auto& t, auto&) {
         fs::remove_all(t / "home/versions");
         t.file("home/versions");
       },
       0, 1},
      {"a network volume",
       [](const auto&, PythonInventoryEnvironment& environment) {
         environment.localVolume = [](int) -> SystemResult<bool> { return false; };
       },
       0, 1},
      {"a volume whose kind cannot be read",
       [](const auto&, PythonInventoryEnvironment& environment) {
         // When the kind of the volume is unknown, the root is treated like one on a network
         // volume and not read.
         environment.localVolume = [](int) -> SystemResult<bool> { return std::unexpected(EIO); };
       },
       0, 1},
      {"a listing that fails",
       [](const auto&, PythonInventoryEnvironment& environment) {
         // The replacement answers as a system call does, with -1 as the result and the reason in
         // errno.
         environment.listing = [](int, void*, std::size_t) -> ssize_t {
           errno = EIO;
           return -1;
         };
       },
       0, 1},
  };
  for (const auto& item : cases) {
    // Each case gets a new tree, because several of the changes move or delete the folders the
    // next case needs.
    TemporaryFolder tree;
    tree.folder("home/versions/3.12");
    PythonInventoryEnvironment environment;
    item.change(tree, environment);
    const std::vector<PythonLocation> locations = {
        {(tree / "home/versions").native(), Kind::installation}};
    PythonInventoryReport expected;
    expected.locations = rootsOf(locations);
    expected.missing = item.missing;
    expected.omissions = item.omissions;
    EXPECT_EQ(PythonInventory::scan(locations, entries, seconds, environment), expected)
        << item.name;
  }
}

TEST(PythonInventory, NoLocationsGiveAnEmptyReport) {
  EXPECT_EQ(PythonInventory::scan({}, entries, seconds), PythonInventoryReport{});
  // With nothing to scan, neither a limit of zero nor a clock that runs an hour past the deadline
  // may mark the report as limited.
  EXPECT_EQ(PythonInventory::scan({}, 0, 0.0, clockAfter(std::chrono::hours(1))),
            PythonInventoryReport{});
}

TEST(PythonInventory, AFolderReachedTwiceIsListedOnceUnderItsFirstPath) {
  TemporaryFolder tree;
  const std::string versions = tree.folder("versions");
  tree.folder("versions/3.12");
  const std::string envs = tree.folder("envs");
  // The path is the same and only the kind differs. The first root decides, so the version is
  // listed as an installation, and the second root adds neither an item nor an omission.
  const std::vector<PythonLocation> twice = {{versions, Kind::installation},
                                             {versions, Kind::environment}};
  PythonInventoryReport expected;
  expected.items = {{versions + "/3.12", false}};
  expected.locations = {versions, versions};
  EXPECT_EQ(PythonInventory::scan(twice, entries, seconds), expected);

  // The same folder through a bind mount of the same file system: another
  // path, the same device and inode.
  const std::vector<PythonLocation> bound = {{envs, Kind::environment},
                                             {versions, Kind::installation}};
  const auto failures = testing::failuresInPrivateMounts([&]() -> std::string {
    if (!testing::mountForTest(versions, envs)) return "the bind mount failed\n";
    const auto report = PythonInventory::scan(bound, entries, seconds);
    PythonInventoryReport wanted;
    wanted.items = {{envs + "/3.12", true}};
    wanted.locations = {envs, versions};
    if (report == wanted) return "";
    return ::testing::PrintToString(report) + "\n";
  });
  EXPECT_EQ(failures, "");
}

TEST(PythonInventory, AnEntryOnAnotherMountIsAnOmission) {
  for (const auto& mountCase : testing::mountCases) {
    const testing::MountedTree fixture;
    const std::vector<PythonLocation> locations = {{fixture.walked, Kind::installation}};
    const auto failures = testing::failuresWithMount(fixture, mountCase.mounted, [&] {
      const auto report = PythonInventory::scan(locations, entries, seconds);
      PythonInventoryReport wanted;
      // plain.txt is no folder, and "inner" is refused while something is
      // mounted on it.
      const bool innerMounted = mountCase.mounted == testing::Mounted::boundFolder ||
                                mountCase.mounted == testing::Mounted::volume;
      if (!innerMounted) wanted.items = {{fixture.inner, false}};
      wanted.locations = {fixture.walked};
      wanted.omissions = innerMounted ? 2 : 1;
      return report == wanted ? std::string() : ::testing::PrintToString(report) + "\n";
    });
    EXPECT_EQ(failures, "") << mountCase.name;
  }
}

TEST(PythonInventory, AProjectOrEnvironmentOnAnotherMountIsAnOmission) {
  TemporaryFolder tree;
  const std::string projects = tree.folder("Projects");
  tree.folder("Projects/mounted");
  tree.folder("Projects/app/.venv");
  tree.folder("Projects/app/venv");
  const std::string outside = tree.folder("outside/venv");
  // A plain file is no project, even one mounted over another.
  const std::string notes = tree.file("Projects/notes.txt");
  const std::string secret = tree.file("outside/secret.txt");
  const std::vector<PythonLocation> locations = {{projects, Kind::projects}};
  const auto failures = testing::failuresInPrivateMounts([&]() -> std::string {
    if (!testing::mountForTest("", projects + "/mounted") ||
        !testing::mountForTest(outside, projects + "/app/venv") ||
        !testing::mountForTest(secret, notes)) {
      return "a mount failed\n";
    }
    ::mkdir((projects + "/mounted/.venv").c_str(), 0700);
    // The environment below the mounted project was made after the mount, which would otherwise
    // have hidden it. So the project is left out because of the mount and not for want of an
    // environment.
    const auto report = PythonInventory::scan(locations, entries, seconds);
    PythonInventoryReport wanted;
    wanted.items = {{projects + "/app/.venv", true}};
    wanted.locations = {projects};
    // The two are the mounted project, refused as a whole, and the venv of app. The .venv beside
    // it is still listed, and the mounted notes file adds nothing.
    wanted.omissions = 2;
    return report == wanted ? std::string() : ::testing::PrintToString(report) + "\n";
  });
  EXPECT_EQ(failures, "");
}

TEST(PythonInventory, TheEntryLimitIsClampedAndChargedWhileListing) {
  // A missing root, then a root of two hidden names and one version. A
  // listing that reaches the limit leaves its whole root unexamined.
  TemporaryFolder tree;
  const std::string versions = tree.folder("versions");
  tree.folder("versions/.a");
  tree.file("versions/.b");
  tree.folder("versions/3.12");
  const std::vector<PythonLocation> locations = {{(tree / "absent").native(), Kind::installation},
                                                 {versions, Kind::installation}};
  struct Case {
    int maximumEntries;
    bool listed;
  };
  // The root has three names, and the hidden ones are charged although they are never listed. A
  // limit of 3 is reached by them and drops the whole root, while 4 leaves one to spare. Negative
  // limits behave like zero and are no error.
  for (const auto& item : {Case{std::numeric_limits<int>::min(), false}, Case{-1, false},
                           Case{0, false}, Case{1, false}, Case{3, false}, Case{4, true}}) {
    const auto report = PythonInventory::scan(locations, item.maximumEntries, seconds);
    PythonInventoryReport expected;
    if (item.listed) expected.items = {{versions + "/3.12", false}};
    expected.locations = rootsOf(locations);
    expected.missing = 1;  // the first root is read whatever the limit
    expected.limited = !item.listed;
    EXPECT_EQ(report, expected) << item.maximumEntries;
  }

  // At most 5,000 entries, whatever is asked for.
  TemporaryFolder large;
  const std::string cellar = large.folder("Cellar");
  large.folder("Cellar/python");
  // Together with the python folder this makes 4,999 entries, one below the cap. The files have no
  // formula names, so they cost budget without counting as omissions.
  for (int index = 0; index < 4'998; ++index) large.file("Cellar/f" + std::to_string(index));
  const std::vector<PythonLocation> brew = {{cellar, Kind::brew}};
  struct Large {
    int maximumEntries;
    bool extraEntry;
    bool listed;
  };
  // A limit of 4,999 is just reached and drops the root, while 10,000 is cut to 5,000 and leaves
  // one to spare. One more file reaches the cap too, whatever larger limit is asked for.
  for (const auto& item :
       {Large{4'999, false, false}, Large{10'000, false, true}, Large{10'000, true, false},
        Large{std::numeric_limits<int>::max(), true, false}}) {
    // The file stays for the cases after it, so those that count on 4,999 entries have to come
    // first.
    if (item.extraEntry) large.file("Cellar/extra");
    const auto report = PythonInventory::scan(brew, item.maximumEntries, seconds);
    EXPECT_EQ(report.items.size(), item.listed ? 1U : 0U)
        << item.maximumEntries << (item.extraEntry ? " with 5,000 entries" : "");
    EXPECT_EQ(report.limited, !item.listed) << item.maximumEntries;
    EXPECT_EQ(report.omissions, 0);
  }
}

TEST(PythonInventory, TheTimeLimitIsClamped) {
  TemporaryFolder tree;
  const std::string versions = tree.folder("versions");
  tree.folder("versions/3.12");
  const std::vector<PythonLocation> locations = {{versions, Kind::installation}};
  using std::chrono::duration;
  struct Case {
    double seconds;
    duration<double> elapsed;
    bool limited;
  };
  // Every ordered comparison with this value is false, so a plain clamp would hand it on. It has
  // to end up at the lower bound, like zero and negative limits.
  const double notANumber = std::numeric_limits<double>::quiet_NaN();
  // The pairs enclose each bound: the limit is at least 0.01 and at most 10 seconds. Reaching the
  // deadline counts as passing it, so 2.5 seconds are over after exactly 2.5 but not after 2.4.
  for (const auto& item : {
           Case{0.0, duration<double>(0.009), false},
           Case{0.0, duration<double>(0.01), true},
           Case{-3.0, duration<double>(0.009), false},
           Case{-3.0, duration<double>(0.01), true},
           Case{notANumber, duration<double>(0.009), false},
           Case{notANumber, duration<double>(0.01), true},
           Case{2.5, duration<double>(2.4), false},
           Case{2.5, duration<double>(2.5), true},
           Case{60.0, duration<double>(9.9), false},
           Case{60.0, duration<double>(10.0), true},
           Case{std::numeric_limits<double>::infinity(), duration<double>(10.0), true},
       }) {
    const auto report =
        PythonInventory::scan(locations, entries, item.seconds, clockAfter(item.elapsed));
    EXPECT_EQ(report.limited, item.limited) << item.seconds << " after " << item.elapsed.count();
    EXPECT_EQ(report.items.size(), item.limited ? 0U : 1U) << item.seconds;
  }
}

TEST(PythonInventory, ListingStopsAfterTwoHundredItems) {
  TemporaryFolder tree;
  const std::string envs = tree.folder("envs");
  for (int index = 0; index < 250; ++index) tree.folder("envs/e" + std::to_string(index));
  const auto report = PythonInventory::scan({{envs, Kind::environment}}, entries, seconds);
  EXPECT_EQ(report.items.size(), 200U);
  EXPECT_TRUE(report.limited);

  // With 199 items listed, one more project is examined, and it may add both
  // of its environments; nothing after it is.
  TemporaryFolder near;
  const std::string fewer = near.folder("envs");
  for (int index = 0; index < 199; ++index) near.folder("envs/e" + std::to_string(index));
  const std::string projects = near.folder("Projects");
  near.folder("Projects/a/.venv");
  near.folder("Projects/a/venv");
  near.folder("Projects/b/.venv");
  const std::string later = near.folder("later/3.12");
  // The order of the roots matters here. The 199 environments come first and leave room for one
  // item, project a then brings the total to 201, and project b is no longer examined.
  const auto crowded = PythonInventory::scan(
      {{fewer, Kind::environment}, {projects, Kind::projects}, {later, Kind::installation}},
      entries, seconds);
  EXPECT_EQ(crowded.items.size(), 201U);
  // Sorting puts Projects before envs, since capitals precede small letters, so the front shows an
  // item that was found last.
  EXPECT_EQ(crowded.items.front().path, projects + "/a/.venv");
  EXPECT_TRUE(crowded.limited);
  // What is left unexamined because of the item limit shows only in the limited flag and not in
  // these counts.
  EXPECT_EQ(crowded.missing + crowded.omissions, 0);
}

TEST(PythonInventory, ADocumentsFolderOverTheEntryBudgetYieldsNothing) {
  TemporaryFolder sandbox;
  const std::string home = sandbox.folder("Users/me");
  sandbox.folder("Users/me/Projects/app/.venv");
  sandbox.folder("Users/me/Documents/a-project/.venv");
  // With the project folder Documents has 1,501 entries, one more than the limit. Its listing
  // cannot finish, so even the real environment in it is not reported.
  for (int index = 0; index < entries; ++index) {
    sandbox.file("Users/me/Documents/note" + std::to_string(index) + ".txt");
  }
  const auto locations = inSandbox(PythonInventory::macOSLocations(home), sandbox, home);
  const auto report = PythonInventory::scan(locations, entries, seconds);
  // Projects stands before Documents in the table, so its environment was found while there was
  // budget left and is kept.
  ASSERT_EQ(report.items.size(), 1U);
  EXPECT_EQ(report.items.front().path, home + "/Projects/app/.venv");
  EXPECT_TRUE(report.limited);
  EXPECT_EQ(report.omissions, 0);
  EXPECT_EQ(report.locations, rootsOf(locations));
}

}  // namespace
}  // namespace quarvel
