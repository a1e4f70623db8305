/*
 * Answers a lone version request before any QApplication exists, and otherwise creates one and
 * hands control to QuarvelApp::run().
 */
#include "App/QuarvelLauncher.h"

#include <QApplication>

#include <cstdio>
#include <string_view>

#include "App/QuarvelApp.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelCore/QuarvelVersion.h"

namespace quarvel {

int QuarvelLauncher::main(int argc, char** argv) {
  // The count must match exactly: "--version extra" gives argc 3 and starts the window.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("Quarvel %.*s\n", static_cast<int>(QuarvelVersion::display.size()),
                QuarvelVersion::display.data());
    return 0;
  }
  QApplication application(argc, argv);
  QuarvelApp::run(application, AppInfo::main());
  return 0;
}

}  // namespace quarvel
