/*
 * Builds the assistant column once, then keeps it in step with the panel model's draft and the
 * pilot's state. Typing runs through editorChanged, which trims the text, stores it as the draft
 * and calls refresh. A draft changed elsewhere comes back through draftChanged and is written into
 * the editor with its signals blocked. The buttons only call the model, the pilot or the settings
 * callback; what they cause becomes visible when a changed signal leads to refresh. The widgets
 * must all exist before the first refresh, which uses them without null checks.
 */
#include "UI/Assistant/AssistantConversationView.h"

#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include "UI/Assistant/AssistantOpenAIPilot.h"
#include "UI/Assistant/AssistantPanelModel.h"
#include "UI/Assistant/AssistantTexts.h"
#include "UI/Keyboard/ScopedKeyboardShortcut.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Pages/RoundedPanel.h"
#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using assistant_texts::orange;
using assistant_texts::pick;

namespace {

// The layout reference is pointed at the new row on every call. build reuses one variable for
// three rows, so each row has to be filled before the next one is made.
QWidget* plainRow(QWidget* parent, QHBoxLayout*& layout) {
  auto* row = new QWidget(parent);
  layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  return row;
}

QPushButton* nonDefaultButton(const QString& text, const char* name, QWidget* parent) {
  auto* made = new QPushButton(text, parent);
  made->setObjectName(QLatin1String(name));
  // Inside a dialog a push button is auto-default unless told otherwise, and Return could then
  // press it.
  made->setAutoDefault(false);
  return made;
}

QLabel* secondary(const QString& text, TextStyle style, QWidget* parent) {
  QLabel* label = makeLabel(text, style, parent);
  makeSecondary(*label);
  return label;
}

}  // namespace

AssistantConversationView::AssistantConversationView(bool english, AssistantPanelModel& model,
                                                     AssistantOpenAIPilot& pilot,
                                                     std::function<void()> openSettings,
                                                     QWidget* parent)
    : QWidget(parent),
      english_(english),
      model_(&model),
      pilot_(&pilot),
      openSettings_(std::move(openSettings)) {
  setObjectName(QStringLiteral("assistantConversation"));
  build();
  // One signal covers every pilot value, so refresh reads them all again instead of being told
  // which one changed.
  connect(&pilot, &AssistantOpenAIPilot::changed, this, &AssistantConversationView::refresh);
  connect(&model, &AssistantPanelModel::draftChanged, this, [this] {
    // When the change began in the editor the two texts already match, and the rewrite is skipped.
    // Setting the text anyway would move the cursor to the start and drop the undo history while
    // the user types.
    if (model_ && editor_->toPlainText() != model_->draft()) {
      // Without the blocker setPlainText would emit textChanged and send the draft back to the
      // model through editorChanged.
      const QSignalBlocker quiet(editor_);
      editor_->setPlainText(model_->draft());
    }
    refresh();
  });
  // build leaves every row visible and the Ask button without text, so this first pass sets the
  // starting state.
  refresh();
}

QString AssistantConversationView::errorText(OpenAIPilotError error, bool english) {
  switch (error) {
    case OpenAIPilotError::invalidInput:
      return pick(english, "Review your question; do not include keys or secrets.",
                  "Revisa tu pregunta; no incluyas claves o secretos.");
    case OpenAIPilotError::missingKey:
      return pick(english,
                  "Configure the connection in Settings. If you already saved the key, you do "
                  "not need to enter it again.",
                  "La conexión necesita configurarse en Ajustes. Si ya guardaste la clave, no "
                  "hace falta volver a escribirla.");
    case OpenAIPilotError::invalidKey:
      return pick(english, "OpenAI rejected the saved key. Review it in Settings.",
                  "OpenAI rechazó la clave guardada. Revísala en Ajustes.");
    case OpenAIPilotError::quota:
      return pick(english,
                  "OpenAI reports a usage or credit limit. Review your account and ask again.",
                  "OpenAI indica un límite de uso o saldo. Revisa tu cuenta y vuelve a preguntar.");
    case OpenAIPilotError::unavailableModel:
      return pick(english, "The model is not available for your API project.",
                  "El modelo no está disponible para tu proyecto API.");
    // These share the general message below. They are listed by name rather than under a default,
    // so a compiler can warn when an enumerator is added without a choice of text.
    case OpenAIPilotError::consentRequired:
    case OpenAIPilotError::unavailable:
    case OpenAIPilotError::malformed:
    case OpenAIPilotError::tooLarge:
    case OpenAIPilotError::incomplete: break;
  }
  return pick(english,
              "The answer could not be completed. You can ask again; no automatic retry was "
              "made.",
              "No se pudo completar la respuesta. Puedes volver a preguntar; no se hizo un "
              "reintento automático.");
}

