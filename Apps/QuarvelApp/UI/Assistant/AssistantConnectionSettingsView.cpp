/*
 * Lets the user save, replace or remove an OpenAI key and switch sending on or off. The widgets
 * are built once; after that refresh() alone decides what is visible and enabled, from the pilot's
 * state, changingKey_ and the typed text. Handlers therefore change the pilot or the flag and
 * leave the widgets to refresh(), which also runs on the pilot's changed signal. A typed key
 * passes from the field to the pilot's saveKey, whose callback completes the connection. The pilot
 * may be destroyed first, so it is checked before use.
 */
#include "UI/Assistant/AssistantConnectionSettingsView.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "QuarvelAssistant/OpenAIRequestPreview.h"
#include "QuarvelAssistant/OpenAIService.h"
#include "UI/Assistant/AssistantOpenAIPilot.h"
#include "UI/Assistant/AssistantTexts.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using assistant_texts::orange;
using assistant_texts::pick;

namespace {

// No margins, because these columns sit inside other widgets; Qt's default margins would indent
// them against their neighbours.
QVBoxLayout* plainColumn(QWidget* owner, int spacing) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
  auto* made = new QPushButton(text, parent);
  made->setObjectName(QLatin1String(name));
  return made;
}

}  // namespace

// build() must come before the connection and the first refresh(), since refresh() uses the
// widgets without checking them for null.
AssistantConnectionSettingsView::AssistantConnectionSettingsView(bool english,
                                                                 AssistantOpenAIPilot& pilot,
                                                                 QWidget* parent,
                                                                 LinkOpener openLink)
    : QWidget(parent), english_(english), pilot_(&pilot), openLink_(std::move(openLink)) {
  setObjectName(QStringLiteral("assistantConnectionSettings"));
  // Calling an empty std::function throws, so the default is put in here and the link's click
  // handler can call openLink_ unchecked.
  if (!openLink_) openLink_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  build();
  connect(&pilot, &AssistantOpenAIPilot::changed, this, &AssistantConnectionSettingsView::refresh);
  refresh();
}

