/*
 * Provides a project on disk with everything a cleanup review takes, and a child process that
 * occupies a folder. A test builds the project, alters its files, decisions or context, and then
 * calls review, which passes the members as they stand at that moment.
 */
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuarvelCodex/CodexProcessReferences.h"
#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelCodex/CodexProjectDecisionPolicy.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "Support/TemporaryFolder.h"

namespace quarvel::testing {

// A committed project made with the real Git that has both folders, a real
// runner, the real /proc reader and a private decisions store.
struct ReviewedProject {
  ReviewedProject() {
    git("init -q -b main");
    tree.file("app/.gitignore", "node_modules/\n.build/\n");
    tree.file("app/package.json", "{\"name\":\"app\"}\n");
    tree.file("app/package-lock.json", "{}\n");
    tree.file("app/Package.swift", "// swift-tools-version:5.9\n");
    tree.file("app/Package.resolved", "{}\n");
    tree.file("app/node_modules/left/index.js", "1\n");
    tree.file("app/.build/debug/app", "xy");
    // The .gitignore is already in place, so "add -A" leaves node_modules and .build out of the
    // commit.
    git("add -A");
    git("commit -q -m x");
    // The context points at a member of this same object, so a copied project would still use the
    // decisions of the first.
    context.decisions = &decisions;
    context.protectedRoots = [] { return std::vector<std::string>{}; };
    context.processes = CodexProcessFiles::reader(::geteuid(), ::getpid());
  }

  // Arguments go to the shell unquoted. The name and email are given on the command line so that
  // commits work on a machine with no Git identity set.
  void git(const std::string& arguments) {
    testing::run("git -C " + root + " -c user.name=T -c user.email=t@e.invalid " + arguments +
                 " >/dev/null 2>&1");
  }
  // Writes the whole stored value, so a second call for another folder replaces the first
  // decision.
  void keep(const std::string& folder) {
    decisions.set(CodexProjectDecisionPolicy::preferenceKey,
                  CodexProjectDecisionPolicy::encode({{CodexProjectDecisionPolicy::key(folder),
                                                       {CodexProjectDisposition::keep, ""}}}));
  }
  CodexCleanupResult<CodexCleanupPlan> review() {
    return CodexProjectCleanup::review(root, runner, context);
  }

  TemporaryFolder tree;
  // Separate from the tree, so the runner's temporary files do not land beside the project.
  TemporaryFolder parent;
  // Members are initialised in the order declared, so tree must stay above root, and parent above
  // runner.
  std::string root = tree.folder("app", 0755);
  InMemoryPreferenceStore decisions;
  CodexCleanupContext context;
  CodexCommandRunner runner = [this] {
    PrivateFolderPlaces places;
    places.temporary = parent.path();
    return CodexCleanupCommand::runner(CodexCommandSettings::standard(places));
  }();
};

// A child whose working folder is the given one, until the object goes.
class Resident {
 public:
  explicit Resident(const std::string& folder) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(1);
      (void)!::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    // Waits until the child has changed folder. If chdir fails, the child exits and closes the
    // last write end, so the read ends without a byte and does not hang.
    char byte;
    (void)!::read(ready[0], &byte, 1);
    ::close(ready[0]);
  }
  ~Resident() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace quarvel::testing
