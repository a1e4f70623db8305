/*
 * Checks the text that DiagnosticExport builds from a dashboard result, comparing it line by line
 * with wording written out here in Spanish and English. Fixture results go through reportText,
 * which calls make with a fixed completion time, and splitLines turns the text into lines. The
 * section test compares whole reports with what expectedReport assembles from a per-language part
 * and a per-section part, while later tests look at single rows. Those lookups rely on the same
 * layout: nine head lines, then the section's rows, then nine closing lines. The last two tests
 * cover which results are accepted for a section and what differs between two reports of one
 * result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "QuarvelCore/QuarvelVersion.h"
#include "QuarvelDiagnostics/DiagnosticExport.h"
#include "QuarvelDiagnostics/LocalDashboardService.h"
#include "QuarvelDiagnostics/ResultFixtures.h"
#include "QuarvelLocalization/Localizer.h"

namespace quarvel {
namespace {

using testing::completion;
using Lines = std::vector<std::string>;

using testing::spanish;
using testing::english;

// The texts every report of one language shares.
struct Language {
  // Held by reference, so the localizer has to outlive the Language constant. It is what
  // reportText passes to make, which keeps the expected wording and the requested language paired.
  const Localizer& localizer;
  const char* title;
  // A prefix rather than a whole line: the trailing space matters because the version string is
  // appended directly to it. The module prefix works the same way.
  const char* version;
  const char* modulePrefix;
  // The whole line with the time already formatted, so it matches only while completion() returns
  // 2 January 2024, 15:04:05 UTC. Changing that fixture means changing this text in both
  // languages.
  const char* completed;
  const char* nextTitle;
  const char* glossaryTitle;
  const char* redacted;
  const char* manual;
};

// Spanish expects a 24-hour time, 15:04:05, where the English constant expects 3:04:05 PM for the
// same moment.
const Language es{
    spanish,
    "Quarvel · Informe de lectura",
    "Versión ",
    "Módulo: ",
    "Lectura finalizada (UTC): 2 ene 2024, 15:04:05",
    "Qué puedes revisar",
    "Cómo interpretar estos datos",
    "Excluidos: rutas, nombres de archivos/procesos, PID individuales, identidad del equipo, "
    "argumentos, credenciales y errores originales. Los valores agregados y la fecha de lectura "
    "sí se incluyen.",
    "El informe orienta una revisión; no certifica la salud global del equipo. Prepararlo o "
    "guardarlo no realiza un nuevo análisis ni lo envía automáticamente. Tú decides dónde "
    "conservarlo o compartirlo."};

// The character before PM is U+202F, a narrow no-break space. The comparison is exact, so an
// ordinary space there would fail although it looks the same on screen.
const Language en{
    english,
    "Quarvel · Reading report",
    "Version ",
    "Module: ",
    "Reading completed (UTC): Jan 2, 2024, 3:04:05\u202fPM",
    "What you can review",
    "How to interpret this data",
    "Excluded: paths, file/process names, individual PIDs, device identity, arguments, "
    "credentials and original errors. Aggregate values and the reading date are included.",
    "This report guides a review; it does not certify overall computer health. Preparing or "
    "saving it does not run a new analysis or send it automatically. You decide where to keep "
    "or share it."};

// The parts of a report that change with the section and the state of the reading. Language holds
// the rest, so a new section needs one Body per language and no change to the shared texts.
struct Body {
  const char* module;
  const char* guidanceTitle;
  const char* guidanceSummary;
  // Lands at index 7, before the rows. For memory it starts with the same "Memory status:" label
  // as a row, which matters to lookups by prefix.
  const char* message;
  // The lines that vary in number, from two for storage to eight for processes. The last entry for
  // processes and files is a long note on the scope of the reading, and it counts as one line
  // however long it is.
  Lines rows;
  const char* nextStep;
  const char* glossary;
};

// Builds the full expected report in order: head, rows, tail. Head and tail have nine lines each,
// so a report has 18 lines plus its rows; the two storage rows give 20.
Lines expectedReport(const Language& language, const Body& body) {
  // The head takes indexes 0 to 8, blank lines included, so the first row is at index 9. The
  // version comes from QuarvelVersion::display, so a new version number needs no edit here. The
  // std::string conversions are needed because two C strings cannot be joined with +.
  Lines lines = {language.title,
                 language.version + std::string(QuarvelVersion::display),
                 language.modulePrefix + std::string(body.module),
                 language.completed,
                 "",
                 body.guidanceTitle,
                 body.guidanceSummary,
                 body.message,
                 ""};
  lines.insert(lines.end(), body.rows.begin(), body.rows.end());
  // Each of the three closing blocks starts with a blank line, which also separates the rows from
  // the first block. A blank line added or lost in the export shifts what follows and shows up as
  // several mismatches.
  const Lines tail = {"", language.nextTitle,     body.nextStep,
                      "", language.glossaryTitle, body.glossary,
                      "", language.redacted,      language.manual};
  lines.insert(lines.end(), tail.begin(), tail.end());
  return lines;
}

// Splits the report into its lines; the text must end with exactly one line
// feed after the last line.
Lines splitLines(const std::string& text) {
  // std::getline yields the same lines for "a" and "a\n", so a missing final line feed would go
  // unnoticed without this check. Empty text fails here too, and the test before back() keeps that
  // call from touching an empty string.
  EXPECT_TRUE(!text.empty() && text.back() == '\n');
  // Catches a stray blank line at the end, which would otherwise appear as one extra empty entry
  // in the result.
  EXPECT_FALSE(text.ends_with("\n\n"));
  Lines lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Uses non-fatal checks so that one run shows each differing line as well as a wrong count. The
// loop stops at the shorter list, so a missing or extra line cannot cause an out-of-range read.
void expectLines(const Lines& actual, const Lines& expected) {
  EXPECT_EQ(actual.size(), expected.size());
  for (std::size_t index = 0; index < std::min(actual.size(), expected.size()); ++index) {
    EXPECT_EQ(actual[index], expected[index]) << "line " << index + 1;
  }
}

// Makes the report for the fixed completion time and returns its text. When make returns nothing,
// the test is marked as failed and an empty string comes back.
std::string reportText(const DashboardResult& result, DiagnosticSection section,
                       const Localizer& localizer) {
  const auto report = DiagnosticExport::make(result, section, completion(), localizer);
  if (!report) {
    // ADD_FAILURE rather than an ASSERT macro, because fatal assertions can only be used in
    // functions that return void. Callers keep running with empty text, so they must tolerate
    // having no lines.
    ADD_FAILURE() << "no report";
    return {};
  }
  return report->text;
}

// Shared by the storage and memory cases, which both expect the attention title; processes and
// files expect other guidance.
const char* const attentionES =
    "Se alcanzó un umbral de revisión en esta lectura. Es una orientación puntual, no una "
    "confirmación de fallo de hardware.";
const char* const attentionEN =
    "A review threshold was reached in this reading. This is guidance for this moment, not "
    "confirmation of hardware failure.";

// Each fixture is exported in both languages and compared in full, so any change in wording, order
// or number format has to be repeated here.
TEST(DiagnosticExport, WritesEachSectionsReportLineByLineInBothLanguages) {
  struct Case {
    const char* name;
    DashboardResult result;
    DiagnosticSection section;
    // A reference to one of the two constants above, which live for the whole program, so it stays
    // valid for as long as the cases do.
    const Language& language;
    Body body;
    // The line count written by hand, separate from what expectedReport produces. A row removed
    // from both the export and the Body would still compare equal, but this number would then
    // disagree.
    std::size_t elements;
  };
  // The pairs also pin number formats: 12.345 and 187,5 % in Spanish against 12,345 and 187.5 % in
  // English, and a swap of zero spelled out as "Cero KB" or "Zero KB". In the storage case 50 GB
  // free of 500 GB is 10 %, below the stated 15 % threshold, which agrees with its attention
  // title. The files case reports 45 candidates found but 2 returned, so the two rows cannot be
  // swapped unnoticed.
  const Case cases[] = {
      {"storage es",
       DashboardResult::system(testing::storageReport()),
       DiagnosticSection::storage,
       es,
       {"Almacenamiento",
        "Señal de atención",
        attentionES,
        "Espacio libre comparado con el umbral inicial del 15 % del volumen.",
        {"Capacidad del volumen: 500 GB", "Espacio libre: 50 GB"},
        "Revisa el uso del disco en la configuración del sistema y tus archivos antes de decidir "
        "qué "
        "conservar. El umbral inicial de aviso es menos del 15 % libre.",
        "Espacio libre: capacidad disponible del volumen de tu carpeta de usuario en esta "
        "lectura; no es una suma de espacio que Quarvel pueda recuperar."},
       20},
      {"storage en",
       DashboardResult::system(testing::storageReport()),
       DiagnosticSection::storage,
       en,
       {"Storage",
        "Needs attention",
        attentionEN,
        "Free space compared with the initial threshold of 15 % of the volume.",
        {"Volume capacity: 500 GB", "Free space: 50 GB"},
        "Review disk usage in the system's settings and your files before deciding what to keep. "
        "The "
        "initial warning threshold is less than 15 % free.",
        "Free space: available capacity on the volume containing your home folder at this "
        "reading; it is not space Quarvel can recover."},
       20},
      {"memory es",
       DashboardResult::system(testing::memoryReport()),
       DiagnosticSection::memory,
       es,
       {"Memoria",
        "Señal de atención",
        attentionES,
        "Estado de la memoria: Elevado. El uso de swap por sí solo no indica un problema.",
        {"RAM física: 16 GB", "Swap usado: Cero KB", "Estado de la memoria: Elevado"},
        "Revisa el uso de memoria en el monitor del sistema. Si la dificultad persiste, guarda "
        "tu trabajo y reduce la carga de las apps que reconozcas; después repite la lectura "
        "manual.",
        "RAM física: memoria instalada. Swap: espacio en disco que el sistema usa como apoyo a la "
        "RAM; su uso aislado no demuestra un problema. Estado de la memoria: indica qué tan "
        "bien el sistema atiende la demanda de RAM en ese momento."},
       21},
      {"memory en",
       DashboardResult::system(testing::memoryReport()),
       DiagnosticSection::memory,
       en,
       {"Memory",
        "Needs attention",
        attentionEN,
        "Memory status: Elevated. Swap use alone does not indicate a problem.",
        {"Physical RAM: 16 GB", "Swap used: Zero KB", "Memory status: Elevated"},
        "Review memory use in the system monitor. If the difficulty persists, save your "
        "work and reduce the load of apps you recognize; then repeat the manual reading.",
        "Physical RAM: installed memory. Swap: disk space the system uses to support RAM; its use "
        "alone does not show a problem. Memory status: how well the system is meeting RAM demand "
        "at "
        "that moment."},
       21},
      {"processes es",
       DashboardResult::processes(testing::processReport()),
       DiagnosticSection::processes,
       es,
       {"Procesos",
        "Lectura sin alertas en este alcance",
        "La lectura terminó dentro del alcance definido. Esto no certifica la salud global del "
        "equipo.",
        "CPU por núcleo y memoria residente de procesos accesibles durante esta ventana corta.",
        {"Muestras obtenidas (máximo 3): 3", "Procesos observados: 12.345", "Lecturas omitidas: 0",
         "Mayor CPU de la lista observada (100 % = un núcleo): 187,5 %",
         "Mayor memoria residente de la lista observada: 1,5 GB",
         "Límite de recorrido o muestreo alcanzado: No", "Cancelado: No",
         "Ventana manual de hasta tres muestras separadas por pausas de un segundo. La lectura "
         "no es atómica ni representa todos los procesos. No se incluyen filas, nombres ni PID "
         "individuales."},
        "Compara el PID en el monitor del sistema y comprueba si la carga continúa. Guarda tu "
        "trabajo antes de cerrar voluntariamente una app conocida; no termines procesos que no "
        "identifiques.",
        "PID: identificador de un proceso, que puede cambiar o reutilizarse. CPU: 100 % equivale "
        "a un núcleo; puede superar 100 %. «Alta en ambos intervalos» significa al menos 80 % en "
        "los dos intervalos medidos, no una tendencia prolongada. Memoria residente: RAM "
        "observada para el proceso; no equivale a huella física ni se debe sumar como uso "
        "exclusivo."},
       26},
      {"processes en",
       DashboardResult::processes(testing::processReport()),
       DiagnosticSection::processes,
       en,
       {"Processes",
        "No alerts within this scope",
        "The reading finished within the defined scope. This does not certify the overall "
        "health of the computer.",
        "CPU per core and resident memory of accessible processes during this short window.",
        {"Samples obtained (maximum 3): 3", "Observed processes: 12,345", "Omitted readings: 0",
         "Highest CPU in the observed list (100 % = one core): 187.5 %",
         "Highest resident memory in the observed list: 1.5 GB",
         "Traversal or sampling limit reached: No", "Cancelled: No",
         "Manual window of up to three samples separated by one-second pauses. The reading is "
         "not atomic and does not represent every process. Individual rows, names and PIDs are "
         "excluded."},
        "Compare the PID in the system monitor and check whether the load continues. Save your "
        "work before voluntarily closing a known app; do not terminate processes you cannot "
        "identify.",
        "PID: a process identifier that may change or be reused. CPU: 100 % equals one core; it "
        "can exceed 100 %. “High in both intervals” means at least 80 % in both measured "
        "intervals, not a long-term trend. Resident memory: RAM observed for the process; it is "
        "not physical footprint and should not be added up as exclusive usage."},
       26},
      {"files es",
       DashboardResult::files(testing::filesReport()),
       DiagnosticSection::files,
       es,
       {"Archivos",
        "Evaluación incompleta",
        "Faltan datos o parte del alcance quedó sin observar. Un resultado parcial no confirma "
        "que todo esté normal.",
        "Solo metadatos de la carpeta elegida. Los candidatos requieren revisión y no garantizan "
        "espacio recuperable.",
        {"Entradas visitadas: 10.000", "Entradas omitidas: 3",
         "Candidatos hallados en el recorrido: 45", "Candidatos recibidos (máximo 20): 2",
         "Límite de recorrido o muestreo alcanzado: Sí", "Cancelado: No",
         "Resumen de la lectura original, independiente del filtro u orden de pantalla. Hasta "
         "10 000 entradas, profundidad 8 y 5 segundos entre llamadas; una llamada bloqueada "
         "puede tardar más. La lista recibida contiene hasta 20 candidatos por tamaño. No se "
         "incluyen archivos, nombres ni rutas."},
        "Puedes repetir la lectura manual o elegir una subcarpeta accesible para reducir el "
        "alcance. No se amplían automáticamente los límites. Abre y revisa los candidatos por "
        "tu cuenta antes de decidir. Una fecha de modificación antigua no indica la última "
        "apertura ni que un archivo haya dejado de ser útil.",
        "Candidato: archivo de al menos 100 MiB o modificado hace 180 días o más. Tamaño "
        "lógico: tamaño del contenido, que puede diferir del espacio ocupado en disco. Los "
        "candidatos no garantizan espacio recuperable ni son una recomendación de borrado."},
       25},
      {"files en",
       DashboardResult::files(testing::filesReport()),
       DiagnosticSection::files,
       en,
       {"Files",
        "Incomplete assessment",
        "Data is missing or part of the scope was not observed. A partial result does not "
        "confirm that everything is normal.",
        "Only metadata from the chosen folder. Candidates require review and do not guarantee "
        "recoverable space.",
        {"Visited entries: 10,000", "Omitted entries: 3", "Candidates found during traversal: 45",
         "Returned candidates (maximum 20): 2", "Traversal or sampling limit reached: Yes",
         "Cancelled: No",
         "Summary of the original reading, independent of on-screen filtering or sorting. Up to "
         "10,000 entries, depth 8 and 5 seconds between calls; a blocked call may take longer. "
         "The returned list contains up to 20 candidates by size. Files, names and paths are "
         "excluded."},
        "You can repeat the manual reading or choose an accessible subfolder to narrow the "
        "scope. Limits are not expanded automatically. Open and review candidates yourself "
        "before deciding. An old modification date does not indicate the last opening or that "
        "a file is no longer useful.",
        "Candidate: a file of at least 100 MiB or last modified at least 180 days ago. Logical "
        "size: content size, which may differ from disk space used. Candidates do not guarantee "
        "recoverable space and are not a recommendation to delete."},
       25},
  };
  for (const Case& entry : cases) {
    // The helpers report failures at their own lines, which are the same for each case. The trace
    // adds the case name and lasts until the end of this iteration.
    SCOPED_TRACE(entry.name);
    const std::string text = reportText(entry.result, entry.section, entry.language.localizer);
    const Lines lines = splitLines(text);
    expectLines(lines, expectedReport(entry.language, entry.body));
    EXPECT_EQ(lines.size(), entry.elements);
    // What identifies a person's files or processes stays out.
    for (const char* secret :
         {"Private", "holiday", "tax-2019", "SecretTool", "HiddenHelper", "4242", "31337"}) {
      // A case-sensitive search through the whole text, not just the rows. The numeric entries
      // match any run of digits, so a fixture figure containing 4242 or 31337 would fail here
      // without any identifier having leaked.
      EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
  }
}

// Finds the first line after the head (title to summary message) that starts
// with the prefix; empty when none does.
std::string lineStartingWith(const std::string& text, const std::string& prefix) {
  // The search starts at index 9 because the memory summary at index 7 also begins with "Memory
  // status:" and would be found before the real row. The closing blocks are still searched: the
  // storage glossary starts with "Free space:", but the row comes earlier and wins. If that row
  // vanished, the glossary line would be returned and the comparison would fail.
  const Lines lines = splitLines(text);
  for (std::size_t index = 9; index < lines.size(); ++index) {
    if (lines[index].starts_with(prefix)) return lines[index];
  }
  return {};
}

// Covers the second wording of the files section, where candidates are "retained" instead of
// "returned" and the scope note describes a longer traversal with different limits.
TEST(DiagnosticExport, WordsAnExplorationsFileRowsAfterItsOwnLimits) {
  // The value 2 selects the exploration variant; the failure report further down sets the same
  // number as its schemaVersion.
  FileCandidatesReport exploration = testing::filesReport(2);
  // Cancelling has to show in two places: the guidance title at index 5 and the "Cancelled" row at
  // index 14. The default files fixture, which is not cancelled, reads "Incomplete assessment" in
  // the section test.
  exploration.cancelled = true;
  const std::string text =
      reportText(DashboardResult::files(exploration), DiagnosticSection::files, english);
  const Lines lines = splitLines(text);
  // Fatal on purpose, since the checks below index up to 15 and a shorter report would be read out
  // of range. The 25 lines are the usual 18 plus seven rows.
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[5], "Analysis cancelled");
  // Index 12 is the fourth row, 9 + 3, the place where the ordinary files report has "Returned
  // candidates (maximum 20)".
  EXPECT_EQ(lines[12], "Retained candidates: 2");
  EXPECT_EQ(lines[14], "Cancelled: Yes");
  // The last of the seven rows, 9 + 6. It is compared in full here, so the failure report below
  // needs to match no more than its opening words.
  EXPECT_EQ(lines[15],
            "Direct exploration in blocks. Pauses after up to 250,000 entries or 2 minutes per "
            "segment; continue without restarting. Maximum depth 32, up to 10,000 candidates or "
            "16 MiB of retained paths without stopping traversal when the list fills; larger "
            "files are prioritized. Up to 50,000 traversed directories. A blocked call may take "
            "longer. Omissions include exclusions, safety skips and errors: this summary does "
            "not certify full coverage. Names, paths and file lists are excluded.");
  // Repeats the candidate row in Spanish to show that the retained wording follows the exploration
  // in both languages.
  EXPECT_EQ(lineStartingWith(
                reportText(DashboardResult::files(exploration), DiagnosticSection::files, spanish),
                "Candidatos retenidos"),
            "Candidatos retenidos: 2");

  // The exploration's failure report carries the same schema and wording.
  FileCandidatesReport failure;
  failure.schemaVersion = 2;
  // The stored message is Spanish while the report is requested in English. The check at index 7
  // expects an English explanation, so copying the message through unchanged would fail. The
  // diagnosticID is left at its default, which make has to accept for the files section or no
  // report would come back.
  failure.message = "No fue posible abrir la carpeta.";
  const std::string failed =
      reportText(DashboardResult::files(failure), DiagnosticSection::files, english);
  // Nothing was added to this report, so the count must read 0 rather than "Unavailable": an empty
  // list is a real figure here, unlike the empty process lists in the next test.
  EXPECT_EQ(lineStartingWith(failed, "Retained"), "Retained candidates: 0");
  EXPECT_EQ(lineStartingWith(failed, "Cancelled"), "Cancelled: No");
  // An empty string means no line matched, so being different from it proves that the exploration
  // note is present.
  EXPECT_NE(lineStartingWith(failed, "Direct exploration in blocks."), "");
  EXPECT_EQ(splitLines(failed)[7],
            "The folder could not be scanned. Choose an accessible folder without symbolic "
            "links; the system root is not supported.");
}

// Each report below starts from a fresh fixture and receives one defect, so a failing case points
// to a single cause. The row must stay in the report with its label and say "Unavailable", not
// disappear or show the bad number.
TEST(DiagnosticExport, ShowsMissingOrImpossibleFiguresAsUnavailable) {
  DiagnosticReport noFree = testing::storageReport();
  // A metric that is absent from the map, as opposed to one present with an impossible value,
  // which the negative total covers.
  noFree.metrics.erase("freeBytes");
  DiagnosticReport negativeTotal = testing::storageReport();
  negativeTotal.metrics["totalBytes"] = -1;
  ProcessReport noCPUList = testing::processReport();
  noCPUList.topCPU.clear();
  ProcessReport noCPUValue = testing::processReport();
  // The list still has an entry but its reading is missing, a different path from the empty list
  // above. Changes made through front() need the fixture to supply at least one process, because
  // calling it on an empty vector is undefined.
  noCPUValue.topCPU.front().cpuPercent.reset();
  ProcessReport infiniteCPU = testing::processReport();
  // Infinity is not below zero, so a check for negative values alone would let it through to the
  // number formatting.
  infiniteCPU.topCPU.front().cpuPercent = std::numeric_limits<double>::infinity();
  ProcessReport nanCPU = testing::processReport();
  // NaN makes every ordered comparison false, so it passes a plain "less than zero" test and has
  // to be caught separately.
  nanCPU.topCPU.front().cpuPercent = std::nan("");
  ProcessReport negativeCPU = testing::processReport();
  negativeCPU.topCPU.front().cpuPercent = -0.5;
  ProcessReport noMemoryList = testing::processReport();
  noMemoryList.topMemory.clear();
  ProcessReport negativeResident = testing::processReport();
  negativeResident.topMemory.front().residentBytes = -1;
  ProcessReport negativeCount = testing::processReport();
  negativeCount.observedCount = -3;

  struct Case {
    const char* name;
    DashboardResult result;
    DiagnosticSection section;
    // The complete expected row. It must contain a colon, because the loop cuts the search label
    // out of it.
    const char* expectedRow;
  };
  // The pressure cases treat the level as a set of known values, not a range: 1 is Normal and 4 is
  // Critical, yet 3, which lies between them, is Unavailable, as is an absent level. A check that
  // merely tested for 1 to 4 would fail the "pressure 3" case.
  const Case cases[] = {
      {"free absent", DashboardResult::system(noFree), DiagnosticSection::storage,
       "Free space: Unavailable"},
      {"total negative", DashboardResult::system(negativeTotal), DiagnosticSection::storage,
       "Volume capacity: Unavailable"},
      {"pressure 3", DashboardResult::system(testing::memoryReport(DiagnosticStatus::ok, 3)),
       DiagnosticSection::memory, "Memory status: Unavailable"},
      {"pressure absent",
       DashboardResult::system(testing::memoryReport(DiagnosticStatus::unavailable, std::nullopt)),
       DiagnosticSection::memory, "Memory status: Unavailable"},
      {"pressure critical",
       DashboardResult::system(testing::memoryReport(DiagnosticStatus::warning, 4)),
       DiagnosticSection::memory, "Memory status: Critical"},
      {"pressure normal", DashboardResult::system(testing::memoryReport(DiagnosticStatus::ok, 1)),
       DiagnosticSection::memory, "Memory status: Normal"},
      {"no CPU list", DashboardResult::processes(noCPUList), DiagnosticSection::processes,
       "Highest CPU in the observed list (100 % = one core): Unavailable"},
      {"no CPU value", DashboardResult::processes(noCPUValue), DiagnosticSection::processes,
       "Highest CPU in the observed list (100 % = one core): Unavailable"},
      {"infinite CPU", DashboardResult::processes(infiniteCPU), DiagnosticSection::processes,
       "Highest CPU in the observed list (100 % = one core): Unavailable"},
      {"NaN CPU", DashboardResult::processes(nanCPU), DiagnosticSection::processes,
       "Highest CPU in the observed list (100 % = one core): Unavailable"},
      {"negative CPU", DashboardResult::processes(negativeCPU), DiagnosticSection::processes,
       "Highest CPU in the observed list (100 % = one core): Unavailable"},
      {"no memory list", DashboardResult::processes(noMemoryList), DiagnosticSection::processes,
       "Highest resident memory in the observed list: Unavailable"},
      {"negative resident", DashboardResult::processes(negativeResident),
       DiagnosticSection::processes, "Highest resident memory in the observed list: Unavailable"},
      {"negative count", DashboardResult::processes(negativeCount), DiagnosticSection::processes,
       "Observed processes: Unavailable"},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    const std::string text = reportText(entry.result, entry.section, english);
    // Keeps the text up to and including the first colon. For "Free space: Unavailable" find
    // returns 10, so the first 11 characters, "Free space:", become the label. Searching by label
    // finds the row even when its value is wrong, so the failure shows the actual value.
    const std::string label(entry.expectedRow, std::string_view(entry.expectedRow).find(':') + 1);
    EXPECT_EQ(lineStartingWith(text, label), entry.expectedRow);
  }
}

// A result has to fit its section in two ways: the kind of report it wraps and the diagnosticID
// inside that report. The cases break one or the other.
TEST(DiagnosticExport, MakesAReportOnlyOfAResultThatBelongsToItsSection) {
  struct Case {
    const char* name;
    DashboardResult result;
    DiagnosticSection section;
    bool supported;
  };
  DiagnosticReport misnamed = testing::storageReport();
  // Still a system report with storage figures, so the kind is right for the storage section and
  // the identifier alone must cause the refusal. The process and files reports below are altered
  // in the same way.
  misnamed.diagnosticID = "memory.pressure";
  ProcessReport foreignProcess = testing::processReport();
  foreignProcess.diagnosticID = "storage.capacity";
  FileCandidatesReport foreignFiles = testing::filesReport();
  foreignFiles.diagnosticID = "processes.usage";
  // The refused files report is wrapped as a system result, so the files section gives no export
  // for it. Storage and memory share the system kind, which is why "storage under memory" needs
  // the identifier to tell them apart.
  const Case cases[] = {
      {"storage", DashboardResult::system(testing::storageReport()), DiagnosticSection::storage,
       true},
      {"memory", DashboardResult::system(testing::memoryReport()), DiagnosticSection::memory, true},
      {"processes", DashboardResult::processes(testing::processReport()),
       DiagnosticSection::processes, true},
      {"files", DashboardResult::files(testing::filesReport()), DiagnosticSection::files, true},
      {"refused files", DashboardResult::system(LocalDashboardService::refusedFilesReport()),
       DiagnosticSection::files, false},
      {"system under processes", DashboardResult::system(testing::storageReport()),
       DiagnosticSection::processes, false},
      {"storage under memory", DashboardResult::system(testing::storageReport()),
       DiagnosticSection::memory, false},
      {"memory id under storage", DashboardResult::system(misnamed), DiagnosticSection::storage,
       false},
      {"process report of another id", DashboardResult::processes(foreignProcess),
       DiagnosticSection::processes, false},
      {"files report of another id", DashboardResult::files(foreignFiles), DiagnosticSection::files,
       false},
      {"files under storage", DashboardResult::files(testing::filesReport()),
       DiagnosticSection::storage, false},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    // supports and make are held to the same answer for each case, so a caller that asks supports
    // first can expect a report exactly when it says yes.
    EXPECT_EQ(DiagnosticExport::supports(entry.result, entry.section), entry.supported);
    EXPECT_EQ(
        DiagnosticExport::make(entry.result, entry.section, completion(), english).has_value(),
        entry.supported);
  }
}

// Two exports of one result must have different ids but equal text, so nothing unique to an
// export, such as its id, may be written into the text.
TEST(DiagnosticExport, EveryReportIsNewButTheSameResultReadsTheSame) {
  const DashboardResult result = DashboardResult::system(testing::storageReport());
  const auto first =
      DiagnosticExport::make(result, DiagnosticSection::storage, completion(), spanish);
  const auto second =
      DiagnosticExport::make(result, DiagnosticSection::storage, completion(), spanish);
  // Fatal because the lines below dereference both optionals, which is undefined when either is
  // empty.
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->id, second->id);
  EXPECT_EQ(first->text, second->text);
  // The report carries the localizer it was made with, so code holding the report can still tell
  // which language its text is in.
  EXPECT_EQ(first->localizer.language(), AppLanguage::spanish);
}

}  // namespace
}  // namespace quarvel
