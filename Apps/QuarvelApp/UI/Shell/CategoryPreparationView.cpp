/*
 * Builds two static pages, one for a category and one for a titled slot, that say a feature is
 * still in preparation. Both start from the same margined column, add their own rows and end with
 * the line saying that no data was modified. All texts are chosen in the constructors and the
 * language is not stored, so another language needs a new view.
 */
#include "UI/Shell/CategoryPreparationView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "UI/Shell/PlannedCategoryRow.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {
namespace {

QVBoxLayout* pageColumn(QWidget* page) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(28, 28, 28, 28);
  column->setSpacing(18);
  column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  return column;
}

void addUntouchedLine(QVBoxLayout* column, bool english, QWidget* page) {
  QWidget* line = makeSymbolLabel(
      "lock.shield",
      english ? QStringLiteral("No data modified") : QStringLiteral("No se modificaron datos"),
      TextStyle::callout, page);
  // The symbol label is a composite, so its text is looked up by object name; if there is no such
  // child, the line simply keeps its normal colour.
  if (auto* text = line->findChild<QLabel*>(QStringLiteral("text"))) makeSecondary(*text);
  column->addWidget(line);
  // The stretch takes the spare height and keeps the rows together at the top. Rows added after it
  // would land at the bottom of the page, so this helper is called last.
  column->addStretch(1);
}

}  // namespace

CategoryPreparationView::CategoryPreparationView(bool english, CleaningCategory category,
                                                 QWidget* parent)
    : QWidget(parent), category_(category) {
  auto* column = pageColumn(this);
  // Symbol, title and summary all come from the category, so only the paragraph below them is the
  // same for each one.
  column->addWidget(
      makeSymbolLabel(icon(category), title(category, english), TextStyle::largeTitle, this));
  auto* summary = makeLabel(detail(category, english), TextStyle::body, this);
  makeSecondary(*summary);
  column->addWidget(summary);
  column->addWidget(makeLabel(
      english
          ? QStringLiteral(
                "This dedicated analyzer is planned. No locations have been scanned by this "
                "category. Existing tools remain under Previous tools in the sidebar.")
          : QStringLiteral(
                "Este analizador dedicado est\u00E1 en preparaci\u00F3n. Esta categor\u00EDa no "
                "ha recorrido ninguna ruta. Las herramientas existentes siguen disponibles en "
                "Herramientas anteriores."),
      TextStyle::body, this));
  addUntouchedLine(column, english, this);
}

PreparationSlotView::PreparationSlotView(bool english, std::string_view symbol,
                                         const QString& title, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("preparationSlot"));
  auto* column = pageColumn(this);
  column->addWidget(makeSymbolLabel(symbol, title, TextStyle::title2, this));
  // The status wording comes from a shared function, while the caller supplies the symbol and a
  // title already in the right language.
  auto* status = makeLabel(inPreparationText(english), TextStyle::headline, this);
  makeSecondary(*status);
  column->addWidget(status);
  addUntouchedLine(column, english, this);
}

}  // namespace quarvel
