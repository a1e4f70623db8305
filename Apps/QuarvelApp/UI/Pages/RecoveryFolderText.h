#pragma once

#include <QString>

#include <string>

namespace quarvel {

// Why nothing is acted on beside a staging folder that an interrupted move
// to the Trash left: the exploration's warning, naming the folder.
QString recoveryFolderText(const std::string& folder, bool english);

}  // namespace quarvel
