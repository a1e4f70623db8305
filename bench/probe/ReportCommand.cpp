/*
 * Takes a reading of one dashboard section and writes it to standard output as plain text instead
 * of JSON. The arguments give the section, a folder for the files section and the language;
 * LocalDashboardService makes the reading, and DiagnosticExport turns it into text through the
 * Localizer. Errors go out through the probe's own error lines, so a caller must expect either
 * form.
 */
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "QuarvelDiagnostics/DashboardResultMessage.h"
#include "QuarvelDiagnostics/DiagnosticExport.h"
#include "QuarvelDiagnostics/LocalDashboardService.h"
#include "QuarvelLocalization/LanguageSettings.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel::probe::report {

constexpr const char* usageText = "<storage|memory|processes|files> [folder] [--lang es|en]";

int fail(const std::string& message) {
  return probe::printUsageLine(message + "; usage: quarvel-probe report " + usageText);
}

// Takes a fresh reading of the section and prints its plain-text report.
int report(const std::vector<std::string>& arguments) {
  std::optional<DiagnosticSection> section;
  std::optional<std::filesystem::path> folder;
  AppLanguage language = AppLanguage::system;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (argument == "--lang") {
      // The index moves on just when a value exists. A missing value and an unknown language both
      // end as an empty optional and share one message. "system" is refused too, because leaving
      // --lang out already selects it.
      const auto chosen =
          index + 1 < arguments.size() ? appLanguageFromString(arguments[++index]) : std::nullopt;
      if (!chosen || *chosen == AppLanguage::system) return fail("--lang takes es or en");
      language = *chosen;
    } else if (!section) {
      // The first plain argument is read as the section, so it has to come before the folder. With
      // "files /srv/data", "files" sets the section and "/srv/data" then reaches the folder
      // branch; after "memory", the same path is an unexpected argument.
      section = diagnosticSectionFromString(argument);
      if (!section) return fail("unknown section \"" + argument + "\"");
    } else if (!folder && *section == DiagnosticSection::files) {
      // The path gate judges absolute paths only; nothing is resolved here.
      folder = std::filesystem::absolute(argument);
    } else {
      return fail("unexpected argument \"" + argument + "\"");
    }
  }
  if (!section) return fail("which section?");

  const Environment environment = processEnvironment();
  const auto home = processHomeFolder(environment);
  if (!home) return probe::printErrorLine("noHome", "the home folder is unknown");
  // Without --lang the report follows the system's language, as the app does.
  const Localizer localizer(language, LanguageSettings::systemPreferredLanguages()(),
                            LanguageSettings::systemRegion()());

  LocalDashboardService service(
      LocationContext{.home = *home, .environment = environment, .user = ::geteuid()});
  // For the files section the folder may be empty when none was given; for the others it is empty
  // by the argument rules above.
  const DashboardResult result = service.diagnose(*section, folder);
  const auto exported =
      DiagnosticExport::make(result, *section, std::chrono::system_clock::now(), localizer);
  if (!exported) {
    // Only a refused files reading has no report.
    return probe::printErrorLine("refused", localizedMessage(result, localizer));
  }
  // The length is passed explicitly, so the text is written byte for byte, without a terminating
  // zero and without an added line break.
  std::fwrite(exported->text.data(), 1, exported->text.size(), stdout);
  return 0;
}

const bool registered = registerCommand("report", {usageText, report});

}  // namespace quarvel::probe::report
