#pragma once

#include <array>
#include <string_view>

namespace quarvel {

// The two exceptions a user may accept for one Trash review. The plan keeps
// them, and every later snapshot of its items applies the same ones.
struct TrashAdvancedOptions {
  // Hidden project metadata (.git, node_modules/.bin, ...) and symbolic links
  // are recorded instead of refused.
  bool includeProjectItems = false;
  // Entries of the user that group or others may write are recorded instead
  // of refused.
  bool allowOwnedSharedWrite = false;

  bool operator==(const TrashAdvancedOptions&) const = default;

  // Hidden names accepted anywhere in a tree with includeProjectItems.
  static constexpr std::array<std::string_view, 18> projectMetadataNames = {
      ".git",      ".gitignore",     ".gitattributes",  ".gitmodules", ".hg",
      ".hgignore", ".svn",           ".editorconfig",   ".npmignore",  ".eslintignore",
      ".eslintrc", ".eslintrc.json", ".prettierignore", ".prettierrc", ".prettierrc.json",
      ".babelrc",  ".github",        ".travis.yml"};
  // Hidden names accepted only below a "node_modules" folder.
  static constexpr std::array<std::string_view, 2> nodeModulesNames = {".bin",
                                                                       ".package-lock.json"};

  // Whether `name`, at `relativePath` inside the picked entry (its own name
  // the last piece), is project metadata: one of the listed names, or a
  // node_modules name with a "node_modules" piece before its own.
  static bool isProjectEntry(std::string_view name, std::string_view relativePath);

  // isProjectEntry, and only when includeProjectItems is on.
  bool permitsHiddenProjectEntry(std::string_view name, std::string_view relativePath) const {
    return includeProjectItems && isProjectEntry(name, relativePath);
  }
};

}  // namespace quarvel
