#include "App/QuarvelLauncher.h"

int main(int argc, char** argv) { return quarvel::QuarvelLauncher::main(argc, argv); }
