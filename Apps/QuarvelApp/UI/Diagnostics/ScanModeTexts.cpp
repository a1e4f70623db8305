/*
 * Supplies the scan-mode block with its wording and the symbol name for each location card. The
 * text functions switch on the enum value and hand a Spanish and an English string, in that order,
 * to spanishOrEnglish together with the localizer. They keep no state, so after a language change
 * the caller has to ask for the texts again.
 */
#include "UI/Diagnostics/ScanModeTexts.h"

#include "UI/Diagnostics/ResultTexts.h"

namespace quarvel {

std::string scanModeTitle(const Localizer& localizer, FolderScanMode mode) {
  switch (mode) {
    // Spelled the same in both languages, so the localizer is not consulted.
    case FolderScanMode::manual: return "Manual";
    case FolderScanMode::assisted: return spanishOrEnglish(localizer, "Asistido", "Guided");
  }
  // Reached only by a value that matches no case. With no default label, a compiler that warns
  // about unhandled enumerators can point here when a mode is added.
  return {};
}

std::string assistedLocationTitle(const Localizer& localizer, AssistedFolderLocation location) {
  switch (location) {
    case AssistedFolderLocation::home:
      return spanishOrEnglish(localizer, "Carpeta personal", "Home folder");
    case AssistedFolderLocation::downloads:
      return spanishOrEnglish(localizer, "Descargas", "Downloads");
    case AssistedFolderLocation::temporary:
      return spanishOrEnglish(localizer, "Tus archivos temporales", "Your temporary files");
  }
  return {};
}

std::string assistedLocationNote(const Localizer& localizer, AssistedFolderLocation location) {
  switch (location) {
    case AssistedFolderLocation::home:
      // Adjacent literals join into one string, so a piece has to keep its trailing space or two
      // words would run together.
      return spanishOrEnglish(
          localizer,
          "Revisa carpetas personales visibles. Se excluyen ocultos, Library y paquetes de "
          "aplicaciones; no es un inventario completo del equipo.",
          "Explore visible personal folders. Hidden items, Library and application packages are "
          "excluded; this is not a complete inventory of this computer.");
    case AssistedFolderLocation::downloads:
      return spanishOrEnglish(
          localizer,
          "Revisa descargas que puedes querer conservar o inspeccionar. Tamaño y antigüedad no "
          "significan que sean prescindibles.",
          "Review downloads you may want to keep or inspect. Size and age do not mean they are "
          "disposable.");
    case AssistedFolderLocation::temporary:
      return spanishOrEnglish(
          localizer,
          "Solo la carpeta temporal que el sistema asigna a tu usuario. Las aplicaciones pueden "
          "seguir "
          "necesitando estos archivos. No revisa ni limpia todos los temporales del sistema.",
          "Only the temporary directory assigned by the system to your user. Applications may "
          "still "
          "need these files. No system-wide temporary scan or cleanup.");
  }
  return {};
}

std::string_view assistedCardSymbol(AssistedFolderLocation location,
                                    std::optional<AssistedFolderLocation> chosen) {
  // An empty optional equals no location, so before a choice each card gets the folder.
  return chosen == location ? "checkmark.circle.fill" : "folder";
}

}  // namespace quarvel
