#include "UI/TrashReview/InterruptedMovesTexts.h"

namespace quarvel::interrupted_move_texts {
namespace {

QString pick(bool english, const char* englishText, const char* spanish) {
  return QString::fromUtf8(english ? englishText : spanish);
}

QString path(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

QString heading(bool english) {
  return pick(english, "Interrupted moves", "Movimientos interrumpidos");
}

QString introduction(bool english) {
  return pick(english,
              "A move to Trash was cut short. Each item below is outside Trash, in a hidden "
              "recovery folder right beside where it was. Nothing here acts on its own: each "
              "button acts only when you press it, after checking everything again.",
              "Un envío a la Papelera se interrumpió. Cada elemento de esta lista está fuera de "
              "la Papelera, en una carpeta de recuperación oculta junto a su ubicación original. "
              "Nada se ejecuta solo: cada botón actúa solo cuando lo pulsas, tras comprobarlo "
              "todo de nuevo.");
}

QString reading(bool english) {
  return pick(english, "Reading interrupted moves…", "Leyendo movimientos interrumpidos…");
}

QString working(bool english) {
  return pick(english, "Processing · wait for completion", "Procesando · espera a que termine");
}

QString readFailed(bool english) {
  return pick(english, "The list of interrupted moves could not be read.",
              "No se pudo leer la lista de movimientos interrumpidos.");
}

QString itemName(const InterruptedMove& move, bool english) {
  if (!move.itemName.empty()) return path(move.itemName);
  return pick(english, "Unrecorded item", "Elemento sin registro");
}

QString kindLine(const InterruptedMove& move, bool english, const std::string& size) {
  if (move.kind == InterruptedMove::Kind::leftover) {
    return pick(english, "Leftover · holds nothing of yours", "Restos · no contiene nada tuyo");
  }
  if (move.itemName.empty()) {
    return pick(english, "Unknown contents", "Contenido desconocido");
  }
  return (move.isDirectory ? pick(english, "Folder · ", "Carpeta · ")
                           : pick(english, "File · ", "Archivo · ")) +
         QString::fromStdString(size);
}

QString originalPath(const InterruptedMove& move, bool english) {
  if (move.originalPath.empty()) {
    return pick(english, "Original location: not recorded", "Ubicación original: sin registro");
  }
  return pick(english, "Original location: ", "Ubicación original: ") + path(move.originalPath);
}

QString started(bool english, const std::optional<std::string>& date) {
  if (!date) return pick(english, "Start time: not recorded", "Hora de inicio: sin registro");
  return pick(english, "Started: ", "Iniciado: ") + QString::fromStdString(*date);
}

QString stagingFolder(const InterruptedMove& move, bool english) {
  return pick(english, "Recovery folder: ", "Carpeta de recuperación: ") + path(move.stagingPath);
}

QString leftoverNote(bool english) {
  return pick(english,
              "This recovery folder holds only Quarvel's own notes; your item already left it. "
              "Removing it deletes only those notes.",
              "Esta carpeta de recuperación solo contiene notas propias de Quarvel; tu elemento "
              "ya salió de ella. Quitarla elimina solo esas notas.");
}

QString changedFolder(const std::string& folder, bool english) {
  return pick(english, "Skipped because it changed while being read: ",
              "Omitida porque cambió durante la lectura: ") +
         path(folder);
}

QString putBackButton(bool english) {
  return pick(english, "Put back", "Devolver a su sitio");
}

QString removeLeftoverButton(bool english) {
  return pick(english, "Remove leftover", "Quitar restos");
}

QString revealButton(bool english) {
  return pick(english, "Show folder in file manager", "Mostrar carpeta en el gestor de archivos");
}

QString putBackDone(const std::string& itemName, bool english) {
  if (itemName.empty()) {
    return pick(english, "Put back at its original location.", "Devuelto a su ubicación original.");
  }
  return (english ? QStringLiteral("“%1” is back at its original location.")
                  : QStringLiteral("«%1» volvió a su ubicación original."))
      .arg(path(itemName));
}

QString leftoverRemoved(bool english) {
  return pick(english, "Leftover removed. Nothing of yours was touched.",
              "Restos eliminados. No se tocó nada tuyo.");
}

QString refusal(RecoveryRefusal reason, bool english) {
  switch (reason) {
    case RecoveryRefusal::notFound:
      return pick(english, "This interrupted move is no longer there. Nothing was moved.",
                  "Este movimiento interrumpido ya no está. No se movió nada.");
    case RecoveryRefusal::running:
      return pick(english,
                  "This move is still running. Nothing was moved. Wait until it ends, then try "
                  "again.",
                  "Este movimiento sigue en curso. No se movió nada. Espera a que termine y "
                  "vuelve a intentarlo.");
    case RecoveryRefusal::changed:
      return pick(english,
                  "The recovery folder changed since it was read. Nothing was moved. Check it in "
                  "the file manager.",
                  "La carpeta de recuperación cambió desde que se leyó. No se movió nada. "
                  "Revísala en el gestor de archivos.");
    case RecoveryRefusal::parentChanged:
      return pick(english,
                  "The folder that held the item changed: it is no longer the recorded one. "
                  "Nothing was moved. Check it in the file manager.",
                  "La carpeta que contenía el elemento cambió: ya no es la registrada. No se "
                  "movió nada. Revísala en el gestor de archivos.");
    case RecoveryRefusal::receiptElsewhere:
      return pick(english,
                  "The recovery note names another folder. Nothing was moved. Check the item in "
                  "the file manager and put it back yourself.",
                  "El registro de recuperación indica otra carpeta. No se movió nada. Revisa el "
                  "elemento en el gestor de archivos y devuélvelo tú mismo.");
    case RecoveryRefusal::nameTaken:
      return pick(english,
                  "Something else already has this name at the original location. Nothing was "
                  "moved or overwritten. Rename or move that other item, then try again.",
                  "Otro elemento ya tiene este nombre en la ubicación original. No se movió ni se "
                  "sobrescribió nada. Cambia el nombre del otro elemento o muévelo y vuelve a "
                  "intentarlo.");
    case RecoveryRefusal::notLeftover:
      return pick(english,
                  "The recovery folder now holds something that is not Quarvel's. Nothing was "
                  "removed. Check it in the file manager.",
                  "La carpeta de recuperación contiene ahora algo ajeno a Quarvel. No se eliminó "
                  "nada. Revísala en el gestor de archivos.");
    case RecoveryRefusal::noItem:
      return pick(english,
                  "The item is no longer in the recovery folder. Nothing was moved. Check it in "
                  "the file manager.",
                  "El elemento ya no está en la carpeta de recuperación. No se movió nada. "
                  "Revísala en el gestor de archivos.");
    case RecoveryRefusal::failed: break;
  }
  return pick(english,
              "The system refused the operation. Nothing was moved. Check the folder in the file "
              "manager.",
              "El sistema rechazó la operación. No se movió nada. Revisa la carpeta en el gestor "
              "de archivos.");
}

QString homeLine(int items, int leftovers, bool english) {
  if (items > 0) {
    return (english ? QStringLiteral("Items an interrupted move left outside Trash: %1. Open "
                                     "Trash to put them back.")
                    : QStringLiteral("Elementos que un movimiento interrumpido dejó fuera de la "
                                     "Papelera: %1. Abre Papelera para devolverlos a su sitio."))
        .arg(items);
  }
  if (leftovers > 0) {
    return (english ? QStringLiteral("Recovery folders an interrupted move left, with nothing of "
                                     "yours: %1. Open Trash to remove them.")
                    : QStringLiteral("Carpetas de recuperación sin nada tuyo que dejó un "
                                     "movimiento interrumpido: %1. Abre Papelera para quitarlas."))
        .arg(leftovers);
  }
  return {};
}

}  // namespace quarvel::interrupted_move_texts
