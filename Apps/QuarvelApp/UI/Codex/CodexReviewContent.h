#pragma once

class QWidget;

namespace quarvel {

struct CodexCleanupPlan;
struct CodexPageContext;
struct TrashReviewItem;

// What the review of one project found, and what the move then did.
namespace codex_review_content {

// The reviewed plan: a nothing-to-clean notice, the total and select-all
// in category mode, one card per eligible folder, one row per refused
// folder with its reason, and the controls that lead to the move.
QWidget* reviewContent(const CodexPageContext& page, const CodexCleanupPlan& plan);
// One eligible folder, selectable, with its size.
QWidget* itemCard(const CodexPageContext& page, const TrashReviewItem& item);
// One row per attempted folder of the last move, with its recovery folder
// when the move kept one.
QWidget* outcomeRows(const CodexPageContext& page);

}  // namespace codex_review_content
}  // namespace quarvel
