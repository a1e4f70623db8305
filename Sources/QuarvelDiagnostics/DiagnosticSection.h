#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

class Localizer;

// The four readings the user can choose on the diagnostics page. The raw
// value is also the section's identifier and its coded form.
enum class DiagnosticSection { storage, memory, processes, files };

// Declaration order, as the sidebar and the page list them.
inline constexpr std::array<DiagnosticSection, 4> allDiagnosticSections = {
    DiagnosticSection::storage, DiagnosticSection::memory, DiagnosticSection::processes,
    DiagnosticSection::files};

std::string_view toString(DiagnosticSection section);

// Accepts exactly the four raw values, case-sensitive.
std::optional<DiagnosticSection> diagnosticSectionFromString(std::string_view text);

// The system symbol image shown next to the section.
std::string_view symbol(DiagnosticSection section);

// Catalog keys of the section's title and one-line explanation.
std::string_view titleKey(DiagnosticSection section);
std::string_view explanationKey(DiagnosticSection section);

// The title and explanation texts in the localizer's language.
std::string title(DiagnosticSection section, const Localizer& localizer);
std::string explanation(DiagnosticSection section, const Localizer& localizer);

// The same texts always in Spanish.
std::string title(DiagnosticSection section);
std::string explanation(DiagnosticSection section);

}  // namespace quarvel
