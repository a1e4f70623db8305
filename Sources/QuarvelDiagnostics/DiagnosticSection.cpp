/*
 * Gives each section its fixed names and its localized texts. The accessors read one set of names
 * through namesOf, and the text functions pass the keys found there to a localizer. Since the raw
 * value is also the title's catalog key, changing it affects parsing and the title lookup
 * together. The overloads without a localizer build a Spanish one and forward to the others.
 */
#include "QuarvelDiagnostics/DiagnosticSection.h"

#include "QuarvelLocalization/Localizer.h"

namespace quarvel {
namespace {

struct SectionNames {
  std::string_view raw;
  std::string_view symbol;
  std::string_view explanationKey;
};

const SectionNames& namesOf(DiagnosticSection section) {
  // Static storage is what lets namesOf return a reference that stays valid after the call.
  static constexpr SectionNames storage{"storage", "internaldrive", "storage.explanation"};
  static constexpr SectionNames memory{"memory", "memorychip", "memory.explanation"};
  static constexpr SectionNames processes{"processes", "waveform.path.ecg",
                                          "processes.explanation"};
  static constexpr SectionNames files{"files", "folder", "files.explanation"};
  switch (section) {
    case DiagnosticSection::storage: return storage;
    case DiagnosticSection::memory: return memory;
    case DiagnosticSection::processes: return processes;
    case DiagnosticSection::files: return files;
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer, which then
  // reads as storage.
  return storage;
}

// An explicit Spanish choice ignores the preferred languages, and the region
// formats numbers only, which these texts do not hold.
Localizer spanishLocalizer() {
  return Localizer(AppLanguage::spanish, {}, "US");
}

}  // namespace

std::string_view toString(DiagnosticSection section) {
  return namesOf(section).raw;
}

std::optional<DiagnosticSection> diagnosticSectionFromString(std::string_view text) {
  // Going through toString keeps both directions in step: "memory" matches on the second pass,
  // while "Memory" or an empty text matches nothing.
  for (DiagnosticSection section : allDiagnosticSections) {
    if (toString(section) == text) return section;
  }
  return std::nullopt;
}

std::string_view symbol(DiagnosticSection section) {
  return namesOf(section).symbol;
}

// The title key is the raw value itself.
std::string_view titleKey(DiagnosticSection section) {
  return namesOf(section).raw;
}

std::string_view explanationKey(DiagnosticSection section) {
  return namesOf(section).explanationKey;
}

std::string title(DiagnosticSection section, const Localizer& localizer) {
  return localizer.text(titleKey(section));
}

std::string explanation(DiagnosticSection section, const Localizer& localizer) {
  return localizer.text(explanationKey(section));
}

std::string title(DiagnosticSection section) {
  // The temporary localizer lives until this call has finished, which is long enough because the
  // text is returned as an owned string.
  return title(section, spanishLocalizer());
}

std::string explanation(DiagnosticSection section) {
  return explanation(section, spanishLocalizer());
}

}  // namespace quarvel
