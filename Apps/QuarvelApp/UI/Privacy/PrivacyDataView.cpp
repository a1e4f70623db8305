/*
 * Builds the privacy page: a summary on top and, below it, a scrolling panel of text blocks.
 * Longer paragraphs are constants held here in both languages, while the sections named by the
 * caller come from the localizer. One flag, trashReviewOffered, decides the summary, the backups
 * block and the body of the “scan” section, so these three change together. The constructor lays
 * everything out once and records each label of the panel in display order, which is what
 * paragraphs() reads back. Nothing here rebuilds the text later, so another language or flag needs
 * a new page.
 */
#include "UI/Privacy/PrivacyDataView.h"

#include <QLabel>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelAssistant/OpenAIService.h"
#include "QuarvelTrash/PersonalTrashPolicy.h"
#include "QuarvelTrash/TrashDemoScope.h"
#include "UI/Pages/RoundedPanel.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {
namespace {

// One text in two languages, as pointers to string literals, so the constants need no construction
// at start-up. The order is Spanish first, then English, and the initializers below rely on it:
// swapping two strings compiles but shows the wrong language.
struct FixedText {
  const char* es;
  const char* en;
};

// A paragraph that names the assistant's host between two parts, per
// language.
struct AroundHost {
  // The host is joined between the two parts with nothing added, so the parts carry the spacing
  // and punctuation themselves: “before” ends in a space and “after” starts with a full stop.
  struct Parts {
    const char* before;
    const char* after;
  };
  // Spanish comes first here too, and the initializer relies on that order.
  Parts es;
  Parts en;
};

// Takes the place of the localizer's summary when the Trash review is offered. Adjacent literals
// are joined as they stand, so each piece needs its own trailing space. The single comma between
// the languages matters as well: without it both texts would merge into the Spanish one and the
// English pointer would be null.
constexpr FixedText directBetaSummary{
    "Beta directa: diagnósticos locales y limpieza manual confirmada de aplicaciones compatibles, "
    "cachés reconocidas, generados de proyecto y archivos o subcarpetas permitidos. Las limpiezas "
    "compatibles van a Papelera; no requieren respaldo y no la vacían. Respaldo y restauración son "
    "independientes. La eliminación definitiva exige un respaldo externo verificado y "
    "confirmación; el vaciado de Papelera y el borrado Docker siguen deshabilitados.",
    "Direct beta: local diagnostics and confirmed manual cleanup of supported applications, "
    "recognized caches, project build files and allowed files or subfolders. Supported cleanup "
    "moves items to Trash without requiring backup or emptying it. Backup and restore are "
    "independent. Permanent removal requires verified external backup and confirmation; Trash "
    "emptying and Docker removal remain disabled."};
constexpr FixedText categoriesHeading{"Categorías y datos locales", "Categories and local data"};
// Shown whether or not the Trash review is offered, so its wording has to hold in both cases.
constexpr FixedText categoriesParagraph{
    "Aplicaciones consulta nombres, versiones, rutas y metadatos de instalaciones nativas, "
    "Homebrew y apps web; las fechas de uso observadas no demuestran abandono. Solo retira "
    "archivos "
    "de aplicación compatibles confirmados, sin ejecutar desinstaladores o comandos Homebrew. "
    "Navegadores "
    "conserva cookies, sesiones, contraseñas e historial; solo permite cachés reconocidas de "
    "Chrome y Brave, no Safari. ChatGPT y WhatsApp están en preparación y no analizan ni limpian "
    "datos. Docker solo consulta el servicio local; no borra imágenes o volúmenes. Las marcas de "
    "proyectos se guardan localmente. Ninguna de estas comprobaciones envía datos a IA.",
    "Applications reads names, versions, paths and metadata for native, Homebrew and web "
    "installations; observed use dates do not establish abandonment. It only removes confirmed "
    "supported application files, without running uninstallers or Homebrew commands. Browsers "
    "preserves "
    "cookies, sessions, passwords and history; only recognized Chrome and Brave caches are "
    "eligible, not Safari. ChatGPT and WhatsApp are in preparation and do not scan or clean data. "
    "Docker only queries the local service; it does not remove images or volumes. Project "
    "decisions are stored locally. None of these checks sends data to AI."};
// The heading names the provider in fixed text, unlike the paragraph below it, whose host is taken
// from the endpoint.
constexpr FixedText assistantHeading{"Piloto privado OpenAI · opcional",
                                     "Private OpenAI pilot · optional"};
// Split where the host belongs, so the address shown to the user follows the endpoint the
// assistant is built with instead of a copy that could go stale. The provider's name elsewhere in
// the text is fixed and would not follow such a change.
constexpr AroundHost assistantParagraph{
    {"Los diagnósticos siguen funcionando sin IA. El Asistente se configura una vez en Ajustes con "
     "tu clave API propia, guardada solo en el depósito de claves local. La opción de usar OpenAI "
     "al "
     "preguntar se conserva. Al pulsar Preguntar se consultan métricas agregadas actuales de "
     "memoria/disco y el índice guardado disponible, y se envían junto con tu pregunta a ",
     ". No hay confirmaciones técnicas entre preguntas. El índice no aporta nombres, rutas o "
     "contenido de archivos; la pregunta se envía tal como la escribas. Incluye fechas, tamaños y "
     "cobertura guardada, no todo el equipo. No recorre carpetas al preguntar; si no puede leer el "
     "índice, la respuesta usa solo las métricas disponibles. Se solicita store=false; no "
     "garantiza retención cero y aplican las políticas del proveedor. Puede generar cargos API "
     "separados de ChatGPT. No ejecuta acciones ni reintenta automáticamente. Borrador, vista "
     "previa y respuesta permanecen en memoria, fuera del historial. Deshabilitar detiene futuros "
     "envíos, pero no retira una solicitud ya recibida por OpenAI; Retirar clave elimina solo la "
     "clave propia. No se usa el acceso de ChatGPT/Codex ni se leen credenciales de otras "
     "aplicaciones."},
    {"Diagnostics still work without AI. The Assistant is configured once in Settings with your "
     "own API key stored only in the local keyring. The choice to use OpenAI when asking is "
     "remembered. Pressing Ask reads current aggregate memory/storage metrics and the available "
     "saved index and sends them with your question to ",
     ". No technical confirmations between questions. The index contributes no names, paths or "
     "file contents; your question is sent as written. Includes dates, sizes and saved coverage, "
     "not the whole computer. Asking never traverses folders; if the index cannot be read, the "
     "response uses only available metrics. store=false is requested; this does not guarantee zero "
     "retention and provider policies apply. API charges are separate from ChatGPT. No actions or "
     "automatic retries. Draft, preview and answer remain in memory, outside history. Disabling "
     "stops future sends but cannot retract a request already received by OpenAI; Remove key "
     "deletes only this app's key. ChatGPT/Codex access and other apps' credentials are not "
     "used."}};
// Used only when the Trash review is offered. The 90-day retention is written out in both
// languages and not read from a setting, so a new default has to be entered here twice.
constexpr FixedText backupsParagraph{
    "Respaldos: solo tras selección y confirmación, se lee y copia el contenido al destino "
    "elegido. Se guardan archivos, atributos extendidos, hashes y un manifiesto con rutas/nombres "
    "de origen. La retención predeterminada es de 90 días, configurable para nuevas copias; "
    "retirar una copia vencida requiere aprobación. No hay purga automática. La app no cifra la "
    "copia ni la transmite. Usar un disco cifrado. La restauración propone la ruta original "
    "registrada; conserva ambos si hay nombres existentes, sin fusionar ni sobrescribir. Otra "
    "carpeta es opcional. Al verificar la recuperación completa se retira ese respaldo; si queda "
    "parcial o la retirada falla, se indica lo conservado. La carpeta de respaldos se guarda en "
    "Ajustes mediante una referencia local y la identidad de la unidad. Los módulos incluidos se "
    "habilitan localmente sin descargar código. Cachés y aplicaciones solo leen metadatos. Docker "
    "consulta el servicio local; una imagen puede contener datos sensibles y se exporta al "
    "respaldo antes de eliminarla. No se eliminan contenedores ni volúmenes.",
    "Backups: only after selection and confirmation, file contents are read and copied to the "
    "chosen destination. Files, extended attributes, hashes and a manifest with original "
    "paths/names are stored on that disk. Retention defaults to 90 days and is configurable for "
    "new copies; expired copies require approval before removal. The app does not encrypt or "
    "transmit the copy. Use an encrypted drive. Restore proposes the recorded original location; "
    "existing names are kept and recovered copies get new names, without merging or overwriting. "
    "Another folder is optional. Once complete recovery is verified, that backup is retired; "
    "partial recovery or cleanup failures report what remains. Backup Settings store a local "
    "folder reference and drive identity. Included modules are enabled locally without downloading "
    "code. Caches and applications only read metadata. Docker queries the local service; images "
    "may contain sensitive data and are exported to backup before removal. Containers and volumes "
    "are not removed."};
// The heading “Java” is added in the constructor, since it reads the same in both languages. File
// suffixes, folder names and the batch size of 16 are plain text here, so a change to what the
// cleanup accepts does not reach this paragraph by itself.
constexpr FixedText javaParagraph{
    "Java inventaría metadatos de JDK y cachés habituales sin ejecutar gestores ni leer "
    "credenciales o configuración. En candidatos con Demo se conserva localmente la elección de "
    "origen equipo/Demo; cambiarlo invalida la lectura anterior. Maven conserva todos los "
    "artefactos "
    "y solo permite revisar marcadores pequeños de descargas fallidas "
    ".jar.lastUpdated/.pom.lastUpdated, sin leer contenido. Gradle solo permite build-cache-1 y "
    "generated-gradle-jars con formatos reconocidos; conserva modules-2, wrappers, configuraciones "
    "y código. La revisión y el movimiento vuelven a comprobar actividad e identidad; la cobertura "
    "puede ser parcial. Solo Papelera, con confirmación, sin vaciado, respaldo, IA, red ni "
    "historial. Los marcadores Maven se entregan en lotes de hasta 16, con comprobación de "
    "identidad y recibo por archivo. Detener no interrumpe un lote ya entregado al sistema. Rutas "
    "personalizadas no incluidas.",
    "Java inventories metadata for known JDK/cache locations without executing package managers or "
    "reading credentials/configuration. Candidates with Demo remember the computer/Demo source "
    "selection locally; changing it invalidates the previous reading. Maven keeps all artifacts "
    "and only reviews small .jar.lastUpdated/.pom.lastUpdated failed-download markers without "
    "reading contents. Gradle allows only recognized build-cache-1 and generated-gradle-jars "
    "layouts; modules-2, wrappers, configuration and code remain protected. Review and movement "
    "recheck activity and identity; coverage may be partial. Confirmed Trash only; no emptying, "
    "backup, AI, network or history. Maven markers are handed off in batches of up to 16, with "
    "per-file identity and receipt verification. Stop does not interrupt a batch already handed to "
    "the system. Custom paths are excluded."};
// As with Java, the heading is set in the constructor. The three cache folder names are repeated
// in each language and have to stay the same in both.
constexpr FixedText pythonParagraph{
    "Python consulta metadatos en rutas conocidas de instalaciones, entornos y caché pip, sin "
    "ejecutar intérpretes, gestores o activaciones ni leer configuraciones. Es una búsqueda "
    "superficial y puede ser parcial. Las instalaciones, el código y los entornos no se "
    "seleccionan para limpieza. Solo se revisan http/http-v2/wheels en la caché habitual del "
    "usuario para moverlos a Papelera tras comprobar actividad, identidad y contenido compatible y "
    "obtener confirmación. No ejecuta pip cache purge, no vacía Papelera ni usa IA, red o "
    "historial. Rutas personalizadas quedan fuera.",
    "Python reads metadata in known installation, environment and pip cache paths, without "
    "executing interpreters, package managers or activation scripts, or reading configurations. "
    "Discovery is shallow and may be partial. Installations, code and environments cannot be "
    "selected for cleanup. Only http/http-v2/wheels in the usual user cache are reviewed for Trash "
    "after activity, identity and compatible tree checks and confirmation. No pip cache purge, "
    "Trash emptying, AI, networking or history. Custom paths are out of scope."};
// Heads the four paragraphs that follow it in the constructor's loop, not just the first.
constexpr FixedText codexHeading{"Codex y proyectos locales", "Codex and local projects"};
// Opens the group with what the inventory reads; the next three go on to review, cleanup and the
// user's own decisions.
constexpr FixedText codexInventoryParagraph{
    "El inventario de Codex solo lee metadatos: no abre conversaciones, auth.json, bases de estado "
    "ni credenciales. La búsqueda de proyectos está acotada a ubicaciones conocidas y habituales; "
    "no garantiza encontrar todos los proyectos. Fechas de creación de carpeta, modificación "
    "observada y acceso del sistema no son frecuencia de uso ni prueban abandono. No sigue "
    "enlaces, cruza unidades o consulta proyectos remotos.",
    "Codex inventory reads metadata only: no conversation, auth.json, state database or credential "
    "contents. Project discovery is bounded to known and common locations; it does not guarantee "
    "finding every project. Folder creation, observed modification and system access dates are not "
    "usage frequency or proof of abandonment. It does not follow links, cross devices or query "
    "remote projects."};
// Kept apart from the inventory text because it describes a different reading: pressing Review
// opens project files, whereas the inventory is described as metadata only. Merging the two would
// blur that difference for the user.
constexpr FixedText projectReviewParagraph{
    "Al pulsar Revisar se leen manifiestos, archivos de versiones y metadatos Git del proyecto, "
    "incluida su configuración, que puede contener datos sensibles. Se consulta Git sin scripts y "
    "rutas abiertas de procesos del usuario para detectar uso. Esas salidas no se exportan ni "
    "guardan en historial; las herramientas usan temporales privados que se retiran al terminar. "
    "Una interrupción puede dejar temporales locales. La comprobación observa el momento actual, "
    "no garantiza ausencia de escritores futuros.",
    "Pressing Review reads project manifests, lockfiles and Git metadata, including configuration "
    "that may contain sensitive data. Git is queried without scripts, and open paths from the "
    "user's processes are checked for use. Outputs are not exported or saved to history; tools use "
    "private temporary files removed on completion. An interruption may leave local temporary "
    "files. Checks observe the current moment, not future writers."};
// Names RECUPERACION.json, as trashScanBody does. The name is the same in both languages because
// it is a file the user may have to find, so it must not be translated.
constexpr FixedText projectCleanupParagraph{
    "Solo .build/node_modules inmediatos y verificables pueden seleccionarse y confirmarse para "
    "Papelera; nunca se elimina el proyecto completo. Worktrees y proyectos internos de Codex "
    "siguen protegidos. No vacía Papelera ni crea respaldo automático en este flujo. Una "
    "interrupción puede conservar RECUPERACION.json con origen y nombre. Los resultados y "
    "selección permanecen en memoria al navegar y terminan al cerrar la app; no se incorporan al "
    "historial o informes. Instalar un módulo guarda solo su manifiesto propio, sin descargar "
    "código. No usa IA o servicios de red para estas comprobaciones.",
    "Only immediate, verifiable .build/node_modules folders can be selected and confirmed for "
    "Trash; the entire project is never deleted. Worktrees and Codex internal projects stay "
    "protected. This flow neither empties Trash nor makes automatic backups. An interruption may "
    "retain RECUPERACION.json with original location and name. Results and selection stay in "
    "memory while navigating and end when the app closes; they are not included in history or "
    "reports. Installing a module saves only its own manifest, without downloading code. These "
    "checks do not use AI or network services."};
// The decision names are translated inside the sentence, so they have to match the labels the user
// sees in each language.
constexpr FixedText projectDecisionsParagraph{
    "Las marcas Conservar, En pausa y Revisar después, la ruta del proyecto y tus recordatorios se "
    "guardan en preferencias locales para la siguiente sesión. No se envían a IA, MCP, historial "
    "ni informes. Conservar bloquea revisión y limpieza en Codex; las otras marcas no autorizan "
    "borrados. No se deduce el propósito de un proyecto leyendo sus documentos.",
    "Keep, On hold and Review later decisions, the project path and your reminders are saved in "
    "local preferences for the next session. They are not sent to AI, MCP, history or reports. "
    "Keep blocks Codex review and cleanup; other statuses do not authorize deletion. Project "
    "purpose is not inferred by reading its documents."};
// Replaces only the body of the “scan” section, and only when the Trash review is offered; the
// title still comes from the localizer. It mentions the recovery record too, so a new file name
// has to be entered here as well as in projectCleanupParagraph.
constexpr FixedText trashScanBody{
    "Los diagnósticos leen metadatos. La operación de Papelera requiere elegir explícitamente "
    "archivos o subcarpetas permitidos, revisar cuáles están listos o bloqueados y confirmar solo "
    "los listos. Se revalida cada una. Las rutas de revisión permanecen en memoria; si se "
    "interrumpe una operación puede quedar una carpeta privada temporal con un registro "
    "RECUPERACION.json que contiene ubicación original y nombre. No lo borres sin verificar su "
    "contenido. No mueve Home, bibliotecas, aplicaciones ni rutas del sistema.",
    "Diagnostics read metadata. The Trash operation requires explicit allowed-file or subfolder "
    "selection, review of ready and blocked items and confirmation of only the ready ones. Each "
    "item is revalidated. Review paths stay in memory; an interrupted operation may leave a "
    "private temporary folder with RECUPERACION.json containing the original location and name. Do "
    "not delete it without checking its contents. Home, libraries, apps and system paths cannot be "
    "moved."};

// The literals hold accented letters, so they are decoded as UTF-8; reading them as Latin-1 would
// garble the Spanish text.
QString choose(const FixedText& text, bool english) {
  return QString::fromUtf8(english ? text.en : text.es);
}

}  // namespace

