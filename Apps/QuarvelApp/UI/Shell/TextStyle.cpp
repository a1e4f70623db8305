/*
 * Derives fonts from a text style and builds the labels and symbol rows that the pages share.
 * styledFont sits under everything: makeLabel applies it to a label's own font, makeSymbolLabel
 * puts an icon before such a label, and makeWarningLine recolours the result. The child names
 * "symbol" and "text" are relied on by callers that reach into a row.
 */
#include "UI/Shell/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

#include "UI/Shell/SymbolIcons.h"

namespace quarvel {

QFont styledFont(const QFont& base, TextStyle style) {
  QFont font = base;
  // pointSizeF is -1 for a font sized in pixels, so 10 stands in. With a base of 10 points,
  // largeTitle becomes 20 and caption 8.8. Headline and body never call scale, so they keep even a
  // pixel size.
  const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
  const auto scale = [&](qreal factor) { font.setPointSizeF(size * factor); };
  switch (style) {
    case TextStyle::largeTitle:
      scale(2.0);
      font.setBold(true);
      break;
    case TextStyle::title2:
      scale(1.5);
      font.setBold(true);
      break;
    case TextStyle::headline: font.setBold(true); break;
    case TextStyle::body: break;
    case TextStyle::callout: scale(0.95); break;
    case TextStyle::caption: scale(0.88); break;
    case TextStyle::caption2: scale(0.8); break;
  }
  return font;
}

QLabel* makeLabel(const QString& text, TextStyle style, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Without this QLabel guesses the format, and a text that looks like markup would be rendered as
  // such.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(styledFont(label->font(), style));
  return label;
}

void makeSecondary(QLabel& label) {
  QPalette palette = label.palette();
  // Setting a role without a group changes all three groups, so the label keeps this colour when
  // disabled or in an inactive window.
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  label.setPalette(palette);
}

QWidget* makeSymbolLabel(std::string_view symbol, const QString& text, TextStyle style,
                         QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* icon = new QLabel(row);
  const QFont font = styledFont(row->font(), style);
  // The icon grows with the line height of the text but never falls below 16, which keeps it
  // legible beside small captions.
  const int side = std::max(16, QFontMetrics(font).height());
  icon->setPixmap(SymbolIcons::icon(symbol).pixmap(side, side));
  icon->setAccessibleName(QString());
  icon->setObjectName(QStringLiteral("symbol"));
  row->setProperty("symbol", QString::fromUtf8(symbol.data(), qsizetype(symbol.size())));
  auto* label = makeLabel(text, style, row);
  label->setObjectName(QStringLiteral("text"));
  layout->addWidget(icon, 0, Qt::AlignVCenter);
  layout->addWidget(label, 1, Qt::AlignVCenter);
  return row;
}

QWidget* makeWarningLine(const QString& text, TextStyle style, const QString& name,
                         QWidget* parent) {
  QWidget* row = makeSymbolLabel("exclamationmark.triangle", text.trimmed(), style, parent);
  auto* label = row->findChild<QLabel*>(QStringLiteral("text"), Qt::FindDirectChildrenOnly);
  // Renamed after the lookup: from here on the label answers to the given name and no longer to
  // "text".
  label->setObjectName(name);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(255, 149, 0));
  label->setPalette(palette);
  return row;
}

}  // namespace quarvel
