/*
 * Builds the texts that explain one storage area and the scan behind it, in English or Spanish.
 * detail makes the panel for a selected row and ends it with cleanupControls, while coverage lists
 * what the scan read. Each function returns a new widget without a parent, so the caller must
 * place it somewhere that owns it. Nothing is updated afterwards: another row, report or language
 * needs a new widget.
 */
#include "UI/StorageAreas/StorageAreaDetails.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "UI/StorageAreas/StorageAreaTexts.h"
#include "UI/StorageAreas/StorageAreaWidgets.h"

namespace quarvel::storage_area_details {

using namespace storage_area_widgets;
namespace texts = storage_area_texts;

// Despite its name it offers nothing to press: it is a notice of two texts, and detail adds it to
// every panel whatever the row's state.
QWidget* cleanupControls(bool english) {
  auto* notice = new QWidget;
  notice->setObjectName(QStringLiteral("cleanupNotice"));
  auto* column = new QVBoxLayout(notice);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(makeSymbolLabel("lock.shield",
                                    pair(english, "Removal protected", "Retirada protegida"),
                                    TextStyle::caption, notice));
  column->addWidget(label(pair(english,
                               "Outside the supported cleanup list. Age, size or name will not "
                               "authorize deletion.",
                               "Fuera de la lista de limpieza compatible. No se borrará por su "
                               "edad, tamaño o nombre."),
                          TextStyle::caption, true, notice));
  return notice;
}

QWidget* detail(const StorageAreaRow& row, bool english) {
  // Stays without a parent until the caller places it. The labels are given the panel as theirs,
  // so they go when it goes.
  auto* panel = new RoundedPanel(12);
  panel->setObjectName(QStringLiteral("detailPanel"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(17, 17, 17, 17);
  column->setSpacing(14);

  QLabel* name = label(qt(row.name), TextStyle::title2, false, panel);
  name->setObjectName(QStringLiteral("detailName"));
  column->addWidget(name);
  QLabel* owner = label(qt(texts::ownerText(row.owner, english)), TextStyle::body, true, panel);
  owner->setObjectName(QStringLiteral("detailOwner"));
  column->addWidget(owner);
  // The path is selectable, unlike the name and owner above, so that it can be copied out of the
  // panel.
  QLabel* path = selectableLabel(qt(row.path), TextStyle::caption, false, panel);
  path->setObjectName(QStringLiteral("detailPath"));
  column->addWidget(path);
  QLabel* state =
      label(qt(texts::stateLabel(row.state, english)), TextStyle::callout, false, panel);
  state->setObjectName(QStringLiteral("detailState"));
  column->addWidget(state);
  // This text and the next are the same for every row. What depends on the row is the name, owner,
  // path and state above them and the shared size note below.
  column->addWidget(label(pair(english,
                               "Location does not prove disuse. Review is enabled only for "
                               "supported locations; activity and contents are checked before "
                               "confirmation.",
                               "La ubicación no demuestra desuso. Solo se habilita revisión para "
                               "la lista compatible; se comprobarán actividad y contenido antes "
                               "de confirmar."),
                          TextStyle::callout, false, panel));
  column->addWidget(label(pair(english,
                               "Hard-linked files are counted once per scan. Logical size is not "
                               "physical size and does not guarantee space freed by removal.",
                               "Los archivos con enlaces físicos se cuentan una sola vez por "
                               "lectura. Tamaño lógico no equivale a tamaño físico ni garantiza "
                               "espacio libre al retirarlo."),
                          TextStyle::caption, true, panel));
  // Only for rows whose size overlaps another row's. Without the note, adding up the rows would
  // seem to contradict the total: if rows of 5 and 3 share 2, the total is 6, not 8.
  if (texts::showsSharedSizeNote(row)) {
    QLabel* shared = label(pair(english,
                                "Part of this size was already counted in another row; the total "
                                "avoids counting it twice.",
                                "Parte de este tamaño ya está contada en otra fila; el total "
                                "evita sumarla dos veces."),
                           TextStyle::caption, false, panel);
    shared->setObjectName(QStringLiteral("sharedSizeNote"));
    column->addWidget(shared);
  }
  column->addWidget(cleanupControls(english));
  // Takes up the spare height, so the texts stay together at the top of a tall panel.
  column->addStretch(1);
  return panel;
}

QWidget* coverage(const StorageAreaReport& report, bool english) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  for (const auto& location : report.locations) {
    // Made without a parent; adding it to the column hands it to content, as the layout is already
    // installed there.
    QLabel* line = label(qt(texts::locationLine(location, english)), TextStyle::caption);
    // Every location uses the same two object names, so findChild returns just the first pair and
    // findChildren is needed for them all.
    line->setObjectName(QStringLiteral("locationLine"));
    column->addWidget(line);
    QLabel* path = selectableLabel(qt(location.id), TextStyle::caption2, true);
    path->setObjectName(QStringLiteral("locationPath"));
    column->addWidget(path);
  }
  // Added outside the loop, so a report without locations still shows its counters and the limits.
  QLabel* counters = label(qt(texts::countersText(report, english)), TextStyle::caption);
  counters->setObjectName(QStringLiteral("counters"));
  column->addWidget(counters);
  // The default budgets of a read, not those of the read shown.
  column->addWidget(label(pair(english,
                               "Up to 80,000 entries, 250 rows, 64 profiles per location, 32 "
                               "levels and 10 seconds between operations.",
                               "Hasta 80,000 entradas, 250 filas, 64 perfiles por ubicación, 32 "
                               "niveles y 10 segundos entre operaciones."),
                          TextStyle::caption));

  // Wrapped last, once the column is complete. The limit on height keeps a long list of locations
  // from pushing the rest of the page away.
  auto* area = new BoundedScrollArea(content, coverageMaximumHeight);
  area->setObjectName(QStringLiteral("coverage"));
  return area;
}

}  // namespace quarvel::storage_area_details
