#pragma once

#include <QScrollArea>

#include <set>
#include <string>

namespace quarvel {

struct ApplicationsPageContext;
struct InstalledApplication;

// The visible installations of the applications page, one button each;
// installations sharing a family sit in a group that opens to compare
// them. Choosing one selects it for the detail pane. Nothing can be chosen
// or opened while a removal is reviewed or runs.
class ApplicationsFamilyList : public QScrollArea {
 public:
  // `expanded` holds the ids of the open families; the page keeps it across
  // redraws and the list updates it.
  ApplicationsFamilyList(const ApplicationsPageContext& page, std::set<std::string>& expanded,
                         QWidget* parent);

 private:
  QWidget* installationButton(const InstalledApplication& app, QWidget* parent);
  // What an installation's button shows: kind, name, origin and version,
  // comparison, whether it runs or is protected, last use and size.
  QWidget* row(const InstalledApplication& app, QWidget* parent);

  const ApplicationsPageContext& page_;
};

}  // namespace quarvel