void AssistantConnectionSettingsView::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  QLabel* title = makeLabel(pick(english_, "Assistant · connection", "Asistente · conexión"),
                            TextStyle::title2, this);
  title->setObjectName(QStringLiteral("title"));
  column->addWidget(title);
  QLabel* subtitle = makeLabel(pick(english_, "Configure it once. Then just ask in Assistant.",
                                    "Configúrala una vez. Después solo pregunta desde Asistente."),
                               TextStyle::body, this);
  makeSecondary(*subtitle);
  column->addWidget(subtitle);

  // Entry form: the masked field, Save and connect, and Cancel change.
  entryForm_ = new QWidget(this);
  entryForm_->setObjectName(QStringLiteral("entryForm"));
  auto* entry = plainColumn(entryForm_, 16);
  keyField_ = new QLineEdit(entryForm_);
  keyField_->setObjectName(QStringLiteral("keyField"));
  keyField_->setEchoMode(QLineEdit::Password);
  keyField_->setPlaceholderText(pick(english_, "OpenAI API key", "Clave API de OpenAI"));
  // The placeholder vanishes once something is typed; the accessible name still tells a screen
  // reader what the field is for.
  keyField_->setAccessibleName(keyField_->placeholderText());
  // Asks input methods not to store or predict the key, and not to capitalise its first letter,
  // which would alter it.
  keyField_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                 Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  keyField_->setContextMenuPolicy(Qt::NoContextMenu);
  keyField_->setMaximumWidth(420);
  entry->addWidget(keyField_);
  saveButton_ =
      button(pick(english_, "Save and connect", "Guardar y conectar"), "saveKey", entryForm_);
  saveButton_->setAutoDefault(false);
  entry->addWidget(saveButton_, 0, Qt::AlignLeft);
  cancelChangeButton_ =
      button(pick(english_, "Cancel change", "Cancelar cambio"), "cancelChange", entryForm_);
  entry->addWidget(cancelChangeButton_, 0, Qt::AlignLeft);
  column->addWidget(entryForm_);
  // Runs on every edit, and also when the code empties the field, so Save follows the text without
  // further calls.
  connect(keyField_, &QLineEdit::textChanged, this, &AssistantConnectionSettingsView::refresh);
  connect(saveButton_, &QPushButton::clicked, this,
          &AssistantConnectionSettingsView::saveAndConnect);
  connect(cancelChangeButton_, &QPushButton::clicked, this, [this] {
    // The flag is cleared before refresh(), which reads it: with a key ready the saved form
    // returns, otherwise the entry form stays, without this button.
    forgetTypedKey();
    changingKey_ = false;
    refresh();
  });

  // Saved form: the shield and the two buttons.
  savedForm_ = new QWidget(this);
  savedForm_->setObjectName(QStringLiteral("savedForm"));
  auto* saved = plainColumn(savedForm_, 16);
  saved->addWidget(makeSymbolLabel(
      "checkmark.shield",
      pick(english_, "Key saved in the keyring", "Clave guardada en el depósito de claves"),
      TextStyle::body, savedForm_));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  auto* change = button(pick(english_, "Change key", "Cambiar clave"), "changeKey", savedForm_);
  auto* remove = button(pick(english_, "Remove key", "Retirar clave"), "removeKey", savedForm_);
  buttons->addWidget(change, 0, Qt::AlignVCenter);
  buttons->addWidget(remove, 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  saved->addLayout(buttons);
  column->addWidget(savedForm_);
  // Only the flag changes and the pilot is not told, so Cancel change has nothing to undo there.
  connect(change, &QPushButton::clicked, this, [this] {
    changingKey_ = true;
    refresh();
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    if (pilot_) pilot_->removeKey();
  });

  sendSwitch_ = new QCheckBox(
      pick(english_, "Use OpenAI when I press Ask", "Usar OpenAI cuando pulse Preguntar"), this);
  sendSwitch_->setObjectName(QStringLiteral("sendSwitch"));
  column->addWidget(sendSwitch_);
  // toggled also fires when code changes the switch, not just on a click, which is why refresh()
  // blocks the signal while it sets the state.
  connect(sendSwitch_, &QCheckBox::toggled, this, [this](bool on) {
    if (pilot_) pilot_->setEnabled(on);
    // The pilot may refuse: the switch shows what it decided.
    refresh();
  });

  QLabel* kept = makeLabel(
      pick(english_,
           "This choice is kept when the app closes. You do not need to re-enter the key or "
           "enable it every session.",
           "Esta elección se conserva al cerrar la app. No hay que volver a introducir la clave "
           "ni habilitarla en cada sesión."),
      TextStyle::caption, this);
  makeSecondary(*kept);
  column->addWidget(kept);
  column->addWidget(makeLabel(
      pick(english_,
           "Each question sends your text and memory/storage metrics or saved metadata to OpenAI. "
           "No names, paths or file contents from the index. API billing is separate from "
           "ChatGPT. No new scans or cleanup actions.",
           "Cada pregunta envía tu texto y métricas de memoria/disco o metadatos guardados a "
           "OpenAI. No incluye nombres, rutas o contenido de archivos del índice. La API se "
           "factura por separado de ChatGPT. No hace escaneos nuevos ni ejecuta acciones de "
           "limpieza."),
      TextStyle::callout, this));

  accessNotice_ = makeLabel(pick(english_,
                                 "Could not access the app's own key. If the keyring asks to be "
                                 "unlocked, unlock it there.",
                                 "No se pudo acceder a la clave propia. Si el depósito de claves "
                                 "pide desbloquearse, desbloquéalo allí."),
                            TextStyle::body, this);
  accessNotice_->setObjectName(QStringLiteral("accessNotice"));
  orange(*accessNotice_);
  column->addWidget(accessNotice_);

  auto* inside = new QWidget;
  auto* insideColumn = plainColumn(inside, 8);
  // These limits are plain text, unlike the model name below, which is read from
  // OpenAIRequestPreview. A change to the request's limits has to be repeated here in both
  // languages.
  const QString limits = pick(english_, "up to 600 output tokens; no automatic retries",
                              "máximo 600 tokens de salida; sin reintentos automáticos");
  // The name is passed with its explicit size, so it needs no terminating zero.
  QLabel* model = makeLabel(QStringLiteral("OpenAI · ") +
                                QString::fromUtf8(OpenAIRequestPreview::model.data(),
                                                  OpenAIRequestPreview::model.size()) +
                                QStringLiteral(" · ") + limits,
                            TextStyle::caption, inside);
  model->setObjectName(QStringLiteral("modelCaption"));
  insideColumn->addWidget(model);
  insideColumn->addWidget(makeLabel(
      pick(english_,
           "store=false is requested; it does not mean zero retention. Questions and answers "
           "stay in memory in Quarvel. Your question is sent as written: do not include secrets.",
           "Se solicita store=false; no significa retención cero. Preguntas y respuestas "
           "permanecen en memoria en Quarvel. Tu pregunta se envía tal como la escribas: no "
           "incluyas secretos."),
      TextStyle::caption, inside));
  auto* link = button(pick(english_, "OpenAI data and privacy", "Datos y privacidad de OpenAI"),
                      "dataUseLink", inside);
  link->setFlat(true);
  link->setCursor(Qt::PointingHandCursor);
  // Takes the link colour from the button's own palette, so the flat button reads as a link in the
  // current theme instead of in a fixed colour.
  QPalette linkPalette = link->palette();
  linkPalette.setColor(QPalette::ButtonText, linkPalette.color(QPalette::Link));
  link->setPalette(linkPalette);
  insideColumn->addWidget(link, 0, Qt::AlignLeft);
  connect(link, &QPushButton::clicked, this, [this] {
    openLink_(QUrl(
        QString::fromUtf8(OpenAIService::dataUsePage.data(), OpenAIService::dataUsePage.size())));
  });
  details_ = new DisclosureGroup(
      pick(english_, "Privacy and connection details", "Privacidad y detalles de conexión"), inside,
      this);
  details_->setObjectName(QStringLiteral("details"));
  column->addWidget(details_);
}

