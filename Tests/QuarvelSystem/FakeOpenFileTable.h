#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QuarvelSystem/OpenFileReader.h"
#include "Support/TemporaryFolder.h"

namespace quarvel::testing {

// A process table laid out like /proc for the open-file reader: status,
// exe, cwd, root, fd/N and maps of each process, as links and files the
// test chooses.
class FakeOpenFileTable {
 public:
  explicit FakeOpenFileTable(TemporaryFolder::Access access = TemporaryFolder::Access::owner)
      : folder_(access) {}

  std::string root() const { return folder_.path().string(); }
  const TemporaryFolder& folder() const { return folder_; }

  // Built by chained setters: Process(42).runs("/usr/bin/python3").holding({...}).
  struct Process {
    explicit Process(int id) : pid(id) {}
    Process& named(std::string value) {
      name = std::move(value);
      return *this;
    }
    Process& owner(uid_t value) {
      user = value;
      return *this;
    }
    Process& runs(std::string value) {
      executable = std::move(value);
      return *this;
    }
    Process& in(std::string value) {
      cwd = std::move(value);
      return *this;
    }
    Process& holding(std::vector<std::string> value) {
      files = std::move(value);
      return *this;
    }
    Process& mapping(std::vector<std::string> value) {
      maps = std::move(value);
      return *this;
    }

    int pid = 0;
    std::string name = "proc";
    uid_t user = 1000;
    std::string executable;  // empty: no exe link (a kernel thread)
    std::string cwd = "/";
    std::vector<std::string> files;  // fd/3, fd/4, ...
    std::vector<std::string> maps;   // mapped file paths
  };

  void add(const Process& p) {
    const std::string dir = std::to_string(p.pid);
    const std::string uid = std::to_string(p.user);
    folder_.file(dir + "/status", "Name:\t" + p.name +
                                      "\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t" + uid + "\t" +
                                      uid + "\t" + uid + "\t" + uid + "\n");
    if (!p.executable.empty()) folder_.link(p.executable, dir + "/exe");
    folder_.link(p.cwd, dir + "/cwd");
    folder_.link("/", dir + "/root");
    folder_.folder(dir + "/fd");
    int descriptor = 3;
    for (const auto& file : p.files)
      folder_.link(file, dir + "/fd/" + std::to_string(descriptor++));
    std::string maps;
    for (const auto& file : p.maps) {
      maps +=
          "7f0000000000-7f0000001000 r--p 00000000 08:01 1234                       " + file + "\n";
    }
    maps += "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0                          [stack]\n";
    folder_.file(dir + "/maps", maps);
  }

 private:
  TemporaryFolder folder_;
};

// A reader of a fixture table as `user`, with pid 1 standing for this process.
inline OpenFileReader::Setup readerSetup(std::string root, uid_t user,
                                         MonotonicClock clock = systemMonotonicClock(),
                                         int processes = 4095, int references = 30000) {
  OpenFileReader::Setup setup;
  setup.procRoot = std::move(root);
  setup.user = user;
  setup.self = 1;
  setup.clock = std::move(clock);
  setup.limits.processes = processes;
  setup.limits.references = references;
  return setup;
}

}  // namespace quarvel::testing
