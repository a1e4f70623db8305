/*
 * Composes the messages, in English or Spanish, that tell the user about a hidden folder left by
 * an interrupted move and send them to the Trash page. Some functions take the held item from the
 * caller, while others ask RecoveryFolderItems::of for it. In both cases an empty item means that
 * no name is known, and the wording changes to suit. The functions keep no state, so a text is
 * only as current as the item it was built from.
 */
#include "UI/Pages/RecoveryFolderText.h"

#include "QuarvelSystem/RecoveryFolderItems.h"

namespace quarvel {

// Looks the item up on each call and leaves the wording to the overload below. A caller that
// already has the item can use that overload directly and skip the lookup.
QString recoveryFolderText(const std::string& folder, bool english) {
  return recoveryFolderText(folder, RecoveryFolderItems::of(folder), english);
}

QString recoveryFolderText(const std::string& folder, const std::string& item, bool english) {
  const QString path = QString::fromStdString(folder);
  // With no name to show, the text says only that the folder may hold data and asks for a check,
  // instead of promising an item to put back. It has a single placeholder, the folder.
  if (item.empty()) {
    return (english ? QStringLiteral(
                          "An interrupted move to Trash left the hidden recovery folder %1, which "
                          "may hold your data. Check it on the Trash page. Until then nothing "
                          "beside that folder can be selected, so nothing else moves before your "
                          "data is safe.")
                    : QStringLiteral(
                          "Un envío a la Papelera interrumpido dejó la carpeta de recuperación "
                          "oculta %1, que puede contener tus datos. Revísala en la página "
                          "Papelera. Hasta entonces no se puede seleccionar nada junto a esa "
                          "carpeta, para que nada más se mueva antes de que tus datos estén a "
                          "salvo."))
        .arg(path);
  }
  // The item is %2 although it comes first in the sentence, because the numbers follow the order
  // of the arguments below. With folder “/data/.r” and item “Notes” the text reads: left “Notes”
  // outside Trash, in the hidden recovery folder /data/.r. Both values go in with one arg() call,
  // so a percent sign followed by a digit in the path is not taken for the second placeholder.
  return (english ? QStringLiteral(
                        "An interrupted move to Trash left “%2” outside Trash, in the hidden "
                        "recovery folder %1. Put it back from the Trash page. Until then nothing "
                        "beside that folder can be selected, so nothing else moves before your "
                        "item is safe.")
                  : QStringLiteral(
                        "Un envío a la Papelera interrumpido dejó «%2» fuera de la Papelera, en "
                        "la carpeta de recuperación oculta %1. Devuélvelo a su sitio desde la "
                        "página Papelera. Hasta entonces no se puede seleccionar nada junto a esa "
                        "carpeta, para que nada más se mueva antes de que tu elemento esté a "
                        "salvo."))
      .arg(path, QString::fromStdString(item));
}

// Has no overload that takes a known item, so each call does its own lookup.
QString recoveryInProjectText(const std::string& folder, bool english) {
  const QString path = QString::fromStdString(folder);
  const std::string item = RecoveryFolderItems::of(folder);
  // The same split as in recoveryFolderText: an unnamed item gets “may hold your data” and a
  // request to check, a named one gets a request to put it back.
  if (item.empty()) {
    return (english ? QStringLiteral("An interrupted move left a hidden recovery folder in this "
                                     "project, which may hold your data: %1. Check it on the "
                                     "Trash page before cleaning here again.")
                    : QStringLiteral("Un movimiento interrumpido dejó en este proyecto una "
                                     "carpeta de recuperación oculta que puede contener tus "
                                     "datos: %1. Revísala en la página Papelera antes de volver "
                                     "a limpiar aquí."))
        .arg(path);
  }
  // Here too %1 is the folder and %2 the item, in both languages, so the one arg() call serves
  // either text.
  return (english ? QStringLiteral("An interrupted move left “%2” in a hidden recovery folder "
                                   "of this project: %1. Put it back from the Trash page before "
                                   "cleaning here again.")
                  : QStringLiteral("Un movimiento interrumpido dejó «%2» en una carpeta de "
                                   "recuperación oculta de este proyecto: %1. Devuélvelo a su "
                                   "sitio desde la página Papelera antes de volver a limpiar "
                                   "aquí."))
      .arg(path, QString::fromStdString(item));
}

QString openTrashPageButton(bool english) {
  return english ? QStringLiteral("Open the Trash page") : QStringLiteral("Abrir la página Papelera");
}

// The text quotes a button by its label in each language, so renaming that button means changing
// the quote here as well.
QString recoveryResolvedNote(bool english) {
  return english ? QStringLiteral("An interrupted move in this folder was dealt with on the "
                                  "Trash page, so this result is out of date. Press “Scan "
                                  "folder” to read the folder again.")
                 : QStringLiteral("Se resolvió en la página Papelera un movimiento interrumpido "
                                  "de esta carpeta, así que este resultado ya no está al día. "
                                  "Pulsa «Analizar carpeta» para volver a leer la carpeta.");
}

// Names no folder itself, as it introduces a list. The limit of 20 is written into both texts
// rather than passed in, so it has to be kept equal to the limit the list really uses.
QString recoveryFoldersNote(bool english) {
  return english ? QStringLiteral(
                       "An interrupted move to Trash left these hidden recovery folders here, "
                       "outside Trash. Put their items back from the Trash page. Until then "
                       "nothing in this folder can be selected, so nothing else moves before "
                       "your items are safe. Up to 20 are shown within the observed scope.")
                 : QStringLiteral(
                       "Un envío a la Papelera interrumpido dejó aquí estas carpetas de "
                       "recuperación ocultas, fuera de la Papelera. Devuelve sus elementos a su "
                       "sitio desde la página Papelera. Hasta entonces no se puede seleccionar "
                       "nada en esta carpeta, para que nada más se mueva antes de que tus "
                       "elementos estén a salvo. Se muestran hasta 20 dentro del alcance "
                       "observado.");
}

// An empty item still gives a full sentence, so a folder whose content has no known name does not
// show empty quotes.
QString recoveryItemLine(const std::string& item, bool english) {
  if (item.empty()) {
    return english ? QStringLiteral("Holds an item that could not be named.")
                   : QStringLiteral("Contiene un elemento que no se pudo identificar.");
  }
  return (english ? QStringLiteral("Holds “%1”.") : QStringLiteral("Contiene «%1»."))
      .arg(QString::fromStdString(item));
}

}  // namespace quarvel
