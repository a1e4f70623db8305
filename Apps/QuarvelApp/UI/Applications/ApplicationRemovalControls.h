#pragma once

#include <QWidget>

namespace quarvel {

struct ApplicationsPageContext;
struct InstalledApplication;

// The removal part of an installation's detail: the confirmation of a
// reviewed move to the Trash with what stays and how to restore it; the
// refusal of a protected or Homebrew-managed installation; or the offer to
// review the move.
class ApplicationRemovalControls : public QWidget {
 public:
  ApplicationRemovalControls(const ApplicationsPageContext& page, const InstalledApplication& app,
                             QWidget* parent);

 private:
  void buildConfirmation(const ApplicationsPageContext& page);
  void buildRefusal(const ApplicationsPageContext& page, const InstalledApplication& app);
  void buildOffer(const ApplicationsPageContext& page, const InstalledApplication& app);
};

}  // namespace quarvel
