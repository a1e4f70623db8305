/*
 * Checks the wording of the clean-up screen in English and Spanish by calling the text functions
 * directly. Their last argument picks the language: true gives English, false Spanish. A title
 * comes from provider, folder name and owner, a block reason from error and category, a row
 * heading from owner and folder name. Expected texts with accents or middle dots go through
 * fromUtf8, and comparison is exact, so a change of wording has to be made here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CleanupFixtures.h"
#include "UI/CacheCleanup/CleanupTexts.h"

namespace quarvel {
namespace {

using namespace cleanup_texts;
using testing::cachePlan;

// The provider picks the family, the last part of the path picks the kind, and for browsers the
// owner supplies the profile. In an owner such as Chrome · Work · Default the last piece is the
// profile: Work is dropped, and Default is shown as main or principal.
TEST(CleanupTexts, TitlesFollowProviderAndFolderName) {
  struct Case {
    CacheProvider provider;
    std::string path;
    std::string owner;
    const char* english;
    const char* spanish;
  };
  // The capitalised Wheels misses the packages title and gets the same text as http-v2. For
  // browsers, GPUCache reads as graphics, Code Cache as temporary code and Cache as browsing. In
  // the last case Default is replaced inside a longer profile name, giving main copy, and Brave
  // comes from the provider since the owner does not name it.
  const std::vector<Case> cases = {
      {CacheProvider::pip, "/h/.cache/pip/wheels", "pip", "Downloaded Python packages",
       "Paquetes descargados de Python"},
      {CacheProvider::pip, "/h/.cache/pip/http-v2", "pip", "Temporary Python downloads",
       "Descargas temporales de Python"},
      // Exact and case-sensitive.
      {CacheProvider::pip, "/h/.cache/pip/Wheels", "pip", "Temporary Python downloads",
       "Descargas temporales de Python"},
      {CacheProvider::java, "/h/.gradle/caches/build-cache-1", "Gradle", "Temporary Java builds",
       "Compilaciones temporales de Java"},
      {CacheProvider::java, "/h/.gradle/caches/8.5/generated-gradle-jars", "Gradle",
       "Regenerable Gradle files", "Archivos regenerables de Gradle"},
      {CacheProvider::chrome, "/h/.cache/google-chrome/Default/GPUCache", "Chrome · Default",
       "Chrome · graphics · main", "Chrome · gráficos · principal"},
      {CacheProvider::brave, "/h/.config/BraveSoftware/Brave-Browser/Profile 2/Code Cache",
       "Brave · Profile 2", "Brave · temporary code · Profile 2",
       "Brave · código temporal · Profile 2"},
      {CacheProvider::chrome, "/h/.cache/google-chrome/Default/Cache", "Chrome · Work · Default",
       "Chrome · browsing · main", "Chrome · navegación · principal"},
      // A Flatpak's or a Snap's rows say so after the browser's name.
      {CacheProvider::chrome, "/h/.var/app/com.google.Chrome/cache/google-chrome/Default/Cache",
       "Chrome (Flatpak) · Default", "Chrome (Flatpak) · browsing · main",
       "Chrome (Flatpak) · navegación · principal"},
      {CacheProvider::brave,
       "/h/snap/brave/common/.cache/BraveSoftware/Brave-Browser/Profile 1/GPUCache",
       "Brave (Snap) · Profile 1", "Brave (Snap) · graphics · Profile 1",
       "Brave (Snap) · gráficos · Profile 1"},
      // An owner without the separator is the profile whole.
      {CacheProvider::brave, "/h/b/Cache", "Default copy", "Brave · browsing · main copy",
       "Brave · navegación · principal copy"},
  };
  for (const Case& c : cases) {
    // The item list stays empty because the title needs only path, provider and owner.
    const CacheCleanupPlan plan = cachePlan(c.path, c.provider, {}, c.owner);
    EXPECT_EQ(title(plan, true), QString::fromUtf8(c.english)) << c.path;
    EXPECT_EQ(title(plan, false), QString::fromUtf8(c.spanish)) << c.path;
  }
}

// For inUse the category decides which programs the user is told to quit, and temporary shares its
// text with python. The other reasons are each tried with one category.
TEST(CleanupTexts, BlockReasonsDependOnTheCategoryOnlyForInUse) {
  using E = CacheCleanupError;
  using C = CleaningCategory;
  struct Case {
    E reason;
    C category;
    const char* english;
    const char* spanish;
  };
  // Five errors share this pair of texts: protected_, incomplete, changed, permissions and budget.
  const char* kept = "These items did not pass the check. They were kept.";
  const char* keptEs = "Estos elementos no superaron la comprobación. Se conservaron.";
  const std::vector<Case> cases = {
      {E::nothingToClean, C::browsers, "No supported caches to clean.",
       "No hay cachés compatibles para limpiar."},
      {E::activityUnknown, C::java,
       "Could not check whether these files are in use. They will not be moved.",
       "No se pudo comprobar si estos archivos están en uso. No se moverán."},
      {E::inUse, C::browsers, "Quit Chrome and Brave, then analyze again.",
       "Cierra Chrome y Brave y vuelve a analizar."},
      {E::inUse, C::java, "Quit Java apps and processes, then analyze again.",
       "Cierra las apps y procesos Java y vuelve a analizar."},
      {E::inUse, C::temporary, "Quit Python and tools using it, then analyze again.",
       "Cierra Python y las herramientas que lo usan, y vuelve a analizar."},
      {E::inUse, C::python, "Quit Python and tools using it, then analyze again.",
       "Cierra Python y las herramientas que lo usan, y vuelve a analizar."},
      {E::protected_, C::temporary, kept, keptEs},
      {E::incomplete, C::browsers, kept, keptEs},
      {E::changed, C::java, kept, keptEs},
      {E::permissions, C::python, kept, keptEs},
      {E::budget, C::temporary, kept, keptEs},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blockReason(c.reason, c.category, true), QString::fromUtf8(c.english))
        << toString(c.reason);
    EXPECT_EQ(blockReason(c.reason, c.category, false), QString::fromUtf8(c.spanish))
        << toString(c.reason);
  }
}

TEST(CleanupTexts, ReviewReasonsAndRowHeadings) {
  // Compared with each other, so the two errors must keep one text in English; the Spanish wording
  // is pinned separately below.
  EXPECT_EQ(reviewReason(CacheCleanupError::incomplete, true),
            reviewReason(CacheCleanupError::changed, true));
  EXPECT_EQ(reviewReason(CacheCleanupError::changed, false),
            QString::fromUtf8("Identidad o contenido no verificables; vuelve a analizar."));
  EXPECT_EQ(reviewReason(CacheCleanupError::budget, true),
            QString::fromUtf8("Review reached its budget. Reduce the selection."));

  // The owner User caches is translated, while a browser's owner stays as it is in Spanish. Either
  // way the last part of the path follows after a separator.
  StorageAreaRow row = testing::cacheRow("/h/.cache/pip", "User caches");
  EXPECT_EQ(rowHeading(row, true), QString::fromUtf8("User caches · pip"));
  EXPECT_EQ(rowHeading(row, false), QString::fromUtf8("Cachés del usuario · pip"));
  row.owner = "Chrome · Default";
  EXPECT_EQ(rowHeading(row, false), QString::fromUtf8("Chrome · Default · pip"));
}

}  // namespace
}  // namespace quarvel
