/*
 * Runs a LargeFolderScanner over one path and records what it publishes. Options, environment and
 * onPublish must be set before scan(), which hands them to a fresh scanner. Each snapshot is
 * stored first and then passed to onPublish, where a test can pause, resume or cancel through the
 * shared control and token.
 */
#pragma once

#include <unistd.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuarvelEngine/LargeFolderScanner.h"

namespace quarvel {

// One exploration with its shared objects and every snapshot it published.
struct Exploring {
  explicit Exploring(std::string path, LargeFolderOptions options = LargeFolderOptions(false))
      : path(std::move(path)), options(options) {}

  std::expected<LargeFolderScanResult, ReaderError> scan(
      std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) {
    // The callback holds this object's address, so the object must stay in place during the scan.
    // A second scan() appends to published instead of replacing it.
    LargeFolderScanner scanner(
        path, options, token, control,
        [this](const FolderScanProgress& progress) {
          published.push_back(progress);
          if (onPublish) onPublish(progress);
        },
        context);
    scanner.withEnvironment(environment);
    return scanner.scan(now);
  }

  std::string path;
  LargeFolderOptions options;
  std::shared_ptr<DiagnosticCancellation> token = std::make_shared<DiagnosticCancellation>();
  std::shared_ptr<FolderScanControl> control = std::make_shared<FolderScanControl>();
  LargeFolderScanner::Environment environment;
  // A user whose home and temporary folder lie elsewhere.
  LocationContext context{"/nonexistent-home", {}, ::geteuid()};
  std::vector<FolderScanProgress> published;
  std::function<void(const FolderScanProgress&)> onPublish;
};

}  // namespace quarvel
