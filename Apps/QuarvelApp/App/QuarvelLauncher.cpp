#include "App/QuarvelLauncher.h"

#include <QApplication>
#include <QMainWindow>

#include <cstdio>
#include <string_view>

#include "QuarvelCore/QuarvelVersion.h"

namespace quarvel {

int QuarvelLauncher::main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("Quarvel %.*s\n", static_cast<int>(QuarvelVersion::display.size()),
                QuarvelVersion::display.data());
    return 0;
  }
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Quarvel"));
  window.setMinimumSize(900, 600);
  window.show();
  return application.exec();
}

}  // namespace quarvel
