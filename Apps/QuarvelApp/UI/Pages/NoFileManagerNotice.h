#pragma once

#include <string>

#include "UI/Pages/FileManagerReveal.h"

class QWidget;

namespace quarvel {

// What a "Show in file manager" button says when nothing could show its
// path: an alert over `parent` that no file manager is available, with the
// path as plain, selectable text so it can be copied and opened by hand.
// Nothing is shown once `parent` is gone.
RevealFailed noFileManagerNotice(QWidget* parent, bool english, std::string path);

// The same alert for a path that failed its check before any file manager
// was asked: it moved, became a link or is no longer accessible.
RevealFailed locationUnavailableNotice(QWidget* parent, bool english, std::string path);

}  // namespace quarvel
