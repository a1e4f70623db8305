#pragma once

#include <QString>

#include <string>

class QWidget;

namespace quarvel {

struct CodexPageContext;

// The user's decision on a project, as the header and the list rows edit
// it: both store at once and show what the store kept.
namespace codex_decision_editors {

// "Status" and a picker of the project's disposition; a refused change
// draws the stored value again.
QWidget* decisionControls(const CodexPageContext& page, const std::string& folder);
// The reminder note of a project, stored at every keystroke.
QWidget* reminderField(const CodexPageContext& page, const std::string& folder,
                       const QString& placeholder);

}  // namespace codex_decision_editors
}  // namespace quarvel
