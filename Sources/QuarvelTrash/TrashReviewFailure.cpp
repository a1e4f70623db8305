/*
 * Turns a refused review into text: one table holds, for each reason, its stored name and its
 * sentence in English and Spanish. The numeric value of a reason is its index in that table, which
 * a compile-time check guards, so toString and message pick a row directly while the reverse
 * lookup searches the names. The wrapping functions bring other errors into the same failure type,
 * from which message builds the shown line. There is no mutable state, so the calls may come in
 * any order.
 */
#include "QuarvelTrash/TrashReviewFailure.h"

namespace quarvel {
namespace {

using Reason = TrashReviewFailure::Reason;

// One row of the table. The views point at string literals, which live as long as the program, so
// toString can hand one out without copying it.
struct ReasonText {
  Reason reason;
  // Compared byte for byte when a stored reason is read back, so renaming one makes texts stored
  // under the old name give no reason.
  std::string_view name;
  // The limits quoted in the sentences (2,000 entries, 12 levels, two seconds) are plain text, not
  // built from the TrashDemoEngine constants that the walk checks, so a changed limit needs both
  // languages edited as well.
  std::string_view english;
  std::string_view spanish;
};

// In the order of the cases.
constexpr std::array<ReasonText, TrashReviewFailure::reasonCount> texts = {{
    {Reason::scope, "scope",
     "The location is protected, is not local or does not meet the required permissions.",
     "La ubicación está protegida, no es local o no cumple los permisos requeridos."},
    {Reason::changed, "changed", "The folder or its contents changed since verification. Rescan.",
     "La carpeta o su contenido cambió desde la comprobación. Vuelve a analizar."},
    {Reason::hidden, "hidden",
     "Contains a hidden item protected by this version. It is not necessarily a system file or "
     "junk.",
     "Incluye un elemento oculto que esta versión protege. No es necesariamente un archivo del "
     "sistema ni basura."},
    {Reason::package, "package", "Contains a protected application, library or package.",
     "Incluye una aplicación, biblioteca o paquete protegido."},
    {Reason::symlink, "symlink",
     "Contains a symbolic link. This version cannot move folders containing them.",
     "Incluye un enlace simbólico. Esta versión no permite mover carpetas que los contengan."},
    {Reason::hardLink, "hardLink", "Contains a hard-linked file, unsupported in this version.",
     "Incluye un archivo con enlaces duros; no se admite en esta versión."},
    {Reason::permissions, "permissions",
     "Does not meet the ownership and permissions policy. Do not automatically change "
     "permissions to bypass this protection.",
     "No cumple la política de propietario y permisos. No cambies permisos automáticamente para "
     "saltar esta protección."},
    {Reason::ownership, "ownership",
     "An item is owned by another user. Quarvel does not request administrator privileges to "
     "move it.",
     "El propietario de un elemento no es el usuario actual. Quarvel no solicita permisos de "
     "administrador para moverlo."},
    {Reason::sharedWrite, "sharedWrite",
     "Permissions allow group or other users to write. This copy blocks it to reduce concurrent "
     "changes, even if the file manager can move it. No permissions were changed.",
     "Los permisos permiten escritura a grupo u otros usuarios. Esta copia lo bloquea para "
     "reducir cambios concurrentes, aunque el gestor de archivos pueda permitir moverlo. No se "
     "cambiaron "
     "permisos."},
    {Reason::locked, "locked",
     "The item has a lock or protection flag. Quarvel does not unlock it or request "
     "administrator privileges.",
     "El elemento tiene una marca de bloqueo o protección. Quarvel no lo desbloquea ni solicita "
     "privilegios de administrador."},
    {Reason::volume, "volume", "Some contents belong to another filesystem.",
     "Parte del contenido pertenece a otro sistema de archivos."},
    {Reason::unreadable, "unreadable",
     "Could not read or verify all contents. Access may be missing or the folder may have "
     "changed.",
     "No se pudo leer o verificar todo el contenido. Puede faltar acceso o haber cambiado la "
     "carpeta."},
    {Reason::specialFile, "specialFile", "Contains a file type unsupported by the review.",
     "Incluye un tipo de archivo no compatible con la revisión."},
    {Reason::entryLimit, "entryLimit",
     "Review exceeded 2,000 entries. Size scans and Trash review have different limits; choose "
     "a smaller subfolder.",
     "La revisión superó 2,000 entradas. El análisis de tamaños y la revisión para Papelera "
     "tienen límites diferentes; elige una subcarpeta menor."},
    {Reason::depthLimit, "depthLimit",
     "Review exceeded 12 folder levels. Choose a more specific subfolder.",
     "La revisión superó 12 niveles de carpetas. Elige una subcarpeta más específica."},
    {Reason::timeLimit, "timeLimit",
     "Review exceeded two seconds. Choose a smaller subfolder; rescanning does not increase this "
     "limit.",
     "La revisión superó dos segundos. Elige una subcarpeta menor; repetir el análisis no amplía "
     "este límite."},
    {Reason::metadataLimit, "metadataLimit",
     "Review exceeded its metadata budget. Choose a smaller subfolder; a partially reviewed tree "
     "is not moved.",
     "La revisión superó su presupuesto de metadatos. Elige una subcarpeta menor; no se mueve un "
     "árbol parcialmente revisado."},
    {Reason::sizeOverflow, "sizeOverflow", "Could not calculate size reliably.",
     "No se pudo calcular el tamaño de forma fiable."},
}};

// A row left out shifts the ones after it, so their index no longer matches. If the table ends
// early, the remaining rows are zero-filled and read as scope, value 0, which fails at any index
// above 0.
constexpr bool inCaseOrder() {
  for (std::size_t index = 0; index < texts.size(); ++index) {
    if (static_cast<std::size_t>(texts[index].reason) != index) return false;
  }
  return true;
}
// A new reason needs a row at its own position and reasonCount raised by one. The check walks as
// many rows as that count, so it cannot notice a reason appended while the count stays the same.
static_assert(inCaseOrder(), "one text per reason, in the order of the cases");

// The index is not checked, so the reason must be one of the declared cases. Reason::hidden, for
// example, has the value 2 and picks the third row.
const ReasonText& textOf(Reason reason) {
  return texts[static_cast<std::size_t>(reason)];
}

}  // namespace

std::string_view toString(TrashReviewFailure::Reason reason) {
  return textOf(reason).name;
}

// The match is exact and case-sensitive: "hardLink" gives Reason::hardLink, while "hardlink" or an
// empty text runs through the whole table without a match.
std::optional<TrashReviewFailure::Reason> trashReviewReasonFromString(std::string_view text) {
  for (const ReasonText& entry : texts) {
    if (entry.name == text) return entry.reason;
  }
  return std::nullopt;
}

std::string TrashReviewFailure::message(bool english, bool includeNoMoveNotice) const {
  std::string text = "\u00AB" + folder + "\u00BB";
  // An empty path means the picked folder itself, already named between the quotation marks, so it
  // is treated like an absent one. With folder "Photos" and path "raw/old" the line starts
  // «Photos» · raw/old: and with an empty path «Photos»: instead.
  if (relativePath && !relativePath->empty()) text.append(" \u00B7 ").append(*relativePath);
  text.append(": ");
  const ReasonText& entry = textOf(reason);
  text.append(english ? entry.english : entry.spanish);
  if (includeNoMoveNotice) {
    // Each notice begins with the space that parts it from the sentence before it.
    text.append(english ? " No items were moved during preparation."
                        : " No se movió ningún elemento durante esta preparación.");
  }
  return text;
}

// The failure already names its entry, so the second argument is left unnamed and ignored.
TrashReviewFailure TrashReviewFailure::wrapping(const TrashReviewFailure& failure,
                                                std::string_view) {
  return failure;
}

// For a TrashSafetyError this overload wins over the header's template, because a non-template
// function is preferred when both match equally well; without it the error would become
// unreadable.
TrashReviewFailure TrashReviewFailure::wrapping(TrashSafetyError error, std::string_view folder) {
  // Kept only if the error holds a value outside the four cases. With no default label, a compiler
  // can warn about a case that was added but not handled.
  Reason reason = Reason::scope;
  switch (error) {
    case TrashSafetyError::scope: reason = Reason::scope; break;
    case TrashSafetyError::changed: reason = Reason::changed; break;
    case TrashSafetyError::unsupported: reason = Reason::specialFile; break;
    case TrashSafetyError::budget: reason = Reason::entryLimit; break;
  }
  return {reason, std::string(folder), std::nullopt};
}

}  // namespace quarvel
