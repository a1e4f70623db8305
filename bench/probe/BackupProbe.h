#pragma once

#include <string>

#include "ProbeCommand.h"

// `quarvel-probe backup <action> ...`: one subcommand for the backup engine,
// whose actions register themselves here as the subcommands do.
namespace quarvel::probe {

bool registerBackupAction(const std::string& name, ProbeCommand action);

}  // namespace quarvel::probe