// Safe to repeat, as it only copies state into the widgets. Once the pilot is gone it returns
// early and the widgets keep their last state.
void AssistantConnectionSettingsView::refresh() {
  if (!pilot_) return;
  // Exactly one form shows. No key ready: entry form. Key ready and changingKey_ false: saved
  // form. Key ready and changingKey_ true: entry form again, now with Cancel change.
  const bool entry = !pilot_->keyReady() || changingKey_;
  entryForm_->setVisible(entry);
  savedForm_->setVisible(!entry);
  // While the key store works, nothing else is asked of it.
  const bool keyWorking = pilot_->keyWorking();
  // Save needs typed text, no question being sent and an idle key store; a save already under way
  // thus cannot be started twice from here.
  saveButton_->setEnabled(!keyField_->text().isEmpty() && !pilot_->sending() && !keyWorking);
  savedForm_->setEnabled(!keyWorking);
  cancelChangeButton_->setVisible(changingKey_);
  {
    // Without the blocker, setChecked would emit toggled, whose handler calls setEnabled on the
    // pilot and then refresh() again. Example: the user turns the switch on and the pilot refuses;
    // enabled() is still false, so the switch silently goes back to off and the pilot gets no
    // second call.
    const QSignalBlocker quiet(sendSwitch_);
    sendSwitch_->setChecked(pilot_->enabled());
  }
  // A switch that is on can always be turned off, unless a question runs.
  sendSwitch_->setEnabled(!pilot_->sending() && !keyWorking &&
                          (pilot_->keyReady() || pilot_->enabled()));
  // Shows for the missingKey failure only; other failures of the pilot have no notice in this
  // block.
  accessNotice_->setVisible(pilot_->failure() == OpenAIPilotError::missingKey);
}

// Hands the key over, empties the field and refreshes at once, without waiting for the answer. The
// callback later turns sending on and leaves the entry form if a key is ready.
void AssistantConnectionSettingsView::saveAndConnect() {
  if (!pilot_) return;
  // The key store answers on its own time; the form follows its answer.
  pilot_->saveKey(keyField_->text(), [view = QPointer<AssistantConnectionSettingsView>(this)] {
    // The view or the pilot may be destroyed before the answer comes. The QPointer captured in
    // place of `this` turns null then, and the answer is dropped.
    if (!view || !view->pilot_) return;
    // If no key is ready, sending is not turned on and the entry form stays. The field is not
    // refilled, so the user types the key again.
    if (view->pilot_->keyReady()) {
      view->pilot_->setEnabled(true);
      view->changingKey_ = false;
    }
    // Needed even if setEnabled already caused a refresh through changed: that one would still
    // have seen changingKey_ as it was before and kept the entry form open.
    view->refresh();
  });
  // Must follow saveKey, which reads the field; emptied earlier, it would hand over an empty key.
  forgetTypedKey();
  refresh();
}

// If the field held text, this also triggers refresh() through textChanged, which disables Save.
// On an empty field nothing is emitted.
void AssistantConnectionSettingsView::forgetTypedKey() {
  // setText, unlike clear(), also drops the field's undo history.
  keyField_->setText(QString());
}

// Asks the pilot to look for a saved key each time the block is shown, then draws what the pilot
// reports at that moment; later news comes through changed.
void AssistantConnectionSettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (pilot_) pilot_->detectSavedKey();
  refresh();
}

// Drops the typed text but keeps changingKey_: a block hidden in the middle of a change comes back
// with the entry form, an empty field and Cancel change.
void AssistantConnectionSettingsView::hideEvent(QHideEvent* event) {
  forgetTypedKey();
  QWidget::hideEvent(event);
}

}  // namespace quarvel
