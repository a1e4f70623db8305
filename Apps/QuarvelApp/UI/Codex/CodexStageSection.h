#pragma once

class QLabel;
class QWidget;

namespace quarvel {

struct CodexPageContext;

// The middle of the project clean-up page: the heading that names the
// current stage, and what that stage shows below it.
namespace codex_stage_section {

// The stage's title (with the moved count once a move finished) and, in
// module mode, the review's number and time. `title` receives the title,
// which takes the screen reader's focus when a result arrives.
QWidget* stageHeading(const CodexPageContext& page, QLabel*& title);
// The stage's content: progress, the project list, the review, the move's
// progress and Stop, the outcomes, or the failure.
QWidget* stageContent(const CodexPageContext& page);

}  // namespace codex_stage_section
}  // namespace quarvel
