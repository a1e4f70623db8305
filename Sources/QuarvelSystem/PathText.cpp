/*
 * Splits, joins and checks path text byte by byte, without asking the file system. The string
 * views handed back point into the caller's text, which must outlive them, while functions
 * returning strings give an independent copy. walkablePathPieces builds on pathPieces, and
 * isPackageFolderName on pathExtension.
 */
#include "QuarvelSystem/PathText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace quarvel {

std::vector<std::string_view> pathPieces(std::string_view path) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= path.size()) {
    // min turns a missing slash into the end of the text; npos + 1 would wrap to zero and restart
    // the loop. "/a//b" yields "a" from 1 to 2, nothing at 3, and "b" from 4 to 5.
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) pieces.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::optional<std::vector<std::string_view>> walkablePathPieces(std::string_view path) {
  // System calls take NUL-terminated strings, so a path with a NUL inside would be cut there and
  // name something else.
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return std::nullopt;
  auto pieces = pathPieces(path);
  if (pieces.empty()) return std::nullopt;
  for (std::string_view piece : pieces) {
    if (piece == "." || piece == "..") return std::nullopt;
  }
  return pieces;
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string childPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string asciiLowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // A plain range test keeps the result independent of the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool isValidUtf8BeyondAscii(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    // The leads C0 and C1 could only spell code points below U+0080, which fit in one byte, so the
    // range starts at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      // Below F0 90 the code point would be under U+10000 and fit in three bytes.
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    // This must come before the reads below: E2 82 at the end of the text announces three bytes
    // but has two.
    if (i + length > size) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

std::string_view pathExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  // For a final dot, dot + 1 equals the size, which substr accepts and answers with an empty view.
  return name.substr(dot + 1);
}

bool isPackageFolderName(std::string_view name) {
  static constexpr std::array<std::string_view, 13> packageExtensions = {
      "app",          "bundle",    "framework",   "photoslibrary", "photolibrary",
      "musiclibrary", "xcodeproj", "xcworkspace", "rtfd",          "pkg",
      "pages",        "numbers",   "key"};
  std::string extension(pathExtension(name));
  if (extension.empty()) return false;
  std::ranges::transform(extension, extension.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  // The whole extension must match: "Trip.PAGES" is a package, "Trip.pages2" is not.
  return std::ranges::find(packageExtensions, extension) != packageExtensions.end();
}

}  // namespace quarvel
