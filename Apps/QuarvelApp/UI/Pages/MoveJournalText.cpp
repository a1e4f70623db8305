/*
 * Chooses among four fixed messages, by operation and language, that say nothing was deleted or
 * moved because its record could not be written.
 */
#include "UI/Pages/MoveJournalText.h"

namespace quarvel {

// Nothing is checked here, so the caller must use this only when no item has been touched. The
// deletion texts return first; what follows is for moves. The English and Spanish of each pair say
// the same thing and need to change together.
QString notRecordedText(bool deletion, bool english) {
  if (deletion) {
    return english ? QStringLiteral(
                         "Nothing was deleted: Quarvel could not write its record of this "
                         "deletion, which it keeps so that an interrupted one can always be found "
                         "and put back. The Trash page says why.")
                   : QStringLiteral(
                         "No se eliminó nada: Quarvel no pudo escribir el registro de esta "
                         "eliminación, que guarda para poder encontrar y devolver a su sitio "
                         "cualquiera que se interrumpa. La página Papelera indica el motivo.");
  }
  return english ? QStringLiteral(
                       "Nothing was moved: Quarvel could not write its record of this move, "
                       "which it keeps so that an interrupted one can always be found and put "
                       "back. The Trash page says why.")
                 : QStringLiteral(
                       "No se movió nada: Quarvel no pudo escribir el registro de este "
                       "movimiento, que guarda para poder encontrar y devolver a su sitio "
                       "cualquiera que se interrumpa. La página Papelera indica el motivo.");
}

}  // namespace quarvel
