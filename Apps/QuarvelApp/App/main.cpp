/*
 * Settles the bus address first, because the launcher may start Qt.
 */
#include "App/QuarvelLauncher.h"
#include "App/SessionBusGuard.h"

int main(int argc, char** argv) {
  quarvel::keepSessionBusFromStarting();
  return quarvel::QuarvelLauncher::main(argc, argv);
}
