/*
 * Registers the maven-markers subcommand, which reads its options through takeMavenOption, reviews
 * the home with reviewMaven and prints the result as one JSON line, without starting any move.
 */
#include <string>
#include <vector>

#include "MavenProbe.h"
#include "ProbeCommand.h"

namespace quarvel::probe::maven_markers {

constexpr const char* usage = "--home DIR [--sandbox-policy]";

// The Maven markers of a home as the Java category finds and verifies them.
int mavenMarkers(const std::vector<std::string>& arguments) {
  const auto wrong = [](const std::string& why) {
    return quarvel::probe::printLine(
        {{"error", "usage"}, {"message", why + "; usage: quarvel-probe maven-markers " + usage}},
        2);
  };
  std::string home;
  bool sandbox = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    auto taken = quarvel::probe::takeMavenOption(arguments, index, home, sandbox);
    // The error has to be ruled out before *taken is read, since false there means an option of
    // another kind.
    if (!taken) return wrong(taken.error());
    if (!*taken) return wrong("unknown option " + arguments[index]);
  }
  // An empty value is already refused by takeMavenOption, so an empty home here means --home was
  // not given.
  if (home.empty()) return wrong("--home is needed");
  return quarvel::probe::printLine(
      quarvel::probe::mavenReviewJSON(quarvel::probe::reviewMaven(home, sandbox)));
}

const bool registered = registerCommand("maven-markers", {usage, mavenMarkers});

}  // namespace quarvel::probe::maven_markers
