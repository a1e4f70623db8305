#pragma once

#include <QString>

#include <optional>

namespace quarvel {

class AppInfo;

// Where a Trash review may act.
struct TrashDemoScope {
  QString root;
  QString token;
  bool userTrash = false;
  bool personal = false;
  QString home;

  bool operator==(const TrashDemoScope&) const = default;

  // The local test sandbox: only in a local test build whose Info.plist
  // names the sandbox folder and a token that reads as a UUID.
  static std::optional<TrashDemoScope> configured(const AppInfo& info);

  // The scope for a chosen folder: the sandbox when the folder is its root.
  // Personal-folder roots are decided by the Trash review's own policy,
  // which comes with that review.
  static std::optional<TrashDemoScope> selection(const AppInfo& info,
                                                 const std::optional<QString>& folder);
};

// Only the canonical 8-4-4-4-12 hexadecimal form, either case.
bool isUuidText(const QString& text);

}  // namespace quarvel
