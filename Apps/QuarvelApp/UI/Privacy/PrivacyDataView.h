#pragma once

#include <QStringList>

#include "UI/Pages/HostAwarePage.h"

class QLabel;

namespace quarvel {

class AppInfo;

// What the app reads, keeps, sends and never touches, in the localizer's
// language. It runs nothing. Some paragraphs appear, or change, when Trash
// review is offered. Standalone it is 680 by 600 with its own close button.
class PrivacyDataView : public HostAwarePage {
  Q_OBJECT

 public:
  // `sections` are the catalog sections ("diagnostics", "scan", …), shown in
  // that order after the fixed blocks.
  PrivacyDataView(const Localizer& localizer, const QStringList& sections, bool trashReviewOffered,
                  QWidget* parent = nullptr);

  // Personal-folder Trash review is enabled, or a Trash test sandbox is
  // configured.
  static bool trashReviewOffered(const AppInfo& info);

  QLabel* summary() const { return summary_; }
  // The texts inside the scroll area, top to bottom.
  QStringList paragraphs() const;

 private:
  QLabel* summary_;
  QList<QLabel*> paragraphs_;
};

}  // namespace quarvel
