#pragma once

// A desktop of the test's own for GIO: desktop entries and default
// applications in a temporary folder, named by the XDG variables before GIO
// first reads them. Each handler is a script that writes the URI it was
// started on into a file of its own.

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "Support/TemporaryFolder.h"
#include "Support/UnguardedScope.h"

namespace quarvel::testing {

class FakeDesktopHandlers {
 public:
  // Call before anything in the process has asked GIO for an application.
  FakeDesktopHandlers() {
    const std::string root = folder_.path().string();
    folder_.folder("data/applications");
    folder_.folder("config");
    folder_.folder("system-data");
    folder_.folder("system-config");
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root + "/system-data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root + "/system-config").c_str(), 1);
  }

  // Makes `id`.desktop the default for `type` (a MIME type or
  // "x-scheme-handler/<scheme>").
  void handle(const std::string& id, const std::string& type) {
    const std::string script = folder_.path().string() + "/" + id + ".sh";
    folder_.file(id + ".sh",
                 "#!/bin/sh\nprintf '%s' \"$1\" > \"" + script + ".uri.part\" && mv \"" + script +
                     ".uri.part\" \"" + script + ".uri\"\n",
                 0755);
    folder_.file("data/applications/" + id + ".desktop",
                 "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + script +
                     " %u\nMimeType=" + type + ";\nNoDisplay=true\n");
    defaults_ += type + "=" + id + ".desktop\n";
    folder_.file("config/mimeapps.list", "[Default Applications]\n" + defaults_);
  }

  // The URI the handler `id` was started on, once it wrote it.
  std::optional<std::string> startedOn(const std::string& id,
                                       std::chrono::seconds deadline = std::chrono::seconds(60)) {
    const UnguardedScope scope("test check");
    const std::string uri = folder_.path().string() + "/" + id + ".sh.uri";
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream file(uri);
      if (file) return std::string(std::istreambuf_iterator<char>(file), {});
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

  // Whether `id` was started at all, without waiting for it.
  bool started(const std::string& id) { return startedOn(id, std::chrono::seconds(0)).has_value(); }

  const TemporaryFolder& folder() const { return folder_; }

 private:
  TemporaryFolder folder_;
  std::string defaults_;
};

}  // namespace quarvel::testing
