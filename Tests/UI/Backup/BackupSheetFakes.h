#pragma once

// What the backup sheets' tests share: settings on a private store, a folder
// dialog that answers from a queue, and a recorder of what the file manager
// was asked to show.

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelBackup/BackupDestinationRecord.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "QuarvelTrash/TrashReviewPlan.h"
#include "UI/Backup/BackupSettingsObject.h"

namespace quarvel::testing {

inline BackupDestinationRecord destinationRecord(const std::string& path = "/media/ana/Copias") {
  return {"bookmark", path, BackupVolume{"VOLUME-B", "PARTITION-B", "disk1", true}, 42};
}

inline TrashReviewItem readyItem(const std::string& name, std::int64_t exceptions = 0) {
  TrashReviewItem item;
  item.name = name;
  item.fileCount = 1;
  item.exceptions.symbolicLinks = exceptions;
  return item;
}

inline TrashReviewPlan reviewedPlan(std::vector<TrashReviewItem> items,
                                    std::vector<TrashReviewFailure> blocked = {}) {
  TrashReviewPlan plan;
  plan.id = Uuid::unique();
  plan.scope.root = "/home/ana/Documents";
  plan.scope.personal = true;
  plan.items = std::move(items);
  plan.blocked = std::move(blocked);
  return plan;
}

struct SheetWorld {
  std::shared_ptr<InMemoryPreferenceStore> store = std::make_shared<InMemoryPreferenceStore>();
  BackupSettingsObject settings{store};
  // Answers of the folder dialog, oldest first; none left is a cancel.
  std::deque<std::optional<QString>> folders;
  int dialogs = 0;
  std::vector<std::string> revealed;

  auto chooser() {
    return [this](QWidget*, bool) -> std::optional<QString> {
      ++dialogs;
      if (folders.empty()) return std::nullopt;
      // Swapped out, not copied: a copied optional QString draws a false
      // -Wmaybe-uninitialized from GCC 12 (GCC bug 80635).
      std::optional<QString> answer;
      answer.swap(folders.front());
      folders.pop_front();
      return answer;
    };
  }
  // False: the folder failed the reveal's check.
  bool revealFinds = true;

  auto revealer() {
    return [this](const std::string& path) {
      revealed.push_back(path);
      return revealFinds;
    };
  }
};

// Rebuilt sheets drop their old widgets later; drop them now.
inline void settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

template <typename T = QWidget>
T* child(QWidget& root, const char* name) {
  settle();
  return root.findChild<T*>(QString::fromUtf8(name));
}

// The texts of every label with that name, in creation order.
inline QStringList labels(QWidget& root, const char* name) {
  settle();
  QStringList texts;
  for (QWidget* widget : root.findChildren<QWidget*>(QString::fromUtf8(name))) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      texts << label->text();
    } else if (auto* inner = widget->findChild<QLabel*>(QStringLiteral("text"))) {
      texts << inner->text();
    }
  }
  return texts;
}

// Every text a person reads on the sheet.
inline QString allText(QWidget& root) {
  settle();
  QStringList texts;
  for (auto* label : root.findChildren<QLabel*>()) texts << label->text();
  for (auto* button : root.findChildren<QAbstractButton*>()) texts << button->text();
  return texts.join(QStringLiteral("\n"));
}

}  // namespace quarvel::testing
