/*
 * Draws one category of the home as a button made of labels. The constructor takes its texts from
 * the static text functions, stacks heading, description and action in a column, and then lets
 * mouse events pass through the labels, so the card acts as one click target. The card paints its
 * own fill and outline behind the labels, resolving those colours at each paint. The heading's
 * accent is held in a label's palette instead, so it is set at construction and again when the
 * card's palette changes.
 */
#include "UI/Window/CategoryCard.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "UI/Pages/ModuleWidgets.h"
#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {
namespace {

constexpr int padding = 18;
constexpr qreal cornerRadius = 12;

using moduleWidgets::pick;

}  // namespace

QString CategoryCard::description(CleaningCategory category, bool english) {
  switch (category) {
    case CleaningCategory::applications:
      return pick(english, "Encuentra y retira apps que t\u00FA elijas.",
                  "Find and remove apps you choose.");
    case CleaningCategory::temporary:
      return pick(english, "Temporales compatibles, listos para limpiar.",
                  "Supported temporary files, ready to clean.");
    case CleaningCategory::trash:
      return pick(english, "Recupera archivos enviados a Papelera.",
                  "Recover files moved to Trash.");
    case CleaningCategory::codex:
      return pick(english, "Generados de proyectos. T\u00FA decides qu\u00E9 conservar.",
                  "Project build files. You choose what to keep.");
    case CleaningCategory::docker:
      return pick(english, "Consulta su espacio. Limpieza en espera de respaldo.",
                  "Inspect storage. Cleanup awaits backup.");
    case CleaningCategory::browsers:
      return pick(english, "Cach\u00E9s de Chrome y Brave. Tus sesiones se conservan.",
                  "Chrome and Brave caches. Your sessions are kept.");
    case CleaningCategory::python:
      return pick(english, "Descargas regenerables. Tu c\u00F3digo se conserva.",
                  "Regenerable downloads. Your code is kept.");
    case CleaningCategory::java:
      return pick(english, "Cach\u00E9s comprobadas. Tus proyectos se conservan.",
                  "Checked caches. Your projects are kept.");
    case CleaningCategory::chatgpt:
    case CleaningCategory::whatsapp: return detail(category, english);
  }
  // Reached only by a value that no case names. The switch has no default, so a compiler that
  // warns about unhandled enumerators can point here when a category is added.
  return detail(category, english);
}

QString CategoryCard::actionText(CleaningCategory category, bool english) {
  switch (category) {
    case CleaningCategory::trash: return pick(english, "Abrir", "Open");
    case CleaningCategory::docker: return pick(english, "Ver consumo", "See usage");
    case CleaningCategory::codex: return pick(english, "Ver proyectos", "See projects");
    // Temporary files and Python both land here, for example; a new category would too, without a
    // compiler warning.
    default: return pick(english, "Analizar", "Analyze");
  }
}

CategoryCard::CategoryCard(CleaningCategory category, bool english, QWidget* parent)
    : QAbstractButton(parent), category_(category) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Vertically the layout's size hint is the minimum: a card may grow to match its row but is not
  // squeezed below its labels.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  setText(title(category, english));
  setAccessibleName(title(category, english));
  setAccessibleDescription(description(category, english));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(10);
  heading_ =
      makeSymbolLabel(quarvel::icon(category), title(category, english), TextStyle::headline, this);
  column->addWidget(heading_);
  auto* text = makeLabel(description(category, english), TextStyle::callout, this);
  text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  text->setMinimumHeight(34);
  makeSecondary(*text);
  column->addWidget(text);
  auto* action = makeLabel(actionText(category, english), TextStyle::callout, this);
  QFont bold = action->font();
  bold.setBold(true);
  action->setFont(bold);
  column->addWidget(action);
  // The search is recursive, so it also reaches the labels inside the heading. It has to follow
  // the last label added, since a later one would keep its mouse events.
  for (QLabel* label : findChildren<QLabel*>()) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  applyAccent();
}

void CategoryCard::applyAccent() {
  // The colour goes on the inner label, not on the card, so setting it does not send the card
  // another palette change.
  if (auto* label = heading_->findChild<QLabel*>(QStringLiteral("text"))) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, CategoryTheme::accent().resolve(*this));
    label->setPalette(palette);
  }
}

void CategoryCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The 1-pixel pen is centred on the path, so the half-pixel inset keeps the outline inside the
  // widget: at width 200 the path runs from 0.5 to 199.5 and the stroke covers 0 to 1 and 199 to
  // 200.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
  QColor fill = CategoryTheme::panel().resolve(*this);
  // A factor of 104 divides the brightness by 1.04, so a value of 255 becomes about 245 while the
  // card is pressed.
  if (isDown()) fill = fill.darker(104);
  painter.fillPath(shape, fill);
  QColor stroke = CategoryTheme::border().resolve(*this);
  // No base class draws a focus frame for this button, so the outline colour is what shows
  // keyboard focus.
  if (hasFocus()) stroke = CategoryTheme::accent().resolve(*this);
  painter.setPen(QPen(stroke, 1));
  painter.drawPath(shape);
}

void CategoryCard::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) applyAccent();
  QAbstractButton::changeEvent(event);
}

}  // namespace quarvel
