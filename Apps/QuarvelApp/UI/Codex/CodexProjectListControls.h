#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace quarvel {

struct CodexPageContext;

// Above the project list: its sorting caption, the search field and, in
// category mode, the filter by decision. It lives across the page's
// redraws, so the search field keeps its text and focus while typing.
class CodexProjectListControls : public QWidget {
 public:
  explicit CodexProjectListControls(const CodexPageContext& page);

  // Shows the controller's query and filter in the page's language.
  void refresh();

 private:
  const CodexPageContext& page_;
  QLabel* listCaption_;
  QLineEdit* search_;
  QLabel* showLabel_;
  QComboBox* filter_;
  QLabel* unavailable_;
};

}  // namespace quarvel