// Steps through grapheme boundaries so that a cut never splits a combined character or a surrogate
// pair. For an e with a separate combining accent followed by "ab", the boundaries are 2, 3 and 4;
// a limit of 2 stops at 3 and keeps three code units. The limit must be at least 1, since the
// count is raised before it is compared.
QString AssistantConversationView::firstCharacters(const QString& text, int limit) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  for (qsizetype position = finder.toNextBoundary(); position != -1;
       position = finder.toNextBoundary()) {
    if (++count == limit) return text.left(position);
  }
  // The finder ran out of boundaries before the limit was reached, so the text is short enough, or
  // empty, and comes back unchanged.
  return text;
}

// Runs once, from the constructor. The order of the addWidget calls on the column is the order on
// screen, and rows that exclude one another are all created here and later only shown or hidden by
// refresh.
void AssistantConversationView::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(20);

  QWidget* title = makeSymbolLabel("sparkles", pick(english_, "Assistant", "Asistente"),
                                   TextStyle::title2, this);
  title->setObjectName(QStringLiteral("title"));
  column->addWidget(title);
  column->addWidget(secondary(pick(english_, "Ask what is using storage or memory.",
                                   "Pregunta qué está consumiendo espacio o memoria."),
                              TextStyle::body, this));

  // The same words that refresh puts on the Ask button for a blank draft. Change both together, or
  // the placeholder and the button will name different questions.
  const QString defaultLabel =
      pick(english_, "What is using the most?", "¿Qué está consumiendo más?");
  editor_ = new QPlainTextEdit(this);
  editor_->setObjectName(QStringLiteral("question"));
  editor_->setAccessibleName(pick(english_, "Your question", "Tu pregunta"));
  editor_->setPlaceholderText(defaultLabel);
  editor_->setFixedHeight(95);
  // Tab moves on to the next control instead of typing a tab character, so keyboard users can
  // leave the editor.
  editor_->setTabChangesFocus(true);
  editor_->setStyleSheet(QStringLiteral(
      "QPlainTextEdit { border: 1px solid rgba(128, 128, 128, 77); border-radius: 10px;"
      " padding: 6px; }"));
  // Filled before textChanged is connected. editorChanged ends in refresh, which would reach
  // widgets that are still null at this point.
  if (model_) editor_->setPlainText(model_->draft());
  column->addWidget(editor_);
  // Lets eventFilter see key presses before the editor handles them.
  editor_->installEventFilter(this);
  connect(editor_, &QPlainTextEdit::textChanged, this, &AssistantConversationView::editorChanged);

  QHBoxLayout* layout = nullptr;
  askRow_ = plainRow(this, layout);
  askRow_->setObjectName(QStringLiteral("askRow"));
  // Created without text because refresh chooses the label from the draft.
  askButton_ = nonDefaultButton(QString(), "ask", askRow_);
  askButton_->setFlat(true);
  askButton_->setStyleSheet(
      QStringLiteral("QPushButton { color: white; background-color: rgb(0, 122, 255); border: none;"
                     " border-radius: 8px; padding: 8px 14px; font-weight: 500; }"
                     " QPushButton:disabled { color: white; }"));
  // The style sheet keeps the text white when the button is disabled, so the dimming comes from
  // this effect. The button owns it, and refresh casts the button's effect back to this exact
  // type.
  askButton_->setGraphicsEffect(new QGraphicsOpacityEffect(askButton_));
  auto* newQuestion =
      nonDefaultButton(pick(english_, "New question", "Nueva consulta"), "newQuestion", askRow_);
  layout->addWidget(askButton_, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  layout->addWidget(newQuestion, 0, Qt::AlignVCenter);
  column->addWidget(askRow_);
  // Kept as a member because refresh has to switch it apart from the button.
  askShortcut_ = new ScopedKeyboardShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), *askButton_,
                                            *this, false);
  connect(askButton_, &QPushButton::clicked, this, [this] {
    // The model pointer turns null if the model is destroyed first, so each handler tests it
    // before use.
    if (model_) model_->ask(english_);
  });
  connect(newQuestion, &QPushButton::clicked, this, [this] {
    if (model_) model_->clear();
  });

  checkingRow_ = plainRow(this, layout);
  checkingRow_->setObjectName(QStringLiteral("checkingRow"));
  auto* progress = new QProgressBar(checkingRow_);
  // An equal minimum and maximum make the bar a busy indicator, as the length of an exchange is
  // not known.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setMaximumWidth(120);
  const QString checking = pick(english_, "Checking…", "Revisando…");
  progress->setAccessibleName(checking);
  auto* cancel = nonDefaultButton(pick(english_, "Cancel", "Cancelar"), "cancel", checkingRow_);
  layout->addWidget(progress, 0, Qt::AlignVCenter);
  layout->addWidget(makeLabel(checking, TextStyle::body, checkingRow_), 0, Qt::AlignVCenter);
  layout->addStretch(1);
  layout->addWidget(cancel, 0, Qt::AlignVCenter);
  column->addWidget(checkingRow_);
  connect(cancel, &QPushButton::clicked, this, [this] {
    // Cancelling goes through invalidate, which also clears the preview, so the information
    // section disappears along with the progress row.
    if (pilot_) pilot_->invalidate();
  });

  connectRow_ = plainRow(this, layout);
  connectRow_->setObjectName(QStringLiteral("connectRow"));
  auto* configure = nonDefaultButton(
      pick(english_, "Configure in Settings", "Configurar en Ajustes"), "configure", connectRow_);
  QLabel* connectText = makeLabel(pick(english_, "Connect OpenAI once to get started.",
                                       "Conecta OpenAI una vez para comenzar."),
                                  TextStyle::body, connectRow_);
  connectText->setWordWrap(false);
  layout->addWidget(connectText, 0, Qt::AlignVCenter);
  layout->addWidget(configure, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  column->addWidget(connectRow_);
  connect(configure, &QPushButton::clicked, this, [this] {
    if (openSettings_) openSettings_();
  });

  column->addWidget(secondary(
      pick(english_,
           "Asking sends your text and metrics without file names to OpenAI. Read-only; API "
           "usage may be billed.",
           "Al preguntar se envían tu texto y métricas sin nombres de archivo a OpenAI. Solo "
           "lectura; puede generar consumo API."),
      TextStyle::caption, this));

  // The label and the review button share one container, so refresh can hide the whole error with
  // a single call and hide the button alone for errors that Settings cannot help with.
  errorRow_ = new QWidget(this);
  errorRow_->setObjectName(QStringLiteral("errorRow"));
  auto* errorColumn = new QVBoxLayout(errorRow_);
  errorColumn->setContentsMargins(0, 0, 0, 0);
  errorColumn->setSpacing(8);
  errorLabel_ = makeLabel(QString(), TextStyle::body, errorRow_);
  errorLabel_->setObjectName(QStringLiteral("errorText"));
  orange(*errorLabel_);
  reviewButton_ = nonDefaultButton(
      pick(english_, "Review connection in Settings", "Revisar conexión en Ajustes"),
      "reviewConnection", errorRow_);
  errorColumn->addWidget(errorLabel_);
  errorColumn->addWidget(reviewButton_, 0, Qt::AlignLeft);
  column->addWidget(errorRow_);
  connect(reviewButton_, &QPushButton::clicked, this, [this] {
    if (openSettings_) openSettings_();
  });

  answer_ = new QWidget(this);
  answer_->setObjectName(QStringLiteral("answer"));
  auto* answerColumn = new QVBoxLayout(answer_);
  answerColumn->setContentsMargins(0, 0, 0, 0);
  answerColumn->setSpacing(8);
  auto* panel = new RoundedPanel(12, CategoryTheme::panel(), answer_);
  auto* panelColumn = new QVBoxLayout(panel);
  panelColumn->setContentsMargins(16, 16, 16, 16);
  answerText_ = makeLabel(QString(), TextStyle::body, panel);
  answerText_->setObjectName(QStringLiteral("answerText"));
  // The answer can be selected and copied with the mouse or the keyboard, but not edited.
  answerText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  answerText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  panelColumn->addWidget(answerText_);
  answerColumn->addWidget(panel);
  answerColumn->addWidget(secondary(
      pick(english_, "Based on the available information; nothing was deleted or modified.",
           "Basado en la información disponible; no se eliminó ni modificó nada."),
      TextStyle::caption, answer_));
  column->addWidget(answer_);

  informationText_ = new QPlainTextEdit;
  informationText_->setObjectName(QStringLiteral("informationText"));
  informationText_->setReadOnly(true);
  // Set after setReadOnly, which replaces the interaction flags with its own. In the other order
  // keyboard selection would be lost.
  informationText_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                            Qt::TextSelectableByKeyboard);
  informationText_->setFixedHeight(220);
  informationText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  informationText_->setFont(styledFont(mono, TextStyle::caption));
  information_ = new DisclosureGroup(
      pick(english_, "View information used", "Ver información utilizada"), informationText_, this);
  information_->setObjectName(QStringLiteral("information"));
  information_->header()->setFont(styledFont(information_->header()->font(), TextStyle::caption));
  column->addWidget(information_);
  // The stretch takes up spare height, so the sections stay together at the top when the answer
  // and the information are hidden.
  column->addStretch(1);
  column->addSpacing(20);
}

