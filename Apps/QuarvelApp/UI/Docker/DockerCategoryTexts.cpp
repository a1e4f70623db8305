#include "UI/Docker/DockerCategoryTexts.h"

#include <QStringList>

#include "QuarvelCacheCleanup/DockerSelectionReview.h"

namespace quarvel::docker_texts {
namespace {

QString tags(const DockerImage& image) {
  QStringList names;
  for (const auto& tag : image.tags) names << QString::fromStdString(tag);
  return names.join(QStringLiteral(", "));
}

}  // namespace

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
  if (image.tags.empty()) return QString::fromStdString(image.id.substr(0, 20));
  return tags(image);
}

QString blockedLine(const DockerImage& image, const std::string& reason, bool english) {
  const QString why =
      reason == DockerSelectionReview::referencedReason
          ? pick(english, " · Protected: now referenced", " · Protegida: ahora tiene referencias")
          : pick(english, " · Changed since analysis", " · Cambió desde el análisis");
  return tags(image) + why;
}

QString interpretationLine(const DockerDiskRow& row, bool english) {
  return title(row.type, english) + QStringLiteral(": ") + QString::fromStdString(row.total) +
         pick(english,
              " items; Docker estimates reclaimable: ", " elementos; Docker estima recuperable: ") +
         QString::fromStdString(row.reclaimable);
}

}  // namespace quarvel::docker_texts
