/*
 * Builds the two widgets that edit a project's stored decision: a picker for its disposition and a
 * line edit for its note. Each reads its starting value from the page's decisions, writes back
 * through decisions.set() with the other half left as nullopt, and asks the page for a redraw. The
 * handlers keep the address of the page context, so it must live as long as the page widget they
 * are bound to.
 */
#include "UI/Codex/CodexDecisionEditors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "Platform/CodexProjectDecisionsObject.h"
#include "QuarvelCodex/CodexProjectDisposition.h"
#include "UI/Codex/CodexPageContext.h"
#include "UI/Codex/CodexPageWidgets.h"
#include "UI/Codex/CodexProjectCleanupTexts.h"
#include "UI/Pages/ModuleWidgets.h"

namespace quarvel::codex_decision_editors {

using codex_page_widgets::qt;
using codex_project_texts::pick;

QWidget* decisionControls(const CodexPageContext& page, const std::string& folder) {
  const bool en = page.english();
  auto* row = new QWidget;
  row->setObjectName("decisionControls");
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  QLabel* label = moduleWidgets::plainLabel(pick(en, "Estado", "Status"));
  auto* picker = new QComboBox;
  picker->setObjectName("status");
  label->setBuddy(picker);
  const CodexProjectDisposition current = page.decisions.decision(folder).disposition;
  for (CodexProjectDisposition disposition : allCodexProjectDispositions) {
    // The item shows the translated title but carries the toString() text as its data, so reading
    // a choice back does not depend on the language.
    picker->addItem(qt(std::string(title(disposition, en))),
                    qt(std::string(toString(disposition))));
    if (disposition == current) picker->setCurrentIndex(picker->count() - 1);
  }
  picker->setToolTip(pick(en,
                          "Conservar bloquea la limpieza. En pausa y Revisar después no autorizan "
                          "borrar nada.",
                          "Keep blocks cleanup. On hold and Review later do not authorize "
                          "deletion."));
  picker->setEnabled(!page.controller.working());
  // activated fires for the user's choice alone, so the setCurrentIndex() above stores nothing.
  // The write and the redraw wait for the event loop, which keeps render() out of the picker's own
  // signal.
  QObject::connect(
      picker, &QComboBox::activated, &page.page, [context = &page, picker, folder](int index) {
        const auto chosen =
            codexProjectDispositionFromString(picker->itemData(index).toString().toStdString());
        if (!chosen) return;
        // A refused change draws the stored value again.
        QTimer::singleShot(0, &context->page, [context, folder, chosen] {
          context->decisions.set(folder, chosen, std::nullopt);
          context->render();
        });
      });
  line->addWidget(label);
  line->addWidget(picker);
  line->addStretch(1);
  return row;
}

QWidget* reminderField(const CodexPageContext& page, const std::string& folder,
                       const QString& placeholder) {
  auto* field = new QLineEdit;
  field->setObjectName("reminder");
  field->setPlaceholderText(placeholder);
  field->setAccessibleName(placeholder);
  field->setText(qt(page.decisions.decision(folder).note));
  QObject::connect(field, &QLineEdit::textEdited, &page.page,
                   [context = &page, field, folder](const QString& text) {
                     // Stored at every keystroke; the field shows what the store kept.
                     context->editingNote = true;
                     context->decisions.set(folder, std::nullopt, text.toStdString());
                     const QString kept = qt(context->decisions.decision(folder).note);
                     // Setting the text moves the cursor to the end, so it is done only when the
                     // store kept something else. setText() does not emit textEdited, so this
                     // handler is not entered again.
                     if (kept != field->text()) field->setText(kept);
                   });
  QObject::connect(field, &QLineEdit::editingFinished, &page.page, [context = &page] {
    // Leaving the field without typing also ends editing, and needs no redraw. Clearing the flag
    // first means that Return followed by a loss of focus schedules one redraw, not two.
    if (!context->editingNote) return;
    context->editingNote = false;
    QTimer::singleShot(0, &context->page, [context] { context->render(); });
  });
  return field;
}

}  // namespace quarvel::codex_decision_editors
