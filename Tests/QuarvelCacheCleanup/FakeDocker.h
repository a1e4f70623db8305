#pragma once

// A stand-in for the Docker command-line tool: a shell script that logs how it
// was called and answers each read-only command from a fixture file, or runs
// the fixture's script where one is given (to hang, fail or flood).

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/DockerLocations.h"
#include "QuarvelSystem/PrivateFolder.h"
#include "Support/BoundSocket.h"
#include "Support/TemporaryFolder.h"

namespace quarvel::testing {

class FakeDocker {
 public:
  FakeDocker() {
    tree_.folder("answers");
    tree_.folder("temporary", 0700);
    socket_.emplace(socket());
    const std::string answers = (tree_ / "answers").string();
    const std::string calls = (tree_ / "calls").string();
    const std::string environment = (tree_ / "environment").string();
    // The command after "--host unix://…" names its answer: df, images,
    // containers, container-images, or image-<identifier>.
    tree_.file("bin/docker",
               "#!/bin/sh\n"
               "printf '%s\\n' \"$@\" --- >> " +
                   calls +
                   "\n"
                   // As received, before the shell adds variables of its own.
                   "tr '\\0' '\\n' < /proc/$$/environ >> " +
                   environment +
                   "\n"
                   "echo --- >> " +
                   environment +
                   "\n"
                   "shift 2\n"
                   "for last; do :; done\n"
                   "case \"$1 $2\" in\n"
                   "  'system df') key=df ;;\n"
                   "  'image ls') key=images ;;\n"
                   "  'container ls') key=containers ;;\n"
                   "  'container inspect') key=container-images ;;\n"
                   "  'image inspect') key=image-$last ;;\n"
                   "  *) exit 64 ;;\n"
                   "esac\n"
                   "if [ -f " +
                   answers + "/$key.sh ]; then . " + answers +
                   "/$key.sh; exit $?; fi\n"
                   "[ -f " +
                   answers +
                   "/$key ] || exit 1\n"
                   "cat " +
                   answers + "/$key\n",
               0755);
  }

  // The text printed for a command (see the key names above).
  void answer(const std::string& key, const std::string& text) const {
    tree_.file("answers/" + key, text);
  }
  // Shell lines run in place of printing the answer.
  void behave(const std::string& key, const std::string& script) const {
    tree_.file("answers/" + key + ".sh", script);
  }

  DockerLocations locations() const {
    return {(tree_ / "bin/docker").string(), {(tree_ / "docker.sock").string()}};
  }
  std::string socket() const { return (tree_ / "docker.sock").string(); }
  std::string temporary() const { return (tree_ / "temporary").string(); }
  PrivateFolderPlaces places() const { return {temporary(), std::nullopt, ::geteuid()}; }
  const TemporaryFolder& tree() const { return tree_; }

  // Every call's arguments, in order.
  std::vector<std::vector<std::string>> calls() const { return blocks(tree_ / "calls"); }
  // Every call's environment, one "NAME=value" per entry.
  std::vector<std::vector<std::string>> environments() const {
    return blocks(tree_ / "environment");
  }

  bool temporaryIsEmpty() const { return std::filesystem::is_empty(temporary()); }

 private:
  static std::vector<std::vector<std::string>> blocks(const std::filesystem::path& file) {
    std::vector<std::vector<std::string>> result;
    std::ifstream stream(file);
    std::vector<std::string> block;
    for (std::string line; std::getline(stream, line);) {
      if (line == "---") {
        result.push_back(block);
        block.clear();
      } else {
        block.push_back(line);
      }
    }
    return result;
  }

  TemporaryFolder tree_;
  std::optional<BoundSocket> socket_;  // a real socket: the readings check its kind
};

inline std::string joined(const std::vector<std::string>& lines) {
  std::ostringstream text;
  for (const auto& line : lines) text << line << "\n";
  return text.str();
}

}  // namespace quarvel::testing
