/*
 * Gives tests an index over a private folder tree, filled either by a refresh with an injected
 * analysis or by sealing hand-written JSON in place. Each MetadataIndex handed out is a new
 * object, but all share one root path and one key source, so what one call stores a later index
 * can read. The JSON helpers nest: records go into a scope, scopes into a database, and the dumped
 * text goes through writeSealed, which obtains the key before it writes the file.
 */
#pragma once

// A metadata index in a temporary folder, its key in an in-memory store, and
// the means to write sealed files and analyses that tests shape by hand.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuarvelMetadataIndex/IndexSeal.h"
#include "QuarvelMetadataIndex/KeychainMetadataIndexKey.h"
#include "QuarvelMetadataIndex/MetadataIndex.h"
#include "QuarvelSystem/InMemoryKeyStore.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "Support/TemporaryFolder.h"

namespace quarvel::testing {

using namespace std::chrono_literals;

// 2025-03-01 09:30:00 UTC.
inline const IndexTime t0 =
    std::chrono::sys_days{std::chrono::year(2025) / 3 / 1} + std::chrono::hours(9) + 30min;

// Zero padding to 64 digits makes string order equal numeric order for the non-negative numbers
// used here: hexID(3) sorts before hexID(900), which ends in 384. The buffer has room for the
// digits and the terminator.
inline std::string hexID(int n) {
  char text[65];
  std::snprintf(text, sizeof text, "%064x", n);
  return text;
}

// What an injected analysis hands back.
struct FakeAnalysis {
  std::vector<FolderSize> folders;
  std::vector<FileCandidate> candidates;
  std::vector<ImmediateFile> directFiles;
  bool finished = true;
  bool budget = false;
  bool cancelByUser = false;
  std::int64_t omitted = 0;

  IndexAnalysis function() const {
    // The closure holds its own copy, so it stays valid after the FakeAnalysis is gone, as with
    // the temporary in FakeAnalysis{}.function().
    return [copy = *this](const std::string&, const LargeFolderOptions&,
                          const std::shared_ptr<DiagnosticCancellation>& cancellation,
                          const std::function<void(const FolderScanProgress&)>& progress)
               -> std::expected<ReadOnlyAnalysisResult, ReaderError> {
      FolderScanProgress final(1000, static_cast<std::int64_t>(copy.candidates.size()), 0.5);
      final.largestFolders = copy.folders;
      final.directFiles = copy.directFiles;
      final.filesObserved = 900;
      final.logicalBytesObserved = 123456;
      final.traversalFinished = copy.finished;
      // The token is cancelled before the report is filled in, so a budget stop also yields
      // report.cancelled = true. The last argument of the result is what tells it from a user's
      // cancellation.
      if (copy.budget || copy.cancelByUser) cancellation->cancel();
      FileCandidatesReport report;
      report.candidates = copy.candidates;
      report.omittedEntries = copy.omitted;
      if (cancellation->isCancelled()) report.cancelled = true;
      if (progress) progress(final);
      return ReadOnlyAnalysisResult(report, final, copy.budget);
    };
  }
};

class IndexFixture {
 public:
  IndexFixture() {
    context.home = tree.path();
    context.environment = processEnvironment();
  }

  MetadataIndex index(
      IndexAnalysis analysis = {},
      SecureIndexDirectory::VolumeCheck isLocal = SecureIndexDirectory::systemVolumeCheck) const {
    MetadataIndex::Environment environment{context, std::move(analysis), std::move(isLocal)};
    // The clock stands still an hour after t0, so a call that takes no time argument, such as
    // forget, gives a date the test can predict.
    environment.clock = [] { return t0 + 1h; };
    return MetadataIndex(root, keys, std::move(environment));
  }

  // The stored key; a known one is put in the store first when it has none.
  SymmetricKey key() const {
    // A stored key wins, so files written by a refresh can be opened too. Otherwise the bytes 1,
    // 8, 15 and so on up to 218 are added under the service and account names of the key source,
    // where an index built later finds them.
    if (auto stored = keys->existingKey()) return std::move(*stored);
    std::string bytes(32, '\0');
    for (int i = 0; i < 32; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    store->add(KeychainMetadataIndexKey::itemService, KeychainMetadataIndexKey::itemAccount,
               KeychainMetadataIndexKey::itemLabel, SecretBytes(bytes));
    return *SymmetricKey::fromBytes(SecretBytes(bytes));
  }

  // Seals a plaintext with the test key and puts it in place as the index,
  // with its lock file, as a refresh would have left them.
  void writeSealed(std::string_view plaintext, std::string_view aad = index::associatedData) const {
    writeIndexFile(*index::seal(plaintext, key(), aad));
  }

  void writeIndexFile(std::string_view bytes) const {
    tree.folder("Quarvel/MetadataIndex", 0700);
    tree.file("Quarvel/MetadataIndex/index.lock", "", 0600);
    tree.file("Quarvel/MetadataIndex/index.qvx", bytes, 0600);
  }

  std::string indexBytes() const { return readWhole(root + "/index.qvx"); }

  // Members are initialised in this order: keys takes store, and root takes tree, so each must
  // stay below the one it uses.
  TemporaryFolder tree;
  std::shared_ptr<InMemoryKeyStore> store = std::make_shared<InMemoryKeyStore>();
  std::shared_ptr<KeychainMetadataIndexKey> keys =
      std::make_shared<KeychainMetadataIndexKey>(store, true);
  std::string root = tree / "Quarvel/MetadataIndex";
  LocationContext context;
};

// A stored database written by hand, so that every field is under the test's
// control.
inline nlohmann::json recordJSON(int n, std::int64_t bytes, const std::string& path) {
  // The age is filled in for every record; a test that needs a record without one erases the key
  // afterwards.
  return {{"id", hexID(n)},
          {"relativePath", path},
          {"kind", "file"},
          {"logicalBytes", bytes},
          {"modificationAgeDaysAtObservation", 3},
          {"reasons", {"large"}}};
}

// Describes a finished walk with nothing omitted, so a test changes just the fields it is about.
inline nlohmann::json coverageJSON() {
  return {{"visited", 10},
          {"filesObserved", 8},
          {"logicalBytesObserved", 4096},
          {"logicalBytesOverflow", false},
          {"traversalFinished", true},
          {"sourceRetained", 2},
          {"sourceMatched", 2},
          {"omitted", 0},
          {"candidateRetentionLimited", false},
          {"directoryLimit", false},
          {"cancelled", false},
          {"budgetStopped", false},
          {"indexRowsOmitted", 0}};
}

inline nlohmann::json scopeJSON(const std::string& id, const std::string& observedAt,
                                nlohmann::json records) {
  return {{"id", id},
          {"sourcePath", "/home/user/Downloads"},
          {"category", "downloads"},
          {"observedAt", observedAt},
          {"policyVersion", 1},
          {"coverage", coverageJSON()},
          {"records", std::move(records)}};
}

inline const std::string scopeA = "0E8F3D6C-1A2B-4C3D-8E9F-A0B1C2D3E4F5";
inline const std::string scopeB = "5F4E3D2C-1B0A-4987-A654-3210FEDCBA98";

}  // namespace quarvel::testing
