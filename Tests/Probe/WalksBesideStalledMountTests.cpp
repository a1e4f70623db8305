// Each walking subcommand of the probe, run on one tree with a FUSE mount
// inside what it walks: first while the mount answers at once, then while it
// never answers. A walk never asks a mount point anything, so the second run
// ends on its own and prints what the first printed, and the first leaves
// the answering mount without a single request.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Support/AnsweringFileSystem.h"
#include "Support/MountedTree.h"
#include "Support/StalledFileSystem.h"
#include "Support/TemporaryFolder.h"

extern char** environ;

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;

// Each run of these small trees ends in well under a second; one still going
// after this long waits on the mount.
constexpr auto runLimit = 30s;

struct Finished {
  bool ended = false;  // on its own, within the limit
  int status = -1;     // its exit status
  std::string output;  // its standard output
};

// The environment of the probe: this one's, with the sandbox's home and
// temporary folder, and no other place of the user named.
std::vector<std::string> probeEnvironment(const std::string& home, const std::string& temporary) {
  static const std::set<std::string> replaced = {
      "HOME",           "TMPDIR",          "XDG_DATA_HOME",
      "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
      "CODEX_HOME"};
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    if (!replaced.contains(variable.substr(0, variable.find('=')))) variables.push_back(variable);
  }
  variables.push_back("HOME=" + home);
  variables.push_back("TMPDIR=" + temporary);
  return variables;
}

