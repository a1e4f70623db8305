/*
 * Turns an inventory report, its items or its error into the short texts the page shows. The
 * functions keep no state and pick each wording from the localizer's language. Size labels test
 * for unmeasured and already counted entries before they print a number, so that a missing
 * measurement does not read as zero bytes.
 */
#include "UI/Codex/CodexInventoryTexts.h"

#include <algorithm>

#include "UI/Pages/ModuleWidgets.h"

namespace quarvel::codex_inventory_texts {
namespace {

using moduleWidgets::pick;

QString size(std::int64_t bytes, const Localizer& localizer) {
  return QString::fromStdString(localizer.fileBytes(bytes));
}

bool isPartial(const CodexFootprint& footprint) {
  return footprint.skipped > 0 || footprint.changed > 0 || footprint.limited;
}

}  // namespace

bool isEnglish(const Localizer& localizer) {
  return localizer.language() != AppLanguage::spanish;
}

QString status(const CodexInventoryReport& report, const Localizer& localizer) {
  const bool en = isEnglish(localizer);
  // Tested first, because a cancelled report may be partial as well and the cancellation is the
  // more exact reason.
  if (report.cancelled) {
    return pick(en, "Inventario cancelado · resultado parcial",
                "Inventory cancelled · partial result");
  }
  // Repeated links alone leave the inventory complete.
  if (isPartial(report.total)) return pick(en, "Inventario parcial", "Partial inventory");
  return pick(en, "Inventario terminado dentro del alcance", "Inventory finished within scope");
}

QString issueSummary(const CodexInventoryReport& report, const Localizer& localizer) {
  const bool en = isEnglish(localizer);
  const CodexFootprint& total = report.total;
  // A cancelled report answers "Yes" even when its total is not marked limited. With 3 skipped, 2
  // repeated links and nothing else the line reads "Omissions: 3 · Repeated links: 2 · Changes
  // detected: 0 · Limit/cancellation: No".
  const bool limited = total.limited || report.cancelled;
  return pick(en, "Omisiones", "Omissions") + ": " + QString::number(total.skipped) + " · " +
         pick(en, "Enlaces repetidos", "Repeated links") + ": " +
         QString::number(total.repeatedLinks) + " · " +
         pick(en, "Cambios detectados", "Changes detected") + ": " +
         QString::number(total.changed) + " · " +
         pick(en, "Límite/cancelación", "Limit/cancellation") + ": " +
         (limited ? pick(en, "Sí", "Yes") : QStringLiteral("No"));
}

QString footprintLabel(const CodexInventoryItem& item, const Localizer& localizer) {
  const bool en = isEnglish(localizer);
  // Must come before the footprint is read: an item that was not inspected has no measurement to
  // show.
  if (!item.inspected) {
    return pick(en, "Sin medir · límite/cancelación", "Not measured · limit/cancellation");
  }
  const CodexFootprint& footprint = item.footprint;
  // No file counted but at least one repeated link means the bytes were credited to another item.
  // With no files and no repeated links the size is printed as usual.
  if (footprint.files == 0 && footprint.repeatedLinks >= 1) {
    return pick(en, "Enlace ya contado en otro elemento", "Link already counted in another item");
  }
  QString label = size(footprint.logicalBytes, localizer);
  if (isPartial(footprint)) label += pick(en, " · parcial", " · partial");
  return label;
}

QString groupLabel(const std::vector<CodexInventoryItem>& items, const Localizer& localizer) {
  const bool en = isEnglish(localizer);
  // none_of is true for an empty list, so a group without items also reads as not measured.
  if (std::ranges::none_of(items, &CodexInventoryItem::inspected)) {
    return pick(en, "Sin medir · límite/cancelación", "Not measured · limit/cancellation");
  }
  // Unmeasured items add nothing but their limit; a saturated sum marks the
  // group limited.
  CodexFootprint sum;
  for (const CodexInventoryItem& item : items) sum += item.footprint;
  if (sum.files == 0 && sum.repeatedLinks >= 1) {
    return pick(en, "Enlaces ya contados en otra categoría",
                "Links already counted in another category");
  }
  QString label = size(sum.logicalBytes, localizer);
  if (isPartial(sum)) label += pick(en, " observados · parcial", " observed · partial");
  // The count covers the unmeasured items too: three items with one not inspected still read "3
  // root items".
  return label + " · " + QString::number(items.size()) + " " +
         pick(en, "elementos de la raíz", "root items");
}

QString failure(CodexInventoryError error, const Localizer& localizer) {
  const bool en = isEnglish(localizer);
  // Wrong folder and unopenable folder ask for different things from the user, so this error alone
  // has its own text.
  if (error == CodexInventoryError::unrecognized) {
    return pick(en,
                "No se reconoció una raíz de Codex en esa carpeta. No se consultó el contenido de "
                "archivos. Elige la ubicación correcta; no equivale a tamaño cero.",
                "That folder was not recognized as a Codex root. File contents were not "
                "inspected. Choose the correct location; this is not a zero size.");
  }
  return pick(en,
              "No se pudo abrir una raíz propia y verificable de Codex. Puede estar ausente, sin "
              "permisos o ser un enlace. Elige la carpeta real; no equivale a tamaño cero.",
              "Could not open an owned, verifiable Codex root. It may be missing, inaccessible or "
              "linked. Choose the actual folder; this is not a zero size.");
}

}  // namespace quarvel::codex_inventory_texts
