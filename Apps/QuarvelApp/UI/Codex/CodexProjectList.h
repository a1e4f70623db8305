#pragma once

class QWidget;

namespace quarvel {

struct CodexDiscoveredProject;
struct CodexPageContext;

// The list part of the project clean-up page: what the last discovery
// found, one row per visible project, and the notes on scope, Trash and
// recovery.
namespace codex_project_list {

// The discovery's state and counts, the visible projects' rows, and where
// it searched with its limits.
QWidget* discoveryResults(const CodexPageContext& page);
// One project: its name, dates, generated folders and protection; in
// category mode also its decision, reminder and details.
QWidget* projectRow(const CodexPageContext& page, const CodexDiscoveredProject& project);
// Scope, Trash and recovery, shown under a collapsible heading.
QWidget* notes(const CodexPageContext& page);

}  // namespace codex_project_list
}  // namespace quarvel
