#include "UI/Backup/BackupSheetLabels.h"

#include <QFileDialog>
#include <QFrame>
#include <QLabel>

#include "UI/Window/TextStyle.h"

namespace quarvel::backupSheet {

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

std::optional<QString> chooseFolder(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.size() != 1) return std::nullopt;
  return chosen.front();
}

}  // namespace quarvel::backupSheet