bool AssistantConversationView::eventFilter(QObject* watched, QEvent* event) {
  // Control-Return belongs to Ask: while Ask is not offered it does nothing,
  // rather than breaking the line.
  if (watched == editor_ && event->type() == QEvent::KeyPress) {
    // Return and the keypad's Enter arrive as different keys. Only the Control bit is tested, so
    // Control with Shift is caught as well.
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & Qt::ControlModifier)) {
      // True ends the handling here, and the editor never receives the key.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Handles each edit by the user: trim, store, refresh. The draft stored is always the trimmed
// text, so it never exceeds maximumQuestionCharacters.
void AssistantConversationView::editorChanged() {
  if (!model_) return;
  const QString text = editor_->toPlainText();
  const QString kept = firstCharacters(text, maximumQuestionCharacters);
  // Only an overlong text is written back. Pasting 2,005 characters into an empty editor keeps the
  // first 2,000, while a text of 2,000 or fewer is left alone with its cursor and undo history.
  if (kept != text) {
    // Blocked so that the shortened text does not start a second, nested pass through this method.
    const QSignalBlocker quiet(editor_);
    editor_->setPlainText(kept);
    // setPlainText leaves the cursor at the start, so it is moved back to where typing would go
    // on.
    editor_->moveCursor(QTextCursor::End);
  }
  // If this makes the model emit draftChanged, its handler finds the editor already equal to the
  // draft and does not rewrite it.
  model_->setDraft(kept);
  refresh();
}

// Derives everything shown from the current pilot and model, so it can be called at any time and
// repeated without harm. The one thing it remembers is previewShown_.
void AssistantConversationView::refresh() {
  if (!pilot_ || !model_) return;
  const bool sending = pilot_->sending();
  const bool enabled = pilot_->enabled();
  askRow_->setVisible(!sending);
  checkingRow_->setVisible(sending);
  // A draft of nothing but spaces or line breaks counts as blank and gets the default question as
  // its label.
  askButton_->setText(model_->draft().trimmed().isEmpty()
                          ? pick(english_, "What is using the most?", "¿Qué está consumiendo más?")
                          : pick(english_, "Ask", "Preguntar"));
  askButton_->setEnabled(enabled);
  // The cast relies on build having installed this effect and on nothing replacing it since.
  static_cast<QGraphicsOpacityEffect*>(askButton_->graphicsEffect())
      ->setOpacity(enabled ? 1.0 : 0.5);
  // The button stays enabled while its row is hidden during sending, so the shortcut needs the
  // extra test.
  askShortcut_->setEnabled(enabled && !sending);
  connectRow_->setVisible(!enabled);

  const auto failure = pilot_->failure();
  errorRow_->setVisible(failure.has_value());
  if (failure) {
    errorLabel_->setText(errorText(*failure));
    // Only a missing or rejected key can be put right in Settings. A quota error, for example,
    // shows its text without the button.
    reviewButton_->setVisible(*failure == OpenAIPilotError::missingKey ||
                              *failure == OpenAIPilotError::invalidKey);
  }
  answer_->setVisible(!pilot_->response().isEmpty());
  answerText_->setText(pilot_->response());

  const auto& preview = pilot_->preview();
  // Closes the section only when a preview appears after there was none. The refresh that brings
  // the answer finds previewShown_ already true and leaves the section as the user set it. A new
  // question clears the preview first, so its own preview starts closed.
  if (preview && !previewShown_) information_->setOpen(false);
  previewShown_ = preview.has_value();
  information_->setVisible(previewShown_);
  const QString context =
      preview ? QString::fromStdString(preview->request.contextSummary) : QString();
  // Rewriting equal text would reset the scroll position and the selection on every refresh, even
  // while the user is reading.
  if (informationText_->toPlainText() != context) informationText_->setPlainText(context);
}

}  // namespace quarvel