// The probe with `arguments` in the folder `home`; killed at the limit.
Finished runProbe(const std::vector<std::string>& arguments, const std::string& home,
                  const std::string& temporary) {
  Finished finished;
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return finished;
  std::vector<std::string> line = {QUARVEL_PROBE};
  line.insert(line.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& piece : line) argv.push_back(piece.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = probeEnvironment(home, temporary);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  if (spawned != 0) {
    ::close(output[0]);
    return finished;
  }

  const auto deadline = Clock::now() + runLimit;
  const auto left = [&] {
    return static_cast<int>(std::max<Clock::rep>(
        0, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count()));
  };
  char buffer[65536];
  for (;;) {
    pollfd ready{output[0], POLLIN, 0};
    if (::poll(&ready, 1, left()) <= 0) break;  // the limit
    const ssize_t count = ::read(output[0], buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;  // the end of its output
    finished.output.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(output[0]);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (left() == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return finished;
    }
    std::this_thread::sleep_for(10ms);
  }
  finished.ended = true;
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return finished;
}

// The documents a run printed, without the fields that differ from run to
// run (times, a plan's fresh identifier); a line that is no JSON is kept as text.
std::vector<ordered_json> documents(const std::string& output,
                                    const std::set<std::string>& runDependent) {
  const std::function<void(ordered_json&)> drop = [&](ordered_json& value) {
    if (value.is_object()) {
      for (const std::string& key : runDependent) value.erase(key);
      for (auto& [key, inner] : value.items()) drop(inner);
    } else if (value.is_array()) {
      for (ordered_json& inner : value) drop(inner);
    }
  };
  std::vector<ordered_json> found;
  std::istringstream input(output);
  while ((input >> std::ws).peek() != std::char_traits<char>::eof()) {
    ordered_json document;
    try {
      input >> document;
    } catch (const ordered_json::exception&) {
      found.emplace_back("not JSON: " + output);
      break;
    }
    drop(document);
    found.push_back(std::move(document));
  }
  return found;
}

std::string dumped(const std::vector<ordered_json>& found) {
  std::string text;
  for (const ordered_json& document : found) text += document.dump() + "\n";
  return text;
}

// A home with Documents/Proyecto (a.txt, sub/b.txt), a private temporary
// folder, a drive for backups and an empty system root.
struct Sandbox {
  Sandbox() {
    tree.file("home/Documents/Proyecto/a.txt", "uno\n");
    tree.file("home/Documents/Proyecto/sub/b.txt", "dos\n");
  }

  Finished probe(const std::vector<std::string>& arguments) const {
    return runProbe(arguments, home, temporary);
  }

  // The drive facts of the documents and the drive, as backup wants them.
  std::string driveFacts() const {
    const ordered_json facts = {
        {home + "/Documents",
         {{"volume", "A"}, {"partition", "PA"}, {"wholeDisk", "vda"}, {"external", false}}},
        {drive, {{"volume", "B"}, {"partition", "PB"}, {"wholeDisk", "sdb"}, {"external", true}}}};
    return tree.file("drives.json", facts.dump()).native();
  }

  testing::TemporaryFolder tree;
  std::string home = tree.folder("home", 0700);
  std::string temporary = tree.folder("tmp", 0700);
  std::string drive = tree.folder("drive", 0700);
  std::string system = tree.folder("system", 0755);
};

// What a case sets up: the folder the mount goes on, and the probe's line.
struct Prepared {
  std::string mountPoint;
  std::vector<std::string> arguments;
};

struct WalkCase {
  const char* name;
  std::function<Prepared(Sandbox&)> prepare;
  int status;        // the probe's exit status, both times
  const char* mark;  // what its output holds once the walk met the mount
  std::set<std::string> runDependent;
};

std::string documentsMount(Sandbox& sandbox) {
  return sandbox.tree.folder("home/Documents/Proyecto/mounted").native();
}

const WalkCase walkCases[] = {
    {"explore",
     [](Sandbox& s) -> Prepared {
       return {documentsMount(s), {"explore", s.home + "/Documents"}};
     },
     0,
     R"("errors":1)",
     {"elapsed", "publications"}},
    {"trash_review",
     [](Sandbox& s) -> Prepared {
       return {documentsMount(s), {"trash-review", s.home + "/Documents", "Proyecto"}};
     },
     0,
     R"("reason":"volume")",
     {"id"}},
    {"cleanup_review",
     [](Sandbox& s) -> Prepared {
       s.tree.file("home/.cache/pip/http/a/f", "x");
       return {s.tree.folder("home/.cache/pip/http/mounted").native(),
               {"cleanup-review", "python", "--home", s.home, "--sandbox-policy"}};
     },
     0,
     R"("reason":"permissions")",
     {}},
    {"maven_markers",
     [](Sandbox& s) -> Prepared {
       s.tree.file("home/.m2/repository/org/x/1.0/x-1.0.jar.lastUpdated", "m");
       return {s.tree.folder("home/.m2/repository/org/mounted").native(),
               {"maven-markers", "--home", s.home, "--sandbox-policy"}};
     },
     0,
     R"("omissions":1)",
     {}},
    {"project_review",
     [](Sandbox& s) -> Prepared {
       const std::string root = s.tree.folder("home/Projects/app", 0755).native();
       const auto git = [&](const std::string& arguments) {
         testing::run("git -C " + root + " -c user.name=T -c user.email=t@e.invalid " + arguments +
                      " >/dev/null 2>&1");
       };
       git("init -q -b main");
       s.tree.file("home/Projects/app/.gitignore", "node_modules/\n");
       s.tree.file("home/Projects/app/package.json", "{\"name\":\"app\"}\n");
       s.tree.file("home/Projects/app/package-lock.json", "{}\n");
       s.tree.file("home/Projects/app/node_modules/left/index.js", "1\n");
       git("add -A");
       git("commit -q -m x");
       return {s.tree.folder("home/Projects/app/node_modules/mounted").native(),
               {"project-review", root}};
     },
     0,
     R"("failure":"contents")",
     {}},
    {"applications_appimages",
     [](Sandbox& s) -> Prepared {
       s.tree.file("home/Applications/Tool.AppImage", "#!/bin/sh\n", 0700);
       return {s.tree.folder("home/Applications/mounted").native(),
               {"applications", "--home", s.home, "--system-root", s.system}};
     },
     0,
     R"("omissions":1)",
     {"observedAt", "elapsed"}},
    {"applications_desktop_entries",
     [](Sandbox& s) -> Prepared {
       s.tree.file("home/.local/share/applications/tool.desktop",
                   "[Desktop Entry]\nType=Application\nName=Tool\nExec=/bin/true\n");
       return {s.tree.folder("home/.local/share/applications/mounted").native(),
               {"applications", "--home", s.home, "--system-root", s.system}};
     },
     0,
     R"("omissions":1)",
     {"observedAt", "elapsed"}},
    {"backup_create",
     [](Sandbox& s) -> Prepared {
       return {documentsMount(s),
               {"backup", "create", "--drive-facts", s.driveFacts(), s.home + "/Documents", s.drive,
                "Proyecto"}};
     },
     1,
     R"("error":"changed")",
     {}},
    {"backup_verify",
     [](Sandbox& s) -> Prepared {
       // A whole backup, with something mounted over one of its folders.
       const Finished created = s.probe({"backup", "create", "--drive-facts", s.driveFacts(),
                                         s.home + "/Documents", s.drive, "Proyecto"});
       const auto made = documents(created.output, {});
       if (made.empty() || !made.back().contains("backup")) return {};
       const std::string backup = made.back()["backup"]["path"].get<std::string>();
       return {backup + "/contents/Proyecto/sub", {"backup", "verify", backup}};
     },
     1,
     R"("error":"changed")",
     {}},
    {"recovery_list",
     [](Sandbox& s) -> Prepared {
       // A move killed once its item was staged, with something mounted
       // inside the staged item.
       s.probe({"trash-move", "--kill-at", "staged", s.home + "/Documents", "Proyecto"});
       for (const std::string& name : testing::namesIn(s.home + "/Documents")) {
         if (name.starts_with(".Quarvel-Trash-")) {
           return {s.home + "/Documents/" + name + "/Proyecto/sub",
                   {"recovery", "list", "--home", s.home}};
         }
       }
       return {};
     },
     0,
     R"("bytes":4)",
     {}},
};

void PrintTo(const WalkCase& walk, std::ostream* out) {
  *out << walk.name;
}

class WalkBesideStalledMount : public ::testing::TestWithParam<WalkCase> {
 public:
  void SetUp() override {
    if (const auto missing = testing::fuseMissing()) GTEST_SKIP() << *missing;
  }
};

TEST_P(WalkBesideStalledMount, EndsAndFindsWhatItFindsBesideAnAnsweringOne) {
  const WalkCase& walk = GetParam();
  Sandbox sandbox;
  const Prepared prepared = walk.prepare(sandbox);
  ASSERT_FALSE(prepared.mountPoint.empty()) << "the case could not be set up";

  const auto failures = testing::failuresInPrivateMounts([&]() -> std::string {
    std::string found;
    Finished answered;
    {
      auto answering = testing::AnsweringFileSystem::mount(
          prepared.mountPoint,
          {{"inside.txt", "only seen by entering the mount"}, {"deeper/more.txt", "more of it"}});
      if (!answering) return answering.error() + "\n";
      answered = sandbox.probe(prepared.arguments);
      if (const std::size_t asked = (*answering)->asked(); asked != 0) {
        found += "the answering mount got " + std::to_string(asked) + " requests\n";
      }
    }
    Finished stalled;
    {
      auto mounted = testing::StalledFileSystem::mount(prepared.mountPoint);
      if (!mounted) return mounted.error() + "\n";
      stalled = sandbox.probe(prepared.arguments);
    }  // taken down, which frees a run the limit killed
    if (!answered.ended) found += "the run beside the answering mount did not end\n";
    if (!stalled.ended) found += "the run beside the stalled mount did not end within 30 s\n";
    found += testing::expectEqual("exit status", answered.status, walk.status);
    found +=
        testing::expectEqual("exit status beside the stalled mount", stalled.status, walk.status);
    const std::string seen = dumped(documents(answered.output, walk.runDependent));
    const std::string seenStalled = dumped(documents(stalled.output, walk.runDependent));
    if (seen.find(walk.mark) == std::string::npos) {
      found += std::string("the output does not show the mount (") + walk.mark + "):\n" + seen;
    }
    if (seenStalled != seen) {
      found += "beside the answering mount:\n" + seen + "beside the stalled one:\n" + seenStalled;
    }
    return found;
  });
  EXPECT_EQ(failures, "") << walk.name;
}

INSTANTIATE_TEST_SUITE_P(Verbs, WalkBesideStalledMount, ::testing::ValuesIn(walkCases),
                         [](const ::testing::TestParamInfo<WalkCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quarvel