// Static, so a caller can work out the flag before it makes the page and pass the result to the
// constructor.
bool PrivacyDataView::trashReviewOffered(const AppInfo& info) {
  // Only whether a sandbox is configured is asked, so no user is needed.
  const TrashReviewSwitches switches = info.trashReviewSwitches();
  // Either condition is enough, and the sandbox is asked about only when the personal policy is
  // off. Only the presence of a scope counts; its value is dropped, which is why an empty
  // LocationContext will do.
  return PersonalTrashPolicy::enabled(switches) ||
         TrashDemoScope::configured(switches, LocationContext{}).has_value();
}

// Inside the constructor trashReviewOffered is the parameter and hides the static method of the
// same name, so the page follows what the caller passed and does not ask again. The order of
// “sections” is the order on screen, and an empty list leaves just the fixed blocks.
PrivacyDataView::PrivacyDataView(const Localizer& localizer, const QStringList& sections,
                                 bool trashReviewOffered, QWidget* parent)
    : HostAwarePage(localizer, "privacy.title", "privacy.close", QSize(680, 600), parent) {
  const bool english = isEnglish(localizer);
  // The summary is made outside the “add” helper below: it sits above the panel, stays in view
  // while the panel scrolls and is not among the labels that paragraphs() returns.
  summary_ =
      makeLabel(trashReviewOffered ? choose(directBetaSummary, english) : text("privacy.summary"),
                TextStyle::body, this);
  summary_->setObjectName(QStringLiteral("summary"));
  addContent(summary_);

  auto* panel = new RoundedPanel(this);
  auto* panelLayout = new QVBoxLayout(panel);
  // The scroll area takes the panel's full size; the inner margin of 14 belongs to the content, so
  // it scrolls along with the text.
  panelLayout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(panel);
  scroll->setFrameShape(QFrame::NoFrame);
  // Makes the content follow the viewport's width, so the paragraphs are laid out again when the
  // window is resized.
  scroll->setWidgetResizable(true);
  // Text has to fit the width, as there is no bar for scrolling sideways.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget(scroll);
  content->setAutoFillBackground(false);
  auto* blocks = new QVBoxLayout(content);
  blocks->setContentsMargins(14, 14, 14, 14);
  // The gap between blocks is 18 and the gap inside one is 8, which keeps a heading visibly closer
  // to its own text than to the block before it.
  blocks->setSpacing(18);

  // Starts a new block at the end of the content. Calling it is what fixes the block's place, so
  // the order of these calls is the order on the page. The outer layout owns the column it
  // returns.
  const auto block = [&] {
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    blocks->addLayout(column);
    return column;
  };
  // Adds a label to a column and records it, headings included. A label made any other way would
  // be shown but missing from paragraphs(). The label is returned so that a caller can give it an
  // object name.
  const auto add = [&](QVBoxLayout* column, const QString& shown, TextStyle style) {
    QLabel* label = makeLabel(shown, style, content);
    column->addWidget(label);
    paragraphs_.append(label);
    return label;
  };

  QVBoxLayout* categories = block();
  add(categories, choose(categoriesHeading, english), TextStyle::headline);
  add(categories, choose(categoriesParagraph, english), TextStyle::body);

  // The host of the assistant's one endpoint.
  const QString host =
      QUrl(QString::fromLatin1(OpenAIService::endpoint.data(),
                               static_cast<qsizetype>(OpenAIService::endpoint.size())))
          .host();
  const AroundHost::Parts& parts = english ? assistantParagraph.en : assistantParagraph.es;
  QVBoxLayout* assistant = block();
  add(assistant, choose(assistantHeading, english), TextStyle::headline);
  // Joined with plus signs rather than placeholders, so a percent sign in the long text would need
  // no special care.
  add(assistant, QString::fromUtf8(parts.before) + host + QString::fromUtf8(parts.after),
      TextStyle::body);

  // Without the Trash review the whole block is left out, not just its text, so no empty gap of 18
  // remains between the assistant and the tools.
  if (trashReviewOffered) {
    add(block(), choose(backupsParagraph, english), TextStyle::body)
        ->setObjectName(QStringLiteral("backups"));
  }

  // Java, Python and Codex share one block, so the gap before each of their headings is the 8 used
  // inside a block.
  QVBoxLayout* tools = block();
  add(tools, QStringLiteral("Java"), TextStyle::headline);
  add(tools, choose(javaParagraph, english), TextStyle::body);
  add(tools, QStringLiteral("Python"), TextStyle::headline);
  add(tools, choose(pythonParagraph, english), TextStyle::body);
  add(tools, choose(codexHeading, english), TextStyle::headline);
  // The pointers refer to constants with static storage, so nothing is copied. The list sets the
  // reading order, and a new Codex paragraph has to be added to it to be shown.
  for (const FixedText* paragraph : {&codexInventoryParagraph, &projectReviewParagraph,
                                     &projectCleanupParagraph, &projectDecisionsParagraph}) {
    add(tools, choose(*paragraph, english), TextStyle::body);
  }

  for (const QString& section : sections) {
    // The section's name is the middle of its localizer keys: “scan” gives “privacy.scan.title”
    // and “privacy.scan.body”. A new section therefore needs both entries in the localizer.
    const std::string key = "privacy." + section.toStdString();
    QVBoxLayout* column = block();
    add(column, QString::fromStdString(localizer.text(key + ".title")), TextStyle::headline);
    // The name is compared exactly, so renaming the “scan” section would silently bring back the
    // localizer's body.
    const bool trashScan = trashReviewOffered && section == QStringLiteral("scan");
    add(column,
        trashScan ? choose(trashScanBody, english)
                  : QString::fromStdString(localizer.text(key + ".body")),
        TextStyle::body)
        ->setObjectName(section + QStringLiteral(".body"));
  }
  // Takes up the spare height when the text is shorter than the viewport, so the blocks stay
  // together at the top instead of spreading out.
  blocks->addStretch(1);

  // Set once the content has its layout: QScrollArea needs the layout in place first, or the
  // widget would not become visible.
  scroll->setWidget(content);
  panelLayout->addWidget(scroll);
  // Added after the summary, which puts the panel below it.
  addContent(panel, 1);
}

// Reads the texts from the labels themselves, so the result is what the page shows, in display
// order and with headings as separate entries. The summary is not part of it.
QStringList PrivacyDataView::paragraphs() const {
  QStringList texts;
  for (const QLabel* label : paragraphs_) texts.append(label->text());
  return texts;
}

}  // namespace quarvel
