#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace quarvel::bench {

// One exploration of `folder` in this process, as the child of the driver;
// each answers its figures as one JSON object, or {"error": …}.

// The engine alone, driven as `quarvel-probe explore` drives it: the
// dashboard's limits, continuing at once at every tranche pause.
nlohmann::json engineRun(const std::string& folder);

// The real window, offscreen: Files, Guided, Downloads, Scan folder, and
// Continue at the automatic pause, through the page's own controls. HOME
// must be the home whose Downloads is the folder.
nlohmann::json windowRun(int argc, char** argv);

}  // namespace quarvel::bench
