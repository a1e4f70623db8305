#pragma once

#include <QString>

#include "QuarvelBackup/BackupDestinationProblem.h"

namespace quarvel::backup_destination_texts {

// The line under the panel's refusal that names what the check found, in
// English or Spanish; empty when it found nothing it can name. Never the
// system's own error text.
QString causeLine(const BackupDestinationRefusal& refusal, bool english);

}  // namespace quarvel::backup_destination_texts
