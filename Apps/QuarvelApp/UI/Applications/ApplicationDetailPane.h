#pragma once

#include <optional>
#include <string>

#include "UI/Pages/RoundedPanel.h"

namespace quarvel {

struct ApplicationsPageContext;
struct InstalledApplication;

// The selected installation beside the list: its name, last use and
// removal controls, and under App details its facts, its comparison with
// another installation, and its location and evidence. While its removal
// is reviewed, only the confirmation shows.
class ApplicationDetailPane : public RoundedPanel {
 public:
  // Which groups were open, kept by the page while the same installation
  // stays shown.
  struct Memory {
    std::optional<std::string> shown;
    bool appDetailsOpen = false;
    bool evidenceOpen = false;
  };

  ApplicationDetailPane(const ApplicationsPageContext& page, const InstalledApplication& app,
                        Memory& memory, QWidget* parent);

 private:
  // A fact's title above its selectable value.
  QWidget* fact(const QString& title, const QString& value, QWidget* parent);
  // The other installation of the same family, with a way to show it; none
  // without a comparison.
  QWidget* comparisonDetail(const InstalledApplication& app, QWidget* parent);

  const ApplicationsPageContext& page_;
};

}  // namespace quarvel
