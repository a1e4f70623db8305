/*
 * Makes the labels, columns, toggles and folder dialog the sheets are put together from. The label
 * functions build on each other: a path is a selectable caption, and a caption is a label in a
 * fixed style. Functions such as warning and selectable alter the label they receive and return
 * the same pointer, so calls can be nested around a new label.
 */
#include "UI/Backup/BackupSheetLabels.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <functional>

#include "UI/Shell/AppFileDialog.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel::backupSheet {

namespace {

// Passes clicks on its text to a check box it does not own; wrappingToggle puts both in one row.
class ToggleLabel : public QLabel {
 public:
  ToggleLabel(const QString& text, QCheckBox* box) : QLabel(text), box_(box) {
    setWordWrap(true);
    // Keeps characters such as < and & in the text from being read as markup.
    setTextFormat(Qt::PlainText);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // click() emits the same signals as a press on the box itself, so handlers connect to the box
    // alone.
    if (event->button() == Qt::LeftButton && box_->isEnabled()) box_->click();
    QLabel::mouseReleaseEvent(event);
  }

 private:
  QCheckBox* box_;
};

}  // namespace

QVBoxLayout* blockColumn(QWidget* owner, int spacing) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

QLabel* named(QLabel* label, const char* name) {
  label->setObjectName(QString::fromUtf8(name));
  return label;
}

QLabel* label(const QString& text, int style, const char* name) {
  QLabel* created = makeLabel(text, static_cast<TextStyle>(style), nullptr);
  if (name != nullptr) created->setObjectName(QString::fromUtf8(name));
  return created;
}

QLabel* caption(const QString& text, const char* name) {
  return label(text, static_cast<int>(TextStyle::caption), name);
}

QLabel* warning(QLabel* created) {
  QPalette palette = created->palette();
  palette.setColor(QPalette::WindowText, orange);
  created->setPalette(palette);
  return created;
}

QLabel* selectable(QLabel* created) {
  created->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return created;
}

QLabel* path(const QString& text, const char* name) {
  return selectable(caption(text, name));
}

QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

std::optional<QString> chooseFolder(QWidget* parent, bool english) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  prepareFileDialog(dialog, english);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  // Anything but exactly one path counts as a cancelled dialog, so callers have a single empty
  // case.
  if (chosen.size() != 1) return std::nullopt;
  return chosen.front();
}

}  // namespace quarvel::backupSheet

namespace quarvel::backupSheet {

QWidget* wrappingToggle(QCheckBox* box, const QString& text, const char* name) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  box->setObjectName(QString::fromUtf8(name));
  // The box carries no text of its own, so a screen reader needs this name.
  box->setAccessibleName(text);
  layout->addWidget(box, 0, Qt::AlignTop);
  auto* label = new ToggleLabel(text, box);
  // Copied once, so the box's enabled state has to be set before this call.
  label->setEnabled(box->isEnabled());
  layout->addWidget(label, 1);
  return row;
}

}  // namespace quarvel::backupSheet
