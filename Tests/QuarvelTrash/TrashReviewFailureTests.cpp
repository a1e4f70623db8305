/*
 * Pins down the reasons a trash review can fail with, their raw strings, and the English and
 * Spanish messages shown for them. One table drives the check of numbering, string conversion and
 * sentences, and further cases cover how a message is put together from folder, path, sentence and
 * notice. The last test covers wrapping, which turns other error types into a review failure for a
 * named folder. The texts are compared literally, so any change of wording has to be made here as
 * well.
 */
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "QuarvelTrash/CacheCleanupError.h"
#include "QuarvelTrash/TrashReviewFailure.h"
#include "TrashTestPrinting.h"

namespace quarvel {
namespace {

using Reason = TrashReviewFailure::Reason;

// One row of the table below. The row's position matters too, since it must equal the numeric
// value of its reason. The sentences stand without the folder prefix, which the test adds.
struct ReasonText {
  Reason reason;
  const char* rawValue;
  const char* english;
  const char* spanish;
};

// Every reason in the order of the cases, with its raw value and both texts.
const ReasonText reasonTexts[] = {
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
     "Does not meet the ownership and permissions policy. Do not automatically change permissions "
     "to bypass this protection.",
     "No cumple la política de propietario y permisos. No cambies permisos automáticamente para "
     "saltar esta protección."},
    {Reason::ownership, "ownership",
     "An item is owned by another user. Quarvel does not request administrator privileges to move "
     "it.",
     "El propietario de un elemento no es el usuario actual. Quarvel no solicita permisos de "
     "administrador para moverlo."},
    {Reason::sharedWrite, "sharedWrite",
     "Permissions allow group or other users to write. This copy blocks it to reduce concurrent "
     "changes, even if the file manager can move it. No permissions were changed.",
     "Los permisos permiten escritura a grupo u otros usuarios. Esta copia lo bloquea para reducir "
     "cambios concurrentes, aunque el gestor de archivos pueda permitir moverlo. No se cambiaron "
     "permisos."},
    {Reason::locked, "locked",
     "The item has a lock or protection flag. Quarvel does not unlock it or request administrator "
     "privileges.",
     "El elemento tiene una marca de bloqueo o protección. Quarvel no lo desbloquea ni solicita "
     "privilegios de administrador."},
    {Reason::volume, "volume", "Some contents belong to another filesystem.",
     "Parte del contenido pertenece a otro sistema de archivos."},
    {Reason::unreadable, "unreadable",
     "Could not read or verify all contents. Access may be missing or the folder may have changed.",
     "No se pudo leer o verificar todo el contenido. Puede faltar acceso o haber cambiado la "
     "carpeta."},
    {Reason::specialFile, "specialFile", "Contains a file type unsupported by the review.",
     "Incluye un tipo de archivo no compatible con la revisión."},
    {Reason::entryLimit, "entryLimit",
     "Review exceeded 2,000 entries. Size scans and Trash review have different limits; choose a "
     "smaller subfolder.",
     "La revisión superó 2,000 entradas. El análisis de tamaños y la revisión para Papelera tienen "
     "límites diferentes; elige una subcarpeta menor."},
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
};

// Walks the table once and checks numbering, both directions of the string conversion and both
// languages for each row.
TEST(TrashReviewFailureTest, EveryReasonHasItsRawValueAndBothSentences) {
  // Fails as soon as a reason is added without a row, or the reverse. It is an ASSERT because the
  // index comparisons below mean little when the table has the wrong length.
  ASSERT_EQ(std::size(reasonTexts), TrashReviewFailure::reasonCount);
  for (std::size_t index = 0; index < std::size(reasonTexts); ++index) {
    const ReasonText& text = reasonTexts[index];
    // Requires the enumerators to count up from 0 without gaps, in table order: scope is 0,
    // changed is 1 and hardLink is 5. Inserting a reason in the middle therefore means inserting
    // its row at the same spot.
    EXPECT_EQ(static_cast<std::size_t>(text.reason), index) << text.rawValue;
    EXPECT_EQ(toString(text.reason), text.rawValue);
    // The reverse of the line above, so a raw value that is written out can be read back as the
    // same reason.
    EXPECT_EQ(trashReviewReasonFromString(text.rawValue), text.reason);
    // Without a path, the message goes directly from the quoted folder name to the colon.
    const TrashReviewFailure failure{text.reason, "Projects", std::nullopt};
    // The first argument selects English and the second adds the closing notice. With the notice
    // off, nothing may follow the sentence.
    EXPECT_EQ(failure.message(true, false), std::string("\u00ABProjects\u00BB: ") + text.english);
    EXPECT_EQ(failure.message(false, false), std::string("\u00ABProjects\u00BB: ") + text.spanish);
  }
}

// Matching is exact. A different case, as in "SharedWrite" or "timelimit", or a trailing space, as
// in "scope ", gives no reason instead of the nearest one.
TEST(TrashReviewFailureTest, UnknownRawValuesGiveNoReason) {
  for (const char* text : {"SharedWrite", "sharedwrite", "", "scope ", "timelimit"}) {
    EXPECT_EQ(trashReviewReasonFromString(text), std::nullopt) << text;
  }
}

// The inputs of one message and its complete text. english and notice are passed on to message()
// in that order, and name only labels a failed comparison.
struct MessageCase {
  const char* name;
  TrashReviewFailure failure;
  bool english;
  bool notice;
  std::string expected;
};

// The parts come in a fixed order: the quoted folder, a middle dot and the path if one is shown, a
// colon, the sentence of the reason, and the notice last. Volume in "Datos" at "a/b" shows the
// first four parts, while the entryLimit case leaves out the path but ends with the notice.
TEST(TrashReviewFailureTest, MessagesJoinFolderPathReasonAndNotice) {
  const MessageCase cases[] = {
      {"a path and the notice",
       {Reason::hidden, "Projects", "build/.env"},
       true,
       true,
       "\u00ABProjects\u00BB \u00B7 build/.env: Contains a hidden item protected by this version. "
       "It is not necessarily a system file or junk. No items were moved during preparation."},
      {"the picked folder itself shows no path",
       {Reason::sharedWrite, "Fotos", ""},
       true,
       false,
       "\u00ABFotos\u00BB: Permissions allow group or other users to write. This copy blocks it to "
       "reduce concurrent changes, even if the file manager can move it. No permissions were "
       "changed."},
      {"Spanish with the notice",
       {Reason::entryLimit, "Fotos", std::nullopt},
       false,
       true,
       "\u00ABFotos\u00BB: La revisi\u00F3n super\u00F3 2,000 entradas. El an\u00E1lisis de "
       "tama\u00F1os y la revisi\u00F3n para Papelera tienen l\u00EDmites diferentes; elige una "
       "subcarpeta menor. No se movi\u00F3 ning\u00FAn elemento durante esta preparaci\u00F3n."},
      {"Spanish with a path",
       {Reason::volume, "Datos", "a/b"},
       false,
       false,
       "\u00ABDatos\u00BB \u00B7 a/b: Parte del contenido pertenece a otro sistema de archivos."},
  };
  for (const MessageCase& item : cases) {
    EXPECT_EQ(item.failure.message(item.english, item.notice), item.expected) << item.name;
  }
}

// Three kinds of input are covered: a failure that is already complete, the safety errors with a
// reason of their own, and other errors that share a general one.
TEST(TrashReviewFailureTest, WrappingKeepsFailuresAndMapsEveryOtherError) {
  const TrashReviewFailure own{Reason::hidden, "Projects", ".env"};
  // An existing failure comes back unchanged. Its own folder and path are kept and "Other" is
  // ignored, as replacing them would lose where the problem was found.
  EXPECT_EQ(TrashReviewFailure::wrapping(own, "Other"), own);

  struct SafetyCase {
    TrashSafetyError error;
    Reason reason;
  };
  // Two of these change their name on the way: unsupported becomes specialFile and budget becomes
  // entryLimit. The path stays empty because the bare error value does not say which entry was
  // concerned.
  for (const SafetyCase& item : {SafetyCase{TrashSafetyError::scope, Reason::scope},
                                 SafetyCase{TrashSafetyError::changed, Reason::changed},
                                 SafetyCase{TrashSafetyError::unsupported, Reason::specialFile},
                                 SafetyCase{TrashSafetyError::budget, Reason::entryLimit}}) {
    EXPECT_EQ(TrashReviewFailure::wrapping(item.error, "Docs"),
              (TrashReviewFailure{item.reason, "Docs", std::nullopt}))
        << toString(item.error);
  }
  // The general result for errors without a mapping of their own. It still carries the folder name
  // that was passed in.
  const TrashReviewFailure unreadable{Reason::unreadable, "Docs", std::nullopt};
  // The type of the error decides, not its name: changed from CacheCleanupError gives unreadable,
  // while changed from TrashSafetyError above gives Reason::changed.
  EXPECT_EQ(TrashReviewFailure::wrapping(CacheCleanupError::changed, "Docs"), unreadable);
  EXPECT_EQ(
      TrashReviewFailure::wrapping(std::make_error_code(std::errc::permission_denied), "Docs"),
      unreadable);
}

}  // namespace
}  // namespace quarvel
