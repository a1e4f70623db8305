#pragma once

#include <array>

namespace quarvel {

// The pages of the main window. The diagnostics page and the modules host are
// drawn by the window itself; every other page is an information page.
enum class DashboardPage {
  categories,
  applications,
  storageArea,
  categoryPreparation,
  diagnostics,
  modules,
  assistant,
  settings,
  history,
  keyboardGuide,
  privacyData
};

inline constexpr std::array allDashboardPages = {
    DashboardPage::categories,          DashboardPage::applications, DashboardPage::storageArea,
    DashboardPage::categoryPreparation, DashboardPage::diagnostics,  DashboardPage::modules,
    DashboardPage::assistant,           DashboardPage::settings,     DashboardPage::history,
    DashboardPage::keyboardGuide,       DashboardPage::privacyData};

constexpr bool isInformationPage(DashboardPage page) {
  return page != DashboardPage::diagnostics && page != DashboardPage::modules;
}

}  // namespace quarvel
