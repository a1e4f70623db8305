#pragma once

#include <QString>

#include <vector>

#include "QuarvelSystem/ProcessHolder.h"

namespace quarvel {

// The detail line below an in-use refusal that names the processes the check
// found: "In use by: python3 (PID 4242), code (PID 977)." Empty when the
// check named none. Outside text: show it as plain text.
QString processHoldersText(const std::vector<ProcessHolder>& holders, bool english);

}  // namespace quarvel
