/*
 * Builds the keyboard guide as one scrolling list of text lines and key rows. The constructor adds
 * them in reading order through addText and addRow, which also record each one in entries_, and
 * then gives all key labels one common width. hostedChanged switches between the back line and the
 * Escape row, and lines reads the entries that are not hidden.
 */
#include "UI/Keyboard/KeyboardGuideView.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "UI/Keyboard/AppKeyboardShortcut.h"
#include "UI/Shell/KeyGlyphs.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {
namespace {

// The key column is 70 wide, or as wide as the widest key name when the
// platform spells keys out ("Ctrl+Shift+H" does not fit in 70).
constexpr int keyColumnWidth = 70;

}  // namespace

KeyboardGuideView::KeyboardGuideView(const Localizer& localizer, QWidget* parent)
    : HostAwarePage(localizer, "keyboard.title", "keyboard.close", QSize(640, 560), parent) {
  auto* context = makeLabel(text("keyboard.context"), TextStyle::body, this);
  context->setObjectName(QStringLiteral("context"));
  addContent(context);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_ = new QWidget(scroll);
  // Creating the layout with list_ installs it there; addText and addRow reach it through
  // list_->layout(), so this must come before them.
  auto* column = new QVBoxLayout(list_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);

  addText(text("keyboard.navigation"));
  addRow(QStringLiteral("\u23181\u20134"), "keyboard.sections");
  addRow(QStringLiteral("\u2318O"), "keyboard.folder");
  addRow(QStringLiteral("\u2318R"), "keyboard.run");
  // The sentence starts with key glyphs, so the whole text goes through nativeKeyText.
  backLine_ = addText(nativeKeyText(
      isEnglish(localizer)
          ? QStringLiteral("\u2318[ \u00B7 Return to the previous view. Esc cancels alerts and "
                           "pickers when available.")
          : QStringLiteral("\u2318[ \u00B7 Volver a la vista anterior. Esc cancela alertas y "
                           "selectores cuando est\u00E9 disponible.")));
  escapeRow_ = addRow(QStringLiteral("Esc"), "keyboard.escape");
  for (AppKeyboardShortcut shortcut : allAppKeyboardShortcuts) {
    // The temporary string behind c_str lives until addRow returns, so addRow must not keep the
    // pointer.
    addRow(keyText(shortcut), catalogKey(shortcut).c_str());
  }
  addRow(QStringLiteral("\u2318S"), "keyboard.saveFile");
  addText(text("keyboard.comparison"));
  addText(text("keyboard.voiceOver"));
  column->addStretch(1);

  // All labels are measured before any is fixed. If the widest text measures 95, every key column
  // becomes 97; if it measures 40, the minimum of 70 stays.
  int widest = keyColumnWidth;
  for (QLabel* keys : keyLabels_) {
    widest = std::max(widest, keys->fontMetrics().horizontalAdvance(keys->text()) + 2);
  }
  for (QLabel* keys : keyLabels_) keys->setFixedWidth(widest);

  scroll->setWidget(list_);
  addContent(scroll, 1);
  // Sets the initial visibility, now that both the back line and the Escape row exist.
  hostedChanged();
}

QWidget* KeyboardGuideView::addText(const QString& shown) {
  auto* label = makeLabel(shown, TextStyle::body, list_);
  list_->layout()->addWidget(label);
  // A plain line has no key label; the null tells lines to return empty key text for it.
  entries_.append({label, nullptr, label});
  return label;
}

// Adds a key label with its description beside it. Screen readers get both from the row, and the
// key label is kept in keyLabels_ for the shared width set at the end of the constructor.
QWidget* KeyboardGuideView::addRow(const QString& keyGlyphs, const char* textKey) {
  const QString keysShown = nativeKeyText(keyGlyphs);
  auto* row = new QWidget(list_);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  auto* keys = new QLabel(keysShown, row);
  keys->setTextFormat(Qt::PlainText);
  keys->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* description = makeLabel(text(textKey), TextStyle::body, row);
  layout->addWidget(keys, 0, Qt::AlignTop | Qt::AlignLeft);
  layout->addWidget(description, 1, Qt::AlignTop);
  // Read as one element: the text, with the keys as its value.
  row->setAccessibleName(description->text());
  row->setAccessibleDescription(
      QString::fromStdString(localizer().text("keyboard.keys", {keysShown.toStdString()})));
  list_->layout()->addWidget(row);
  keyLabels_.append(keys);
  entries_.append({row, keys, description});
  return row;
}

void KeyboardGuideView::hostedChanged() {
  // Without a back line there is nothing to switch yet.
  if (backLine_ == nullptr) return;
  // Hosted, the back key replaces the Escape row.
  backLine_->setVisible(hosted());
  escapeRow_->setVisible(!hosted());
}

// Returns the guide as text in display order, so either the back line or the Escape row is left
// out, depending on hosting.
QList<KeyboardGuideView::Line> KeyboardGuideView::lines() const {
  QList<Line> shown;
  for (const Entry& entry : entries_) {
    // isHidden tests the widget's own flag, so this also works before the page has been shown.
    if (entry.widget->isHidden()) continue;
    shown.append({entry.keys ? entry.keys->text() : QString(), entry.text->text()});
  }
  return shown;
}

}  // namespace quarvel
