/*
 * Shows a category that cannot be chosen yet as a disabled button made of a symbol label, a gap
 * and a badge. The constructor does all the work, and the child widgets paint themselves while the
 * button paints nothing. Because the row disables itself, its children are disabled too and take
 * the greyed palette colours.
 */
#include "UI/Shell/PlannedCategoryRow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "UI/Shell/TextStyle.h"

namespace quarvel {

QString inPreparationText(bool english) {
  return english ? QStringLiteral("In preparation") : QStringLiteral("En preparaci\u00F3n");
}

namespace {

// The badge beside the row's title, on the secondary colour at 10 %.
class PreparationBadge : public QLabel {
 public:
  PreparationBadge(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setFont(styledFont(font(), TextStyle::caption2));
    setContentsMargins(5, 3, 5, 3);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The disabled group is named outright, so the fill matches the greyed text that a label in a
    // disabled row draws.
    QColor fill = palette().color(QPalette::Disabled, QPalette::WindowText);
    fill.setAlphaF(0.1f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(shape, fill);
    // Only one painter may be active on a widget at a time, so this one must end before QLabel
    // opens its own. The fill comes first because the text has to lie on top of it.
    painter.end();
    QLabel::paintEvent(event);
  }
};

}  // namespace

PlannedCategoryRow::PlannedCategoryRow(CleaningCategory category, bool english, QWidget* parent)
    : QAbstractButton(parent), category_(category) {
  // Never painted, but it gives the button a text of its own beside the labels that show the
  // title.
  setText(title(category, english));
  setAccessibleName(title(category, english) +
                    (english ? QStringLiteral(", in preparation, unavailable")
                             : QStringLiteral(", en preparaci\u00F3n, no disponible")));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(5, 7, 5, 7);
  row->setSpacing(6);
  QWidget* label =
      makeSymbolLabel(quarvel::icon(category), title(category, english), TextStyle::body, this);
  // makeSymbolLabel makes wrapping labels; the title has to stay on one line beside the badge.
  if (auto* text = label->findChild<QLabel*>(QStringLiteral("text"))) text->setWordWrap(false);
  row->addWidget(label, 0, Qt::AlignVCenter);
  row->addStretch(1);
  row->addSpacing(2);
  row->addWidget(new PreparationBadge(inPreparationText(english), this), 0, Qt::AlignVCenter);
  // Set on the row itself, so enabling a parent never enables it.
  setEnabled(false);
}

// Must exist even though it is empty, because QAbstractButton leaves paintEvent pure virtual.
void PlannedCategoryRow::paintEvent(QPaintEvent*) {}

}  // namespace quarvel
