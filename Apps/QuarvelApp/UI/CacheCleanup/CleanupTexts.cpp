/*
 * Builds the English or Spanish wording for cache plans, block reasons and row headings out of the
 * values a read produced. Each function returns a fresh QString and keeps nothing, so the language
 * can differ from call to call. The two reason functions that take a whole block handle the
 * recovery folder case themselves, because that text needs the folder's path, and pass other
 * reasons on to the overloads that take just the error. Browser plans go through browserTitle(),
 * which takes the owner text apart and puts it together again.
 */
#include "UI/CacheCleanup/CleanupTexts.h"

#include <QStringList>

#include "UI/Pages/MoveJournalText.h"
#include "UI/Pages/RecoveryFolderText.h"

namespace quarvel::cleanup_texts {
namespace {

// Used both to split an owner into its parts and to join titles and headings. It has to match the
// text the read puts between owner parts, spaces included, or the split yields a single part.
const QString separator = QStringLiteral(" · ");

QString qt(const std::string& text) {
  return QString::fromStdString(text);
}

// Joins browser, kind of cache and profile. In English a Chrome plan with owner "Chrome (Flatpak)
// · Default" and row name "Code Cache" becomes "Chrome (Flatpak) · temporary code · main".
QString browserTitle(const CacheCleanupPlan& plan, bool english) {
  // The owner begins with the browser's name as the read gave it, which
  // says "(Flatpak)" or "(Snap)" for those installs.
  const QStringList ownerParts = qt(plan.row.owner).split(separator);
  const QString native =
      plan.provider == CacheProvider::chrome ? QStringLiteral("Chrome") : QStringLiteral("Brave");
  // The first owner part is taken as the browser just when a second part follows and it starts
  // with the expected name. Otherwise the plain name stands in, and an owner of one part then
  // serves as the profile below.
  const QString browser =
      ownerParts.size() > 1 && ownerParts.first().startsWith(native) ? ownerParts.first() : native;
  QString kind;
  if (plan.row.name == "GPUCache") {
    kind = pick(english, "graphics", "gráficos");
  } else if (plan.row.name == "Code Cache") {
    kind = pick(english, "temporary code", "código temporal");
  } else {
    kind = pick(english, "browsing", "navegación");
  }
  QString profile = ownerParts.last();
  // Replaces the word inside the profile text, so anything around "Default" stays as it was read.
  profile.replace(QStringLiteral("Default"), pick(english, "main", "principal"));
  return QStringList{browser, kind, profile}.join(separator);
}

}  // namespace

QString title(const CacheCleanupPlan& plan, bool english) {
  switch (plan.provider) {
    case CacheProvider::pip:
      return plan.row.name == "wheels"
                 ? pick(english, "Downloaded Python packages", "Paquetes descargados de Python")
                 : pick(english, "Temporary Python downloads", "Descargas temporales de Python");
    case CacheProvider::java:
      return plan.row.name == "build-cache-1"
                 ? pick(english, "Temporary Java builds", "Compilaciones temporales de Java")
                 : pick(english, "Regenerable Gradle files", "Archivos regenerables de Gradle");
    case CacheProvider::chrome:
    case CacheProvider::brave: return browserTitle(plan, english);
  }
  // Reached when the provider matches no case above; the measured folder's own name is then the
  // title.
  return qt(plan.row.name);
}

QString blockReason(CacheCleanupError reason, CleaningCategory category, bool english) {
  switch (reason) {
    case CacheCleanupError::nothingToClean:
      return pick(english, "No supported caches to clean.",
                  "No hay cachés compatibles para limpiar.");
    case CacheCleanupError::activityUnknown:
      return pick(english,
                  "Could not check whether these files are in use. They will not be moved.",
                  "No se pudo comprobar si estos archivos están en uso. No se moverán.");
    // The advice follows the category, not the provider: any category other than browsers and java
    // gets the Python wording.
    case CacheCleanupError::inUse:
      if (category == CleaningCategory::browsers) {
        return pick(english, "Quit Chrome and Brave, then analyze again.",
                    "Cierra Chrome y Brave y vuelve a analizar.");
      }
      if (category == CleaningCategory::java) {
        return pick(english, "Quit Java apps and processes, then analyze again.",
                    "Cierra las apps y procesos Java y vuelve a analizar.");
      }
      return pick(english, "Quit Python and tools using it, then analyze again.",
                  "Cierra Python y las herramientas que lo usan, y vuelve a analizar.");
    case CacheCleanupError::journal: return notRecordedText(false, english);
    // These reasons share the general text after the switch. They are listed instead of covered by
    // a default, so the compiler can warn when a new error value has no case.
    case CacheCleanupError::protected_:
    case CacheCleanupError::incomplete:
    case CacheCleanupError::changed:
    case CacheCleanupError::permissions:
    case CacheCleanupError::budget:
    case CacheCleanupError::recoveryFolder: break;
  }
  return pick(english, "These items did not pass the check. They were kept.",
              "Estos elementos no superaron la comprobación. Se conservaron.");
}

QString reviewReason(CacheCleanupError reason, bool english) {
  switch (reason) {
    case CacheCleanupError::protected_:
      return pick(english, "Protected location or outside the supported list.",
                  "Ubicación protegida o fuera de la lista compatible.");
    case CacheCleanupError::nothingToClean:
      return pick(english,
                  "No http, http-v2 or wheels caches are present here. Selfcheck metadata and "
                  "other files are kept; there is nothing supported to remove here.",
                  "No hay cachés http, http-v2 o wheels en esta ubicación. Los metadatos "
                  "selfcheck y otros archivos se conservan; no necesitas eliminar nada aquí.");
    case CacheCleanupError::incomplete:
    case CacheCleanupError::changed:
      return pick(english, "Identity or contents could not be verified; analyze again.",
                  "Identidad o contenido no verificables; vuelve a analizar.");
    case CacheCleanupError::inUse:
      return pick(english, "Provider or file detected in use. Quit it and review again.",
                  "Proveedor o archivo detectado en uso. Ciérralo y revisa de nuevo.");
    case CacheCleanupError::activityUnknown:
      return pick(english, "Provider closure or the check could not be verified.",
                  "No se pudo verificar el cierre del proveedor o completar la comprobación.");
    case CacheCleanupError::permissions:
      return pick(english, "Permissions, links, shared files or unsupported types.",
                  "Permisos, enlaces, archivos compartidos o tipos no compatibles.");
    case CacheCleanupError::budget:
      return pick(english, "Review reached its budget. Reduce the selection.",
                  "La revisión alcanzó su presupuesto. Reduce la selección.");
    case CacheCleanupError::journal: return notRecordedText(false, english);
    // Has no text here because the error alone lacks the folder's path, so the result is empty.
    // Callers that hold the block should use the overload that takes it, which names the folder.
    case CacheCleanupError::recoveryFolder: break;
  }
  return {};
}

QString blockReason(const CacheCleanupBlock& block, CleaningCategory category, bool english) {
  if (block.reason == CacheCleanupError::recoveryFolder) {
    return recoveryFolderText(block.recoveryFolder, english);
  }
  return blockReason(block.reason, category, english);
}

QString reviewReason(const CacheCleanupBlock& block, bool english) {
  if (block.reason == CacheCleanupError::recoveryFolder) {
    return recoveryFolderText(block.recoveryFolder, english);
  }
  return reviewReason(block.reason, english);
}

QString rowHeading(const StorageAreaRow& row, bool english) {
  QString owner = qt(row.owner);
  // Replaces just this one phrase and just in Spanish; the rest of the owner, and the row's name,
  // appear as read.
  if (!english) owner.replace(QStringLiteral("User caches"), QStringLiteral("Cachés del usuario"));
  return owner + separator + qt(row.name);
}

}  // namespace quarvel::cleanup_texts
