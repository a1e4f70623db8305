#pragma once

// Every text a person can read or hear in the visible windows: labels,
// buttons, fields, lists, menus, tool tips and accessible names, and the
// standard context menu of every visible text field. For tests that judge
// what a screen says as a whole, such as its language.

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace quarvel::testing {

// The non-empty texts of the labels under `root` that are visible with it.
inline QStringList visibleTexts(const QWidget& root) {
  QStringList found;
  for (auto* label : root.findChildren<QLabel*>()) {
    if (label->isVisibleTo(&root) && !label->text().isEmpty()) found << label->text();
  }
  return found;
}

struct ShownText {
  QString text;
  // The widget's class and object name and the text's role, for messages.
  QString where;
};

class ShownTextCollector {
 public:
  // Rows read from each list, table or tree: enough to see its fixed
  // entries, not a whole folder listing.
  static constexpr int rowsPerView = 40;

  // The visible windows of the application, each with its children.
  void collectWindows() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible()) collect(*window);
    }
  }

  // One widget and its visible children.
  void collect(QWidget& root) {
    addWidget(root);
    for (QWidget* child : root.findChildren<QWidget*>()) {
      if (child->isVisibleTo(&root) && child->isVisible()) addWidget(*child);
    }
  }

  const std::vector<ShownText>& texts() const { return texts_; }

 private:
  // "Cu&t" is shown as "Cut"; "&&" is an ampersand.
  static QString withoutMnemonic(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    // A shortcut after a tab is drawn apart from the title.
    return text.section(QLatin1Char('\t'), 0, 0);
  }

  static QString plain(const QString& text, Qt::TextFormat format) {
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
      return QTextDocumentFragment::fromHtml(text).toPlainText();
    }
    return text;
  }

  static QString describe(const QObject& object, const char* role) {
    return QStringLiteral("%1 \"%2\" %3")
        .arg(QString::fromUtf8(object.metaObject()->className()), object.objectName(),
             QString::fromUtf8(role));
  }

  void add(const QString& text, const QObject& object, const char* role) {
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) texts_.push_back({trimmed, describe(object, role)});
  }

  void addActions(const QList<QAction*>& actions) {
    for (QAction* action : actions) {
      if (action->isSeparator() || !action->isVisible()) continue;
      if (seenActions_.contains(action)) continue;
      seenActions_.insert(action);
      add(withoutMnemonic(action->text()), *action, "action");
      if (action->toolTip() != action->text()) add(action->toolTip(), *action, "action tip");
      if (QMenu* menu = action->menu()) {
        add(withoutMnemonic(menu->title()), *menu, "menu");
        addActions(menu->actions());
      }
    }
  }

  void addContextMenu(std::unique_ptr<QMenu> menu) {
    if (!menu) return;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) add(withoutMnemonic(action->text()), *action, "context menu");
    }
  }

  void addModel(const QAbstractItemView& view) {
    const QAbstractItemModel* model = view.model();
    if (model == nullptr) return;
    const QModelIndex root = view.rootIndex();
    for (int column = 0; column < model->columnCount(root); ++column) {
      add(model->headerData(column, Qt::Horizontal).toString(), view, "header");
      for (int row = 0; row < std::min(model->rowCount(root), rowsPerView); ++row) {
        const QModelIndex index = model->index(row, column, root);
        add(index.data(Qt::DisplayRole).toString(), view, "item");
        add(index.data(Qt::ToolTipRole).toString(), view, "item tip");
      }
    }
  }

  void addWidget(QWidget& widget) {
    if (widget.isWindow()) add(widget.windowTitle(), widget, "window title");
    add(widget.toolTip(), widget, "tool tip");
    add(widget.accessibleName(), widget, "accessible name");
    addActions(widget.actions());

    if (auto* label = qobject_cast<QLabel*>(&widget)) {
      add(plain(label->text(), label->textFormat()), widget, "label");
    } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
      add(withoutMnemonic(button->text()), widget, "button");
    } else if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
      add(withoutMnemonic(group->title()), widget, "group");
    } else if (auto* line = qobject_cast<QLineEdit*>(&widget)) {
      add(line->text(), widget, "field");
      add(line->placeholderText(), widget, "placeholder");
      addContextMenu(std::unique_ptr<QMenu>(line->createStandardContextMenu()));
    } else if (auto* plainEdit = qobject_cast<QPlainTextEdit*>(&widget)) {
      add(plainEdit->toPlainText(), widget, "text");
      add(plainEdit->placeholderText(), widget, "placeholder");
      addContextMenu(std::unique_ptr<QMenu>(plainEdit->createStandardContextMenu()));
    } else if (auto* edit = qobject_cast<QTextEdit*>(&widget)) {
      add(edit->toPlainText(), widget, "text");
      add(edit->placeholderText(), widget, "placeholder");
      addContextMenu(std::unique_ptr<QMenu>(edit->createStandardContextMenu()));
    } else if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
      for (int index = 0; index < combo->count(); ++index) {
        add(combo->itemText(index), widget, "choice");
      }
    } else if (auto* tabs = qobject_cast<QTabBar*>(&widget)) {
      for (int index = 0; index < tabs->count(); ++index) {
        add(withoutMnemonic(tabs->tabText(index)), widget, "tab");
      }
    } else if (auto* view = qobject_cast<QAbstractItemView*>(&widget)) {
      // A combo box's own list is read through the combo box.
      if (qobject_cast<QHeaderView*>(&widget) == nullptr) addModel(*view);
    }
  }

  std::vector<ShownText> texts_;
  QSet<const QAction*> seenActions_;
};

// Paths and file names that come from outside Quarvel (the test's own
// folders, the names a file dialog lists). They are shown as they are and
// are words of no language: a random folder name such as "quarvel-test.7FMM3o"
// must not read as the Spanish "o".
class OutsideText {
 public:
  // The path as given and as resolved, every folder above it, and the name
  // of each.
  void addPath(const std::filesystem::path& path) {
    std::error_code unresolved;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, unresolved);
    for (std::filesystem::path folder : {path, resolved}) {
      for (; !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
        const QString text = QString::fromStdString(folder.string());
        if (!paths_.contains(text)) paths_ << text;
        names_.insert(QString::fromStdString(folder.filename().string()));
      }
    }
    // The longest first, so that a folder above never cuts a path in two.
    std::ranges::sort(paths_, [](const QString& a, const QString& b) { return a.size() > b.size(); });
  }

  // The text without every known path, what is left of a path the window
  // shortened (a word with a "/" in it), and every known name standing alone.
  QString without(QString text) const {
    for (const QString& path : paths_) text.replace(path, QStringLiteral(" "));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression edges(QStringLiteral("^[\\p{P}]+|[\\p{P}]+$"));
    QStringList kept;
    for (const QString& word : text.split(spaces, Qt::SkipEmptyParts)) {
      if (word.contains(QLatin1Char('/'))) continue;
      if (names_.contains(word) || names_.contains(QString(word).remove(edges))) continue;
      kept << word;
    }
    return kept.join(QLatin1Char(' '));
  }

 private:
  QStringList paths_;
  QSet<QString> names_;
};

}  // namespace quarvel::testing
