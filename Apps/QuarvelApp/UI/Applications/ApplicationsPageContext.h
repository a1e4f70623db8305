#pragma once

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <string>

#include "QuarvelApplications/ApplicationRemovalPolicy.h"
#include "UI/Applications/ApplicationRemovalState.h"
#include "UI/Applications/ApplicationsInventoryModel.h"
#include "UI/Applications/ApplicationsInventoryTexts.h"
#include "UI/Pages/PlatformFormats.h"

class QPushButton;
class QWidget;

namespace quarvel {

// What the sections of the applications page read and act on. The page
// owns it and outlives the sections it draws; the model and the removal
// state belong to the window and may go first.
struct ApplicationsPageContext {
  // The page: the source of its accent colour and the receiver of the
  // sections' connections.
  QWidget& page;
  bool english;
  QPointer<ApplicationsInventoryModel> model;
  QPointer<ApplicationRemovalState> removal;
  const ApplicationRemovalPolicy& policy;
  const PlatformFormats& formats;
  // Makes `button` select a path in the file manager, or say why it could
  // not; disabled while an app is being removed.
  std::function<void(QPushButton* button, const std::string& path)> showInFileManager;

  // Medium date, with the short time when `time`, in the platform's zone.
  QString date(std::chrono::system_clock::time_point moment, bool time) const {
    return application_texts::date(moment, time, english, formats.timeZone);
  }
};

}  // namespace quarvel
