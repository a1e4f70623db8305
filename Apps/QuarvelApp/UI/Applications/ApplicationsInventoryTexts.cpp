/*
 * Turns stored values, comparisons, dates and removal failures into the English or Spanish text of
 * the applications page. The functions keep no state and take the language as a flag, which mostly
 * goes to pick() to choose between two texts written side by side. Paths, versions and package
 * names are appended untranslated. What has no label of its own falls back differently by
 * function: to the stored value, to nothing or to a general notice.
 */
#include "UI/Applications/ApplicationsInventoryTexts.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "QuarvelApplications/InstalledApplication.h"
#include "UI/Pages/RecoveryFolderText.h"

#include <memory>

namespace quarvel::application_texts {

QString kindLabel(ApplicationKind kind, bool english) {
  switch (kind) {
    case ApplicationKind::mac: return pick(english, "Application", "Aplicación");
    case ApplicationKind::web: return pick(english, "Web application", "Aplicación web");
    case ApplicationKind::formula: return pick(english, "Homebrew tool", "Herramienta Homebrew");
    case ApplicationKind::cask: return pick(english, "Cask metadata", "Metadatos cask");
  }
  // Reached only by a value that none of the cases handles; with no default, compilers can warn
  // here when a kind is added.
  return {};
}

QString origin(const std::string& stored, bool english) {
  struct Label {
    const char* stored;
    const char* en;
    const char* es;
  };
  // Fixed origins are matched whole, and comparing with a std::string compares characters, not
  // addresses. A new fixed origin needs a row here, or its stored text reaches the page
  // untranslated.
  static constexpr Label labels[] = {
      {quarvel::origin::chromeWebApp, "Chrome web app", "Aplicación web · Chrome"},
      {quarvel::origin::braveWebApp, "Brave web app", "Aplicación web · Brave"},
      {quarvel::origin::safariWebApp, "Safari web app", "Aplicación web · Safari"},
      {quarvel::origin::appleSystem, "Apple · System", "Apple · Sistema"},
      {quarvel::origin::unknown, "Source unverified", "Origen no verificado"},
      {quarvel::origin::appStoreReceipt, "App Store receipt", "Recibo App Store"},
      {quarvel::origin::homebrewCaskMetadata, "Homebrew cask metadata", "Metadatos Homebrew cask"},
  };
  for (const Label& label : labels) {
    if (stored == label.stored) return pick(english, label.en, label.es);
  }
  // This origin is a prefix followed by the package name, so it cannot be a table row: the prefix
  // plus "firefox" gives "Debian package · firefox".
  if (stored.starts_with(quarvel::origin::debianPackage)) {
    return pick(english, "Debian package \u00B7 ", "Paquete de Debian \u00B7 ") +
           QString::fromStdString(stored.substr(quarvel::origin::debianPackage.size()));
  }
  return QString::fromStdString(stored);
}

std::optional<QString> comparisonLabel(const std::map<std::string, ApplicationComparison>& all,
                                       const std::string& id, bool english) {
  const auto found = all.find(id);
  if (found == all.end()) return std::nullopt;
  const ApplicationComparison& comparison = found->second;
  switch (comparison.kind) {
    // The version shown is the one the comparison carries, not one looked up for this
    // installation: with "128.0" stored there, the label ends in "observed 128.0".
    case ApplicationComparison::Case::possibleOlder:
      return pick(english, "Possible older version · observed ",
                  "Posible versión anterior · se observó ") +
             QString::fromStdString(comparison.version);
    case ApplicationComparison::Case::sameVersion:
      return pick(english, "Same declared version · review copies",
                  "Misma versión declarada · revisar copias");
    case ApplicationComparison::Case::differentVariant:
      return pick(english, "Different variant or identity", "Variante o identidad distinta");
    case ApplicationComparison::Case::insufficientEvidence: return std::nullopt;
  }
  return std::nullopt;
}

QString date(std::chrono::system_clock::time_point moment, bool time, bool english,
             std::string_view timeZone) {
  const icu::Locale locale(english ? "en_US" : "es_MX");
  // Medium style gives "Jan 5, 2024" in en_US; the short time is added only on request. The
  // factory returns a plain pointer that the caller owns, hence the unique_ptr.
  std::unique_ptr<icu::DateFormat> format(
      time ? icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium,
                                                     icu::DateFormat::kShort, locale)
           : icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
  if (!format) return {};
  // The formatter takes ownership of the zone, so it must not be deleted here. ICU answers an id
  // it does not know with its unknown zone, which behaves as GMT, instead of failing. The length
  // is passed because a string_view need not end in a zero.
  format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
      icu::StringPiece(timeZone.data(), static_cast<std::int32_t>(timeZone.size())))));
  // ICU dates are milliseconds since 1970 held in a double; finer fractions are cut off, so 1500.7
  // ms becomes 1500.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
  icu::UnicodeString text;
  format->format(static_cast<UDate>(millis), text);
  std::string utf8;
  text.toUTF8String(utf8);
  return QString::fromStdString(utf8);
}

