#pragma once

#include <filesystem>
#include <functional>
#include <type_traits>
#include <utility>

namespace quarvel {

// Brackets one operation on a folder the user chose with the start and stop
// of access to it. Linux has no sandbox grants, so the production instance
// never starts access and never stops it; the operation runs either way.
struct SecurityScopedFolderAccess {
  std::function<bool(const std::filesystem::path&)> start = [](const std::filesystem::path&) {
    return false;
  };
  std::function<void(const std::filesystem::path&)> stop = [](const std::filesystem::path&) {};

  // Runs the operation inside the bracket and hands back its result, or lets
  // its exception through; stop is called only when start answered true,
  // whether the operation returned or failed.
  template <typename Operation>
  std::invoke_result_t<Operation> read(const std::filesystem::path& url,
                                       Operation&& operation) const {
    struct Bracket {
      const SecurityScopedFolderAccess& access;
      const std::filesystem::path& url;
      bool granted;
      ~Bracket() {
        if (granted) access.stop(url);
      }
    } bracket{*this, url, start(url)};
    return std::forward<Operation>(operation)();
  }
};

}  // namespace quarvel
