#pragma once

#include <QString>

#include <string>

#include "QuarvelCacheCleanup/DockerCategorySnapshot.h"
#include "QuarvelCacheCleanup/DockerDiskRow.h"
#include "QuarvelCacheCleanup/DockerImage.h"

// The texts of the Docker page that depend on what was read.
namespace quarvel::docker_texts {

// The English or the Spanish text of a pair.
inline QString pick(bool english, const char* en, const char* es) {
  return QString::fromUtf8(english ? en : es);
}

// The display name of Docker's storage kind; an unknown kind as Docker wrote it.
QString title(const std::string& kind, bool english);

// The image's tags joined by ", ", or "Untagged".
QString imageLabel(const DockerImage& image, bool english);
// A ready image of a review: its tags, or the first 20 characters of its id.
QString readyLine(const DockerImage& image);
// A blocked image of a review, with why it may not be removed.
QString blockedLine(const DockerImage& image, const std::string& reason, bool english);

// Below the incomplete-reading notice: which program and which sockets the
// reading tried, "Program tried: /usr/bin/docker. Sockets tried: …". Empty
// when nothing was tried (the example).
QString triedLine(const DockerTried& tried, bool english);

// "Images: 2 items; Docker estimates reclaimable: 400MB (33%)".
QString interpretationLine(const DockerDiskRow& row, bool english);

}  // namespace quarvel::docker_texts