// The recovery folder is tried first because that alternative carries a path the user must be told
// about. Three error codes have advice of their own and the rest share the general notice at the
// end, which must therefore stay true for a code added later.
QString preparationNotice(const ApplicationRemovalFailure& failure, bool english) {
  if (const auto* folder = std::get_if<ApplicationRecoveryFolder>(&failure)) {
    return recoveryFolderText(folder->path, english);
  }
  const auto* error = std::get_if<ApplicationRemovalError>(&failure);
  if (error && *error == ApplicationRemovalError::running) {
    return pick(english, "Quit the application and analyze again before removing it.",
                "Cierra la aplicación y vuelve a analizar antes de retirarla.");
  }
  if (error && *error == ApplicationRemovalError::permissions) {
    return pick(english,
                "This app needs permissions Quarvel does not have. Nothing changed; you can "
                "review it in the file manager.",
                "La app requiere permisos que Quarvel no tiene. No se cambió nada; puedes "
                "revisarla en el gestor de archivos.");
  }
  if (error && *error == ApplicationRemovalError::incompleteInventory) {
    return pick(english,
                "The inventory did not complete the Homebrew check. Analyze again; removal will "
                "stay blocked until this check completes.",
                "El inventario no completó la comprobación de Homebrew. Vuelve a analizar; no se "
                "habilitará la retirada sin esa comprobación.");
  }
  return pick(english,
              "Could not prepare a safe removal. The app changed, is protected or could not be "
              "fully reviewed. Analyze again; nothing moved.",
              "No se pudo preparar una retirada segura. La app cambió, está protegida o no pudo "
              "revisarse completa. Vuelve a analizar; no se movió nada.");
}

// The path is appended rather than put into a placeholder, so a folder name containing "%1" is
// shown unchanged.
QString movedNotice(const std::string& path, bool english) {
  return pick(english,
              "Application moved to Trash. Personal data was kept. To restore it, drag it from "
              "Trash to: ",
              "Aplicación movida a la Papelera. Sus datos personales se conservaron. Para "
              "recuperarla, arrástrala desde Papelera a: ") +
         QString::fromStdString(path);
}

QString notConfirmedNotice(bool english) {
  return pick(english,
              "The move was not confirmed. Check the original location and analyze again. It may "
              "have changed, opened or need permissions. Removal was not forced.",
              "No se confirmó el traslado. Revisa la ubicación original y vuelve a analizar. "
              "Puede haber cambiado, abierto o requerir permisos. No se forzó la retirada.");
}

// Only the original path is named here; the page offers the recovery folder through its own button
// when the removal state has one.
QString unfinishedNotice(const std::string& path, bool english) {
  return pick(english,
              "The operation did not finish. Check the recovery folder and Trash; do not delete "
              "the recovery folder. Original path: ",
              "La operación no terminó. Revisa la carpeta de recuperación y la Papelera; no "
              "borres la carpeta de recuperación. Ruta original: ") +
         QString::fromStdString(path);
}

}  // namespace quarvel::application_texts
