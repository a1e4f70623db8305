/*
 * Turns an interrupted move, a refusal or a count into the words shown to the user, in English or
 * Spanish by the flag each function takes. Fixed texts go through pick(); texts with a name, path
 * or number inside are templates filled with arg(). The functions that take a move choose by its
 * kind, its item state, its deletion flag and which fields are empty, so a row is put together
 * from several of them and their wordings have to agree. Nothing is kept between calls and nothing
 * is read from disk. An empty result, possible from place() and homeLine(), means there is no line
 * to show.
 */
#include "UI/TrashReview/InterruptedMovesTexts.h"

namespace quarvel::interrupted_move_texts {
namespace {

// Both texts are decoded as UTF-8, which the Spanish accents and signs such as “·” and “…” need;
// as Latin-1 they would come out garbled.
QString pick(bool english, const char* englishText, const char* spanish) {
  return QString::fromUtf8(english ? englishText : spanish);
}

// Also used for item names and backup ids. The bytes are read as UTF-8 and invalid ones are
// replaced, so the result is for display and may not lead back to the file.
QString path(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

QString heading(bool english) {
  return pick(english, "Interrupted moves", "Movimientos interrumpidos");
}

// The first text states where the items are, so it is true only if no row is in place, in Trash,
// deleted or a leftover. The caller has to work that out over the rows it shows; the second text
// leaves the place to each row and fits any mix.
QString introduction(bool allStagedMoves, bool english) {
  if (allStagedMoves) {
    return pick(english,
                "A move to Trash was cut short. Each item below is outside Trash, in a hidden "
                "recovery folder right beside where it was. Nothing here acts on its own: each "
                "button acts only when you press it, after checking everything again.",
                "Un envío a la Papelera se interrumpió. Cada elemento de esta lista está fuera de "
                "la Papelera, en una carpeta de recuperación oculta junto a su ubicación "
                "original. Nada se ejecuta solo: cada botón actúa solo cuando lo pulsas, tras "
                "comprobarlo todo de nuevo.");
  }
  return pick(english,
              "Quarvel found these operations cut short. Each one says where its item is now "
              "and what can be done. Nothing here acts on its own: each button acts only when "
              "you press it, after checking everything again.",
              "Quarvel encontró estas operaciones interrumpidas. Cada una indica dónde está "
              "ahora su elemento y qué se puede hacer. Nada se ejecuta solo: cada botón actúa "
              "solo cuando lo pulsas, tras comprobarlo todo de nuevo.");
}

QString reading(bool english) {
  return pick(english, "Reading interrupted moves…", "Leyendo movimientos interrumpidos…");
}

QString working(bool english) {
  return pick(english, "Processing · wait for completion", "Procesando · espera a que termine");
}

// Gives no cause, so it serves an error from the listing as well as the ETIMEDOUT of a read that
// ran out of time. The errno stays in InterruptedMovesModel::readError().
QString readFailed(bool english) {
  return pick(english, "The list of interrupted moves could not be read.",
              "No se pudo leer la lista de movimientos interrumpidos.");
}

// The substitute is for display. Code that must know whether a name was recorded has to test
// move.itemName itself, as putBackDone() and refusal() do.
QString itemName(const InterruptedMove& move, bool english) {
  if (!move.itemName.empty()) return path(move.itemName);
  return pick(english, "Unrecorded item", "Elemento sin registro");
}

// The order of the tests matters, as each one rules out a claim the later texts would make. The
// size comes already formatted and is ignored except in the last case.
QString kindLine(const InterruptedMove& move, bool english, const std::string& size) {
  // Tested before the name: a leftover with no recorded name would otherwise read “Unknown
  // contents”, though it is known to hold nothing of the user's.
  if (move.kind == InterruptedMove::Kind::leftover) {
    return pick(english, "Leftover · holds nothing of yours", "Restos · no contiene nada tuyo");
  }
  // Without a name or a readable record, isDirectory cannot be relied on, so the row does not say
  // folder or file either.
  if (move.itemName.empty() || move.kind == InterruptedMove::Kind::unreadable) {
    return pick(english, "Unknown contents", "Contenido desconocido");
  }
  // Nothing was looked into, or nothing tells where the item is: no size to
  // give (what the row holds is not measured, and 0 B would be untrue).
  if (move.kind == InterruptedMove::Kind::outOfReach ||
      move.item == InterruptedMove::Item::unknown) {
    return move.isDirectory ? pick(english, "Folder", "Carpeta") : pick(english, "File", "Archivo");
  }
  // The prefixes end with the separator, unlike the bare words above. A file with size "3 kB"
  // gives “File · 3 kB” in English and “Archivo · 3 kB” in Spanish.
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

// A missing date is std::nullopt, not an empty string: an empty string would still count as a date
// and leave “Started: ” with nothing after it. The date is shown as given, so the caller formats
// it for the language.
QString started(bool english, const std::optional<std::string>& date) {
  if (!date) return pick(english, "Start time: not recorded", "Hora de inicio: sin registro");
  return pick(english, "Started: ", "Iniciado: ") + QString::fromStdString(*date);
}

QString stagingFolder(const InterruptedMove& move, bool english) {
  return pick(english, "Recovery folder: ", "Carpeta de recuperación: ") + path(move.stagingPath);
}

// The promise that nothing of the user's is deleted rests on the removal being refused with
// RecoveryRefusal::notLeftover when the folder holds something else. If that condition changes,
// this text has to change with it.
QString leftoverNote(bool english) {
  return pick(english,
              "This recovery folder holds only Quarvel's own notes, nothing of yours. Removing "
              "it deletes only those notes.",
              "Esta carpeta de recuperación solo contiene notas propias de Quarvel, nada tuyo. "
              "Quitarla elimina solo esas notas.");
}

// The item's state decides first; the kind of the move matters only when that state is unknown.
// “Below” in these texts refers to other lines of the same row, such as those of stagingFolder()
// and backupLine(), so they have to be shown after this one.
QString place(const InterruptedMove& move, bool english) {
  using Item = InterruptedMove::Item;
  switch (move.item) {
    case Item::inPlace:
      return pick(english, "Where it is: still in its place; the operation stopped before it left.",
                  "Dónde está: sigue en su sitio; la operación se detuvo antes de que saliera.");
    case Item::staged:
      // A deletion may have removed part of the item before it stopped, so the text speaks of what
      // is left instead of the whole item, in line with deletion().
      if (move.deletion) {
        return pick(english, "Where it is: what is left of it, in the hidden recovery folder below.",
                    "Dónde está: lo que queda, en la carpeta de recuperación oculta indicada abajo.");
      }
      return pick(english, "Where it is: in the hidden recovery folder below, outside Trash.",
                  "Dónde está: en la carpeta de recuperación oculta indicada abajo, fuera de la "
                  "Papelera.");
    // Shows trashName, the name to look for in Trash, which need not be the item's own name.
    case Item::inTrash:
      return (english ? QStringLiteral("Where it is: already in Trash, as “%1”.")
                      : QStringLiteral("Dónde está: ya en la Papelera, como «%1»."))
          .arg(path(move.trashName));
    case Item::deleted:
      return pick(english, "Where it is: deleted after its backup; the backup below holds it.",
                  "Dónde está: eliminado tras su respaldo; lo conserva el respaldo indicado "
                  "abajo.");
    // Leaves the switch for the two endings below. There is no default, so a compiler that checks
    // enum switches can point out a state added later.
    case Item::unknown: break;
  }
  // These two kinds have texts of their own, outOfReach() and unreadable(), which already explain
  // why the place is not known. A second line saying that Quarvel cannot tell would add nothing.
  if (move.kind == InterruptedMove::Kind::outOfReach ||
      move.kind == InterruptedMove::Kind::unreadable) {
    return {};
  }
  return pick(english, "Where it is: Quarvel cannot tell.", "Dónde está: Quarvel no puede saberlo.");
}

// Names putBackPath, not originalPath, because the recorded location no longer leads to that
// folder. Neither the folder state nor an empty path is tested here, so this is for moves whose
// folder is Folder::moved and whose new path is known.
QString movedFolder(const InterruptedMove& move, bool english) {
  return (english ? QStringLiteral("The folder that held it was moved or renamed. Put back "
                                   "returns it there: %1")
                  : QStringLiteral("La carpeta que lo contenía se movió o cambió de nombre. "
                                   "Devolverlo a su sitio lo deja allí: %1"))
      .arg(path(move.putBackPath));
}

// The path shown is where the recovery folder was last known to be, not where the item is. The
// kind is not tested here; the caller picks this text for Kind::outOfReach.
QString outOfReach(const InterruptedMove& move, bool english) {
  return (english ? QStringLiteral("The folder that held it was moved or renamed, and Quarvel "
                                   "did not find its recovery folder nearby. Last known place: "
                                   "%1")
                  : QStringLiteral("La carpeta que lo contenía se movió o cambió de nombre, y "
                                   "Quarvel no encontró cerca su carpeta de recuperación. "
                                   "Último lugar conocido: %1"))
      .arg(path(move.stagingPath));
}

// Shows the path of the record instead of the item, since with an unreadable record that file is
// what the user can go and look at.
QString unreadable(const InterruptedMove& move, bool english) {
  return (english ? QStringLiteral("Quarvel cannot read its record of this operation, so it "
                                   "acts on nothing for it. The record: %1")
                  : QStringLiteral("Quarvel no puede leer su registro de esta operación, así "
                                   "que no actúa sobre ella. El registro: %1"))
      .arg(path(move.recordPath));
}

QString deletion(const InterruptedMove& move, bool english) {
  // The warning belongs to the staged state, where putting back is on offer and may return an
  // incomplete item. In the other states the short text is enough, and place() tells where the
  // item is.
  if (move.item == InterruptedMove::Item::staged) {
    return pick(english,
                "A deletion after a backup was interrupted. Part of the item may already be "
                "deleted: putting it back returns only what is left.",
                "Se interrumpió una eliminación tras un respaldo. Puede que una parte del "
                "elemento ya se haya eliminado: al devolverlo solo vuelve lo que queda.");
  }
  return pick(english, "A deletion after a backup was interrupted.",
              "Se interrumpió una eliminación tras un respaldo.");
}

QString backupLine(const InterruptedMove& move, bool english) {
  // Without a path there is nothing to point to, so the id is not shown alone. The text says that
  // the backup is not recorded here, not that there is none.
  if (move.backupPath.empty()) {
    return pick(english, "The backup that holds it is not recorded here.",
                "El respaldo que lo conserva no consta aquí.");
  }
  // Both values go into one arg() call, which replaces the markers in a single pass. With path
  // "/b/%2" and id "7" the result reads “/b/%2 (backup 7)”; two chained calls would also replace
  // the %2 inside the path and give “/b/7 (backup 7)”.
  return (english ? QStringLiteral("The backup that holds all of it: %1 (backup %2)")
                  : QStringLiteral("El respaldo que lo conserva entero: %1 (respaldo %2)"))
      .arg(path(move.backupPath), path(move.backupId));
}

// The path is appended to a prefix, not put into a template, so percent signs in a folder name
// need no care.
QString changedFolder(const std::string& folder, bool english) {
  return pick(english, "Skipped because it changed while being read: ",
              "Omitida porque cambió durante la lectura: ") +
         path(folder);
}

QString putBackButton(bool english) {
  return pick(english, "Put back", "Devolver a su sitio");
}

// The counterpart of putBackButton() for a deletion cut short while its item is staged. It keeps
// to the wording of deletion(), so the button does not promise the whole item.
QString putBackWhatIsLeftButton(bool english) {
  return pick(english, "Put back what is left", "Devolver lo que queda");
}

QString showWhereItWasButton(bool english) {
  return pick(english, "Show where it was", "Mostrar dónde estaba");
}

QString restoreBackupButton(bool english) {
  return pick(english, "Restore from this backup…", "Restaurar desde este respaldo…");
}

QString removeLeftoverButton(bool english) {
  return pick(english, "Remove leftover", "Quitar restos");
}

QString revealButton(bool english) {
  return pick(english, "Show folder in file manager", "Mostrar carpeta en el gestor de archivos");
}

// Used when all that is known is a name, or not even that. An empty name gets a sentence without
// quotes, not a pair of empty ones.
QString putBackDone(const std::string& itemName, bool english) {
  if (itemName.empty()) {
    return pick(english, "Put back at its original location.", "Devuelto a su ubicación original.");
  }
  return (english ? QStringLiteral("“%1” is back at its original location.")
                  : QStringLiteral("«%1» volvió a su ubicación original."))
      .arg(path(itemName));
}

// Picks the most telling result the move allows and falls back to the text by name. It reads the
// move as it was listed before the action, which InterruptedMovesModel keeps in
// ActionResult::listed, since a fresh listing may no longer have it.
QString putBackDone(const InterruptedMove& move, bool english) {
  // Tested first, because the user must learn that the item may be incomplete and that the backup
  // has all of it.
  if (move.deletion && !move.itemName.empty()) {
    return (english ? QStringLiteral("What was left of “%1” is back at its original location. "
                                     "The backup holds all of it.")
                    : QStringLiteral("Lo que quedaba de «%1» volvió a su ubicación original. El "
                                     "respaldo lo conserva entero."))
        .arg(path(move.itemName));
  }
  // The new path is given because the item did not return to the location the user remembers. Both
  // conditions are needed: a moved folder without a known path has nothing to name here.
  if (move.folder == InterruptedMove::Folder::moved && !move.putBackPath.empty()) {
    return (english ? QStringLiteral("“%1” is back, in the folder that now holds it: %2")
                    : QStringLiteral("«%1» volvió a su sitio, en la carpeta que ahora lo "
                                     "contiene: %2"))
        .arg(path(move.itemName), path(move.putBackPath));
  }
  // Passes a std::string and so reaches the overload above, not this function again.
  return putBackDone(move.itemName, english);
}

QString leftoverRemoved(bool english) {
  return pick(english, "Leftover removed. Nothing of yours was touched.",
              "Restos eliminados. No se tocó nada tuyo.");
}

// Serves both actions, so each text has to make sense without knowing which button was pressed.
// “Running” and “nameTaken” advise trying again, because waiting or renaming clears the cause; the
// others do not, and most send the user to the file manager to look.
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
    // This reason and the next two differ in what no longer matches: the recovery folder itself,
    // the folder that held the item, or the folder named by the recovery note.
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
    // Says that nothing was removed, not moved, because this reason answers an attempt to remove a
    // leftover.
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
    // Ends in the general text after the switch, as would a value that no case names, so the
    // function never returns an empty reason.
    case RecoveryRefusal::failed: break;
  }
  return pick(english,
              "The system refused the operation. Nothing was moved. Check the folder in the file "
              "manager.",
              "El sistema rechazó la operación. No se movió nada. Revisa la carpeta en el gestor "
              "de archivos.");
}

// Puts the item's name before the reason and falls back to the bare reason without one. For
// "a.txt" and noItem it gives “a.txt”: followed by the sentence that the item is no longer in the
// recovery folder. One arg() call fills both, so a name that contains "%2" stays as it is.
QString refusal(RecoveryRefusal reason, const std::string& itemName, bool english) {
  if (itemName.empty()) return refusal(reason, english);
  return (english ? QStringLiteral("“%1”: %2") : QStringLiteral("«%1»: %2"))
      .arg(path(itemName), refusal(reason, english));
}

QString journalRefusal(const MoveJournalRefusal& refusal, bool english) {
  // Holds the end of a sentence whose subject, the folder, comes from the template below. Each
  // text therefore starts in lower case with a verb, or in Spanish a phrase that can follow the
  // folder, and brings its own full stop. A new problem needs wording of that shape in both
  // languages.
  QString why;
  switch (refusal.problem) {
    // Returns a whole sentence at once, because with no folder known the template would have no
    // path to name.
    case MoveJournalProblem::missing:
      return pick(english,
                  "No move or deletion can start: Quarvel does not know where to keep its "
                  "records of them.",
                  "No puede empezar ningún movimiento ni eliminación: Quarvel no sabe dónde "
                  "guardar sus registros.");
    case MoveJournalProblem::link:
      why = pick(english, "is a link to another place. Put a folder of your own there.",
                 "es un enlace a otro lugar. Pon allí una carpeta propia.");
      break;
    case MoveJournalProblem::notFolder:
      why = pick(english, "is not a folder.", "no es una carpeta.");
      break;
    case MoveJournalProblem::notOwned:
      why = pick(english, "belongs to another user.", "pertenece a otro usuario.");
      break;
    // The Spanish text changes its subject to the other users and refers back to the folder with
    // “modificarla”, so it still follows the path in the template.
    case MoveJournalProblem::shared:
      why = pick(english,
                 "can be changed by other users. Make it private: only you may read and write "
                 "it.",
                 "otros usuarios pueden modificarla. Hazla privada: que solo tú puedas leerla y "
                 "escribir en ella.");
      break;
    // This case, the full drive and the unwritable folder are kept apart because the way out
    // differs: another drive or mount, more free space, or the folder's own permissions.
    case MoveJournalProblem::readOnly:
      why = pick(english,
                 "is on a drive that can only be read. Quarvel needs to write there before it "
                 "moves or deletes anything.",
                 "está en una unidad de solo lectura. Quarvel necesita escribir allí antes de "
                 "mover o eliminar nada.");
      break;
    case MoveJournalProblem::full:
      why = pick(english, "is on a drive that is full. Free some space on it and try again.",
                 "está en una unidad llena. Libera espacio en ella y vuelve a intentarlo.");
      break;
    case MoveJournalProblem::unwritable:
      why = pick(english, "cannot be written.", "no se puede escribir.");
      break;
  }
  // For the folder "/data/moves" and notFolder the English text ends “records them, /data/moves,
  // is not a folder.” The path and the reason are filled in together, so a percent sign in the
  // path cannot catch the reason.
  return (english ? QStringLiteral("No move or deletion can start: the folder where Quarvel "
                                   "records them, %1, %2")
                  : QStringLiteral("No puede empezar ningún movimiento ni eliminación: la "
                                   "carpeta donde Quarvel los registra, %1, %2"))
      .arg(path(refusal.folder), why);
}

// “Left alone” tells the user that the entry was neither read as a record nor removed, so the text
// fits only entries that are skipped.
QString notRecord(const std::string& entry, bool english) {
  return (english ? QStringLiteral("Not a record of yours, left alone: %1")
                  : QStringLiteral("No es un registro tuyo; se deja como está: %1"))
      .arg(path(entry));
}

// Counts the entries not named one by one: with 12 in all and 3 shown, the caller passes 9. A
// plain %1 ignores the locale, so 1200 appears without a thousands separator.
QString moreNotRecords(std::size_t more, bool english) {
  return (english ? QStringLiteral("…and %1 more that are not records of yours, left alone.")
                  : QStringLiteral("…y %1 más que no son registros tuyos; se dejan como están."))
      .arg(more);
}

QString journalTopLine(bool english) {
  return pick(english, "Moves and deletions cannot start now · See why",
              "Ahora no pueden empezar movimientos ni eliminaciones · Ver por qué");
}

// The number stands after a colon, so one wording fits 1 as well as 5 and neither language needs a
// plural form. homeLine() does the same.
QString topLine(int moves, bool english) {
  return (english ? QStringLiteral("Interrupted operations to check: %1 · Show them")
                  : QStringLiteral("Operaciones interrumpidas por revisar: %1 · Mostrarlas"))
      .arg(moves);
}

// Gives one line at most, and items come before leftovers because they are the user's own. With 2
// items and 3 leftovers it speaks of the 2 items alone; the leftovers get their line once no item
// remains. With both at 0 the result is empty.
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
