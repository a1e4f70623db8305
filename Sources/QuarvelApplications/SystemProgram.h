#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// The program a system desktop entry launches, as paths below an open system
// root ("/usr/bin/vim", then each link's target in turn, "/etc/alternatives/
// vim", "/usr/bin/vim.basic"). A bare name is looked for in usr/bin, then
// usr/games; an absolute one only when it lies in one of them. Links are
// followed as the system would with the root as "/", at most
// `programLinkSteps` of them; the last path is the program itself, a regular
// file. Empty when there is no such program or the links go on too long.
inline constexpr int programLinkSteps = 8;
std::vector<std::string> systemProgramChain(int root, std::string_view program);

}  // namespace quarvel
