#pragma once

#include <QString>

namespace quarvel {

// Why a move to Trash, or a deletion after a backup, did not start: Quarvel
// could not write its record of it, without which an interrupted one could
// not always be found and put back. The Trash page says where and why.
QString notRecordedText(bool deletion, bool english);

}  // namespace quarvel
