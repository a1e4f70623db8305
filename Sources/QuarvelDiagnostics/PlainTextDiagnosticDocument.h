#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// The saved form of a plain-text report: its text as UTF-8 without a
// byte-order mark, nothing added.
struct PlainTextDiagnosticDocument {
  enum class ReadError { corruptFile };

  std::string text;

  // A document from a file's contents; no contents, or contents that are not
  // UTF-8, are a corrupt file.
  static std::expected<PlainTextDiagnosticDocument, ReadError> read(
      std::optional<std::string_view> contents);

  // Writes the text to the path the user chose. The file appears whole or not
  // at all: a hidden staging file beside it is written, synced and renamed
  // over the path, then the folder is synced. A link at the path is replaced,
  // never followed. The failure is the errno of the step that failed.
  std::expected<void, int> write(const std::string& path) const;

  bool operator==(const PlainTextDiagnosticDocument&) const = default;
};

}  // namespace quarvel
