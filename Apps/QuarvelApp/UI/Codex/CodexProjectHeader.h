#pragma once

#include <QWidget>

#include <string>

class QPushButton;
class QVBoxLayout;

namespace quarvel {

struct CodexPageContext;

// The top of the project clean-up page. In category mode: the Codex title
// with Analyze or Change project, the introduction, another location, and
// for a chosen project its banner, decision, reminder and Analyze again. In
// module mode: the title, the introduction, the manual toggle, the search
// or choose button with Review now, and the chosen project's banner.
class CodexProjectHeader : public QWidget {
 public:
  explicit CodexProjectHeader(const CodexPageContext& page);

  // Review now of the module mode; null in category mode.
  QPushButton* reviewNow() const { return reviewNow_; }

 private:
  void buildCategory(QVBoxLayout* lines);
  void buildLegacy(QVBoxLayout* lines);
  // The chosen project, on a blue tint: its name, and in module mode its path.
  QWidget* selectionBanner(const std::string& folder);

  const CodexPageContext& page_;
  QPushButton* reviewNow_ = nullptr;
};

}  // namespace quarvel
