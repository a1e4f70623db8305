/*
 * Turns a verdict into its raw word, back again, and into a title in English or Spanish. Parsing
 * goes through toString, so the words are written in one place only.
 */
#include "QuarvelCodex/CodexProjectDisposition.h"

namespace quarvel {

std::string_view toString(CodexProjectDisposition disposition) {
  switch (disposition) {
    case CodexProjectDisposition::unclassified: return "unclassified";
    case CodexProjectDisposition::keep: return "keep";
    case CodexProjectDisposition::paused: return "paused";
    case CodexProjectDisposition::later: return "later";
  }
  // Reached only by a value outside the four cases, which an enum class can hold after a cast.
  return "unclassified";
}

std::optional<CodexProjectDisposition> codexProjectDispositionFromString(std::string_view raw) {
  // A verdict left out of this list would not parse, even with a word in toString.
  for (const auto disposition : allCodexProjectDispositions) {
    if (toString(disposition) == raw) return disposition;
  }
  return std::nullopt;
}

std::string_view title(CodexProjectDisposition disposition, bool english) {
  switch (disposition) {
    case CodexProjectDisposition::unclassified: return english ? "Unclassified" : "Sin clasificar";
    case CodexProjectDisposition::keep: return english ? "Keep" : "Conservar";
    case CodexProjectDisposition::paused: return english ? "On hold" : "En pausa";
    case CodexProjectDisposition::later: return english ? "Review later" : "Revisar después";
  }
  return "";
}

}  // namespace quarvel
