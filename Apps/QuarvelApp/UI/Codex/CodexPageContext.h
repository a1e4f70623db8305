#pragma once

#include <functional>
#include <string>

#include "UI/Codex/CodexCleanupSession.h"
#include "UI/Codex/CodexProjectCleanupController.h"

class QPushButton;
class QWidget;

namespace quarvel {

class CodexDisclosures;
class CodexProjectDecisionsObject;

// What the sections of the project clean-up page read and act on. The page
// owns every part of it and outlives the sections it draws.
struct CodexPageContext {
  // The page: the source of the neutral tints and the receiver of the
  // sections' connections.
  QWidget& page;
  CodexProjectCleanupController& controller;
  CodexProjectDecisionsObject& decisions;
  CodexDisclosures& disclosures;
  // Draws the whole page again.
  std::function<void()> render;
  // Makes `button` open a folder in the file manager, or say why it could
  // not.
  std::function<void(QPushButton* button, const std::string& folder)> showInFileManager;
  // A note is being typed: the page is drawn again when the field is left,
  // so the field keeps its focus.
  bool& editingNote;

  bool english() const { return controller.english(); }
  CodexCleanupSession& session() const { return controller.session(); }
};

}  // namespace quarvel
