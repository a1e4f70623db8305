// The Homebrew phases of a reading: its folders and install receipts only;
// Homebrew itself is never run.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/unistr.h>
#include <nlohmann/json.hpp>

#include "QuarvelApplications/ApplicationInventoryScan.h"
#include "QuarvelApplications/ApplicationPaths.h"
#include "QuarvelSystem/SmallFileRead.h"
#include "QuarvelStorageAreas/StorageAreaRead.h"
#include "QuarvelSystem/FileSystem.h"

namespace quarvel {
namespace {

// UTF-8 with every malformed sequence replaced by U+FFFD.
std::string decodedUtf8(std::string_view bytes) {
  std::string text;
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
      .toUTF8String(text);
  return text;
}

}  // namespace

// Walks cellar, formula and version folders and makes one record per version with a readable
// receipt, so a formula with two versions gives two records. A break leaves only the innermost
// loop; the enclosing loops repeat the same checks before they go on.
void ApplicationInventoryScan::cellars() {
  for (const std::string& cellar : options_.cellarRoots) {
    if (cancelled()) return;
    if (!budgetLeft()) {
      limited_ = true;
      return;
    }
    // The local variable hides the method of the same name, hence this->.
    auto root = this->root(cellar);
    if (!root) continue;
    for (const std::string& formula : names(root->get(), false)) {
      if (formula.starts_with('.')) continue;
      if (cancelled()) break;
      if (!budgetLeft()) {
        limited_ = true;
        break;
      }
      auto formulaFolder = openDirectoryAt(root->get(), formula);
      if (!formulaFolder) continue;
      for (const std::string& version : names(formulaFolder->get(), false)) {
        if (version.starts_with('.')) continue;
        if (cancelled()) break;
        if (!budgetLeft()) {
          limited_ = true;
          break;
        }
        auto versionFolder = openDirectoryAt(formulaFolder->get(), version);
        if (!versionFolder) continue;
        auto bytes = readSmallFile(versionFolder->get(), "INSTALL_RECEIPT.json", smallFileLimit);
        // The last argument keeps parse from throwing: broken JSON gives a discarded value, and an
        // unread file gives null. Neither is an object, so both count as an omission and the
        // version gets no record.
        auto receipt = bytes ? nlohmann::json::parse(*bytes, nullptr, false) : nlohmann::json();
        if (!receipt.is_object()) {
          ++omissions_;
          continue;
        }
        const std::string path =
            appendingPathComponent(appendingPathComponent(cellar, formula), version);
        // A path already seen, as when one cellar is configured twice, adds no second record.
        if (!seen_.insert(path).second) continue;
        // The status comes from the open descriptor, so the identity is that of the very folder
        // whose receipt was read, even if the path has since been replaced.
        if (auto status = statOf(versionFolder->get())) {
          identities_.insert_or_assign(path, identityText(*status));
        }
        InstalledApplication record(path, formula, ApplicationKind::formula, origin::homebrew);
        record.version = version;
        record.brewToken = formula;
        // A missing key or one of another type leaves the field none, which stays distinct from a
        // receipt that says false. Likewise an empty dependency list below counts as 0, a missing
        // one as none.
        if (auto flag = receipt.find("installed_as_dependency");
            flag != receipt.end() && flag->is_boolean()) {
          record.installedAsDependency = flag->get<bool>();
        }
        if (auto dependencies = receipt.find("runtime_dependencies");
            dependencies != receipt.end() && dependencies->is_array()) {
          record.dependencyCount = static_cast<std::int64_t>(dependencies->size());
        }
        record.metadataReadable = true;
        append(std::move(record), Place::itself(path));
      }
    }
  }
}

// Ties casks to applications through the .app links in their version folders. It matches against
// what records_ already holds, so the phases that add those applications must come first. A token
// without any match becomes a record of its own, pointing at its Caskroom folder.
void ApplicationInventoryScan::caskrooms() {
  for (const std::string& caskroom : options_.caskRoots) {
    if (cancelled()) return;
    if (!budgetLeft()) {
      limited_ = true;
      return;
    }
    auto root = this->root(caskroom);
    if (!root) continue;
    for (const std::string& token : names(root->get(), false)) {
      if (token.starts_with('.')) continue;
      if (cancelled()) break;
      if (!budgetLeft()) {
        limited_ = true;
        break;
      }
      auto tokenFolder = openDirectoryAt(root->get(), token);
      if (!tokenFolder) {
        // A link in a token's place is never followed.
        ++omissions_;
        continue;
      }
      const std::string tokenPath = appendingPathComponent(caskroom, token);
      bool linked = false;
      for (const std::string& version : names(tokenFolder->get(), false)) {
        if (version.starts_with('.')) continue;
        if (cancelled() || !budgetLeft()) {
          if (!cancelled()) limited_ = true;
          break;
        }
        auto versionFolder = openDirectoryAt(tokenFolder->get(), version);
        if (!versionFolder) {
          ++omissions_;
          continue;
        }
        const std::string versionPath = appendingPathComponent(tokenPath, version);
        for (const std::string& entry : names(versionFolder->get(), false)) {
          if (!hasExtension(entry, ".app")) continue;
          // Only links count here; a mount point is none, and is never asked.
          auto status = statxHeldAt(versionFolder->get(), entry);
          if (!status || !S_ISLNK(status->stx_mode)) continue;
          auto target = caskLinkTarget(versionFolder->get(), entry, versionPath);
          if (!target) continue;
          // Paths are compared as exact text, and the first match is taken. One token can mark
          // several records, since each of its links is looked up separately.
          for (auto& record : records_) {
            if (record.path() != *target) continue;
            record.brewToken = token;
            record.origin = origin::homebrewCask;
            linked = true;
            break;
          }
        }
      }
      // After a cancellation or a spent budget, an unset `linked` may only mean that some versions
      // were not visited. Adding a metadata record then could list a cask whose application is
      // already in records_, so none is added.
      if (linked || cancelled()) continue;
      if (!budgetLeft()) {
        limited_ = true;
        continue;
      }
      if (auto status = statOf(tokenFolder->get())) {
        identities_.insert_or_assign(tokenPath, identityText(*status));
      }
      InstalledApplication record(tokenPath, token, ApplicationKind::cask,
                                  origin::homebrewCaskMetadata);
      record.brewToken = token;
      record.metadataReadable = true;
      append(std::move(record), Place::itself(tokenPath));
    }
  }
}

// Works on the text of the link alone: the target is not opened, need not exist, and further links
// on its way are not resolved. versionPath must be the path of versionFolder, because a relative
// target starts there: "Foo.app" in "/c/foo/1.0" is joined as "/c/foo/1.0/Foo.app".
std::optional<std::string> ApplicationInventoryScan::caskLinkTarget(
    int versionFolder, const std::string& name, const std::string& versionPath) {
  char buffer[4097] = {};
  const ssize_t length = ::readlinkat(versionFolder, name.c_str(), buffer, 4096);
  // readlinkat cuts a long target silently at the 4096 bytes allowed, so a length of 4096 may be
  // incomplete and is refused, as are errors (-1).
  if (length < 1 || length > 4095) return std::nullopt;
  const std::string target =
      decodedUtf8(std::string_view(buffer, static_cast<std::size_t>(length)));
  const std::string joined = target.starts_with('/') ? target : versionPath + "/" + target;
  std::string normalized;
  for (const std::string& piece : normalizedPieces(joined)) normalized += "/" + piece;
  // A target of "/" leaves no pieces, and the root is returned rather than an empty path.
  return normalized.empty() ? std::string("/") : normalized;
}

}  // namespace quarvel
