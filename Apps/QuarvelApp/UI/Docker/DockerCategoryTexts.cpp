/*
 * Composes the Docker page's lines in English or Spanish. The functions keep no state: the
 * language comes in as a flag, and pick() takes the English text first and the Spanish second.
 * Values from Docker, such as tags, sizes and unknown kinds, are shown as they came, converted
 * from UTF-8.
 */
#include "UI/Docker/DockerCategoryTexts.h"

#include <QStringList>

#include "QuarvelCacheCleanup/DockerSelectionReview.h"

namespace quarvel::docker_texts {
namespace {

// An untagged image gives an empty string, which is why imageLabel() and readyLine() test for tags
// before calling this.
QString tags(const DockerImage& image) {
  QStringList names;
  for (const auto& tag : image.tags) names << QString::fromStdString(tag);
  return names.join(QStringLiteral(", "));
}

QString joinedPaths(const std::vector<std::string>& paths) {
  QStringList shown;
  for (const auto& path : paths) shown << QString::fromStdString(path);
  return shown.join(QStringLiteral(", "));
}

}  // namespace

QString triedLine(const DockerTried& tried, bool english) {
  // Nothing tried means no line at all. Otherwise each label follows its own count: one program a
  // and two sockets b and c give "Program tried: a. Sockets tried: b, c."
  if (tried.programs.empty() && tried.sockets.empty()) return {};
  const bool oneProgram = tried.programs.size() == 1;
  const bool oneSocket = tried.sockets.size() == 1;
  const QString programs = oneProgram ? pick(english, "Program tried: ", "Programa probado: ")
                                      : pick(english, "Programs tried: ", "Programas probados: ");
  const QString sockets = oneSocket ? pick(english, "Socket tried: ", "Socket probado: ")
                                    : pick(english, "Sockets tried: ", "Sockets probados: ");
  return programs + joinedPaths(tried.programs) + QStringLiteral(". ") + sockets +
         joinedPaths(tried.sockets) + QStringLiteral(".");
}

// The kinds are matched exactly, case included, against Docker's English names; one not listed
// here is shown untranslated.
QString title(const std::string& kind, bool english) {
  if (kind == "Images") return pick(english, "Images", "Imágenes");
  if (kind == "Containers") return pick(english, "Containers", "Contenedores");
  if (kind == "Local Volumes") return pick(english, "Volumes", "Volúmenes");
  if (kind == "Build Cache") return pick(english, "Build cache", "Caché de compilación");
  return QString::fromStdString(kind);
}

QString imageLabel(const DockerImage& image, bool english) {
  if (image.tags.empty()) return pick(english, "Untagged", "Sin etiqueta");
  return tags(image);
}

QString readyLine(const DockerImage& image) {
  // An ID beginning with "sha256:" keeps that prefix and 13 digits, 20 characters in all; a
  // shorter ID is shown whole.
  if (image.tags.empty()) return QString::fromStdString(image.id.substr(0, 20));
  return tags(image);
}

QString blockedLine(const DockerImage& image, const std::string& reason, bool english) {
  // Only the referenced reason has its own wording; any other reason reads as a change since the
  // analysis.
  const QString why =
      reason == DockerSelectionReview::referencedReason
          ? pick(english, " · Protected: now referenced", " · Protegida: ahora tiene referencias")
          : pick(english, " · Changed since analysis", " · Cambió desde el análisis");
  return tags(image) + why;
}

// The total and the reclaimable size are already text and are not recalculated: Images with "5"
// and "1.2GB" give "Images: 5 items; Docker estimates reclaimable: 1.2GB".
QString interpretationLine(const DockerDiskRow& row, bool english) {
  return title(row.type, english) + QStringLiteral(": ") + QString::fromStdString(row.total) +
         pick(english,
              " items; Docker estimates reclaimable: ", " elementos; Docker estima recuperable: ") +
         QString::fromStdString(row.reclaimable);
}

}  // namespace quarvel::docker_texts
