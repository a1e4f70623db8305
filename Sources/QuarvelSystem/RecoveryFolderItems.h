#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// Which of the user's items the recovery folders met in this process hold,
// by each folder's absolute path, so that a screen can name the item beside
// the folder without reading anything itself. Thread-safe.
struct RecoveryFolderItems {
  // The name of the first entry of the staging folder `name` (of the open
  // folder `folder`, opened without following a link) that is not one of
  // the app's own files: the item the move took in. Empty when there is
  // none or the folder cannot be read.
  static std::string read(int folder, std::string_view name);

  // Reads the item of the staging folder `name` of `folder` and keeps it
  // for the folder's absolute `path`; gives the name read.
  static std::string note(int folder, std::string_view name, const std::string& path);
  // The item last noted for `path`; empty when none was.
  static std::string of(const std::string& path);
  static void clear();  // tests
};

}  // namespace quarvel
