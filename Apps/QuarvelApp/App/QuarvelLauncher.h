#pragma once

namespace quarvel {

// The process entry: "--version" alone prints the display version without
// touching the display; anything else runs the windowed app.
struct QuarvelLauncher {
  static int main(int argc, char** argv);
};

}  // namespace quarvel
