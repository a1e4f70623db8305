/*
 * Maps each cleaning category to its raw id, symbol name and Spanish or English texts through one
 * static table. Lookups index the table by the enumeration value; parsing goes the other way by
 * comparing raw ids across allCleaningCategories, so both directions share the same strings. A new
 * category needs an enumerator, a row at the same position and an entry in that array.
 */
#include "UI/Shell/CleaningCategory.h"

namespace quarvel {
namespace {

// The views and pointers refer to string literals, which live for the whole run, so toString and
// icon can hand them out without a copy.
struct CategoryTexts {
  std::string_view raw;
  std::string_view icon;
  const char* spanishTitle;
  const char* englishTitle;
  const char* spanishDetail;
  const char* englishDetail;
};

const CategoryTexts& textsOf(CleaningCategory category) {
  // In declaration order, indexed by the enumeration.
  static const CategoryTexts table[] = {
      {"applications", "square.grid.2x2", "Aplicaciones", "Applications",
       "Aplicaciones, Homebrew y aplicaciones web", "Applications, Homebrew and web apps"},
      {"temporary", "clock", "Temporales", "Temporary files",
       "Encuentra cach\u00E9s compatibles para enviar a Papelera",
       "Find supported caches to move to Trash"},
      {"trash", "trash", "Papelera", "Trash", "Recupera tus limpiezas desde el gestor de archivos",
       "Recover reviewed cleanups in the file manager"},
      {"codex", "command", "Codex", "Codex", "Proyectos y archivos generados",
       "Projects and generated files"},
      {"chatgpt", "bubble.left", "ChatGPT", "ChatGPT",
       "Cach\u00E9s locales; conversaciones protegidas", "Local caches; conversations protected"},
      {"docker", "shippingbox", "Docker", "Docker",
       "Im\u00E1genes, vol\u00FAmenes y espacio compartido", "Images, volumes and shared storage"},
      {"browsers", "globe", "Navegadores", "Browsers", "Cach\u00E9s de Brave y Chrome",
       "Brave and Chrome caches"},
      {"whatsapp", "message", "WhatsApp", "WhatsApp", "Cach\u00E9s separadas de mensajes",
       "Separate caches from messages"},
      {"python", "terminal", "Python", "Python", "Cach\u00E9s de paquetes y entornos",
       "Package caches and environments"},
      {"java", "cup.and.saucer", "Java", "Java", "Maven, Gradle y versiones instaladas",
       "Maven, Gradle and installed runtimes"},
  };
  // The cast value is the row number: codex, the fourth enumerator, reads row 3. Enumeration and
  // rows must keep the same order and length, since the index is not checked.
  return table[static_cast<std::size_t>(category)];
}

}  // namespace

std::string_view toString(CleaningCategory category) {
  return textsOf(category).raw;
}

std::optional<CleaningCategory> cleaningCategoryFromString(std::string_view raw) {
  for (CleaningCategory category : allCleaningCategories) {
    if (toString(category) == raw) return category;
  }
  return std::nullopt;
}

std::string_view icon(CleaningCategory category) {
  return textsOf(category).icon;
}

QString title(CleaningCategory category, bool english) {
  const CategoryTexts& texts = textsOf(category);
  // Accented letters in the narrow literals are read as UTF-8; a Latin-1 reading would split one
  // into two characters.
  return QString::fromUtf8(english ? texts.englishTitle : texts.spanishTitle);
}

QString detail(CleaningCategory category, bool english) {
  const CategoryTexts& texts = textsOf(category);
  return QString::fromUtf8(english ? texts.englishDetail : texts.spanishDetail);
}

}  // namespace quarvel
