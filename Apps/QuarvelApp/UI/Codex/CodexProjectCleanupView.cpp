/*
 * Draws the project clean-up page and passes the user's answers to its controller, which holds the
 * state. The controller's change signal leads to render(), which rebuilds the header, stage and
 * notes from that state and opens or withdraws the move confirmation. Phase and revision signals
 * only scroll, move focus or inform assistive technology. The session comes from the caller or is
 * owned by the page, and the controller has to be deleted before an owned one.
 */
#include "UI/Codex/CodexProjectCleanupView.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Platform/CodexProjectDecisionsObject.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "UI/Codex/CodexPageContext.h"
#include "UI/Codex/CodexPageWidgets.h"
#include "UI/Codex/CodexProjectCleanupTexts.h"
#include "UI/Codex/CodexProjectHeader.h"
#include "UI/Codex/CodexProjectList.h"
#include "UI/Codex/CodexProjectListControls.h"
#include "UI/Codex/CodexStageSection.h"
#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/ModuleWidgets.h"
#include "UI/Pages/RevealButton.h"
#include "UI/Shell/AppFileDialog.h"
#include "UI/Shell/ModulePresentation.h"

namespace quarvel {

using codex_page_widgets::button;
using codex_page_widgets::clear;
using codex_project_texts::pick;

// appInfo stays null here, which makes the constructor fall back to AppInfo::main().
CodexProjectCleanupView::Services CodexProjectCleanupView::systemServices() {
  Services services;
  services.controller = CodexProjectCleanupController::systemServices();
  services.session = CodexCleanupSession::systemServices();
  services.chooseFolder = [](QWidget* parent, bool english) -> std::optional<std::string> {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    // With DontResolveSymlinks a chosen link keeps its own path instead of its target's.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    prepareFileDialog(dialog, english);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // value(0) gives an empty string for an empty list, where indexing would be invalid; the next
    // check turns that into no choice.
    const QString chosen = dialog.selectedFiles().value(0);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
  };
  // Both the project and a recovery folder open as a window rooted at the folder.
  services.reveal = fileManagerService(RevealTarget::folder, RevealStyle::openFolder);
  return services;
}

CodexProjectCleanupView::CodexProjectCleanupView(
    bool english, std::optional<std::string> initialRoot,
    std::optional<CodexCleanupPlan> initialPlan, std::vector<TrashMoveOutcome> initialOutcomes,
    std::optional<CodexDiscoveryReport> initialDiscovery, bool initiallyManual,
    CodexCleanupSession* initialSession, bool categoryMode,
    CodexProjectDecisionsObject* projectDecisions, Services services, QWidget* parent)
    : QWidget(parent),
      decisions_(projectDecisions != nullptr ? *projectDecisions
                                             : CodexProjectDecisionsObject::shared()),
      services_(std::move(services)) {
  CodexCleanupSession* session = initialSession;
  // The initial root, plan and outcomes are used only on this path; with a session from the caller
  // they are ignored.
  if (session == nullptr) {
    ownSession_ =
        std::make_unique<CodexCleanupSession>(std::move(initialRoot), std::move(initialPlan),
                                              std::move(initialOutcomes), services_.session);
    session = ownSession_.get();
  }
  // The controller keeps a reference to this object, so an AppInfo passed in the services must
  // outlive the page.
  const AppInfo& info = services_.appInfo != nullptr ? *services_.appInfo : AppInfo::main();
  auto controllerServices = services_.controller;
  // Replaces any picker already in the controller's services, because this one needs the page as
  // its parent. The language is read when the picker opens, so it follows a later setEnglish().
  controllerServices.choose = [this]() -> std::optional<std::string> {
    if (!services_.chooseFolder) return std::nullopt;
    return services_.chooseFolder(this, this->english());
  };
  controller_ = new CodexProjectCleanupController(english, categoryMode, *session, decisions_,
                                                  std::move(initialDiscovery), initiallyManual,
                                                  std::move(controllerServices), info, this);
  // Must exist before the list controls below and before the first render(), since both are given
  // *context_.
  context_ = std::make_unique<CodexPageContext>(CodexPageContext{
      .page = *this,
      .controller = *controller_,
      .decisions = decisions_,
      .disclosures = disclosures_,
      .render = [this] { render(); },
      .showInFileManager = [this](QPushButton* button,
                                  const std::string& folder) { showInFileManager(button, folder); },
      .editingNote = editingNote_,
  });

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(24, 24, 24, 24);
  page->setSpacing(14);
  headerColumn_ = new QVBoxLayout;
  headerColumn_->setSpacing(10);
  page->addLayout(headerColumn_);

  auto* content = new QWidget;
  content->setObjectName("stageRegion");
  stageColumn_ = new QVBoxLayout(content);
  stageColumn_->setContentsMargins(4, 4, 4, 4);
  stageColumn_->setSpacing(14);
  stageBlock_ = new QWidget;
  stageBlock_->setObjectName("current-stage");
  auto* blockColumn = new QVBoxLayout(stageBlock_);
  blockColumn->setContentsMargins(0, 0, 0, 0);
  blockColumn->setSpacing(4);
  stageColumn_->addWidget(stageBlock_);

  // The list's controls live across redraws, so typing a search keeps
  // the field.
  listControls_ = new CodexProjectListControls(*context_);
  stageColumn_->addWidget(listControls_);

  stageBody_ = new QWidget;
  stageBody_->setObjectName("stageContent");
  auto* body = new QVBoxLayout(stageBody_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(12);
  stageColumn_->addWidget(stageBody_);

  notesGroup_ = new QWidget;
  new QVBoxLayout(notesGroup_);
  notesGroup_->layout()->setContentsMargins(0, 0, 0, 0);
  stageColumn_->addWidget(notesGroup_);
  // Takes up the spare height so that short stages stay at the top.
  stageColumn_->addStretch(1);

  scroll_ = moduleWidgets::scrollArea(content);
  page->addWidget(scroll_, 1);

  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  close_ = button({}, "close");
  // Closes the top-level window, which is this page itself when it stands alone; closeEvent() can
  // then still refuse.
  connect(close_, &QPushButton::clicked, this, [this] { window()->close(); });
  footer->addWidget(close_);
  page->addLayout(footer);

  connect(controller_, &CodexProjectCleanupController::changed, this,
          &CodexProjectCleanupView::renderSoon);
  connect(controller_, &CodexProjectCleanupController::phaseChanged, this,
          &CodexProjectCleanupView::followPhase);
  // A new review revision only scrolls back to the heading; focus is left to followPhase().
  connect(controller_, &CodexProjectCleanupController::revisionChanged, this,
          &CodexProjectCleanupView::scrollToStage);
  render();
}

CodexProjectCleanupView::~CodexProjectCleanupView() {
  // The controller reports to the host while it lives; it goes first.
  delete controller_;
  // render() returns early on a null controller, so a call arriving during the rest of the
  // teardown draws nothing.
  controller_ = nullptr;
}

void CodexProjectCleanupView::setEnglish(bool english) {
  controller_->setEnglish(english);
}

bool CodexProjectCleanupView::hosted() const {
  return ModulePresentation::find(*this).has_value();
}

void CodexProjectCleanupView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only a page that is its own window gets the fixed size; inside a host or another widget the
  // layout decides.
  if (!hosted() && isWindow()) setFixedSize(standaloneSize);
  std::function<void(bool)> busy;
  // Without a host presentation, busy stays an empty function and is passed on as such.
  if (const auto presentation = ModulePresentation::find(*this)) busy = presentation->busy;
  controller_->appeared(std::move(busy));
  // The constructor drew the page before it could be placed in a host, so hosted() may answer
  // differently now and the Close button has to follow.
  render();
}

void CodexProjectCleanupView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Spontaneous hide events come from the window system, for instance when the window is
  // minimised. The page then still counts as shown, so the controller is not told.
  if (event->spontaneous()) return;
  // Leaving the page stops nothing: the work lands on the session.
  controller_->disappeared();
}

void CodexProjectCleanupView::closeEvent(QCloseEvent* event) {
  // The Close button is disabled during work, but the window's own close control also ends up here
  // and has to be refused separately.
  if (controller_->working()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

// Despite its name this draws at once, or not at all while a note is being edited. A skipped
// change is not queued; it appears with the next render().
void CodexProjectCleanupView::renderSoon() {
  if (editingNote_) return;
  render();
}

void CodexProjectCleanupView::render() {
  // Rebuilding sections or rejecting the alert can lead back here through the controller's
  // signals. The flag drops such nested calls, which would otherwise clear layouts that are still
  // being filled.
  if (rendering_ || controller_ == nullptr) return;
  rendering_ = true;
  const bool en = english();
  // The old button belongs to the header about to be cleared, so the pointer is dropped first and
  // taken again from the new header.
  reviewNow_ = nullptr;
  // New sections of a shown page are shown at once, not on the next pass.
  const auto place = [this](QLayout* layout, QWidget* section) {
    layout->addWidget(section);
    if (isVisible()) section->show();
  };
  clear(headerColumn_);
  auto* header = new CodexProjectHeader(*context_);
  reviewNow_ = header->reviewNow();
  place(headerColumn_, header);

  clear(stageBlock_->layout());
  place(stageBlock_->layout(), codex_stage_section::stageHeading(*context_, stageTitle_));

  const bool list = controller_->stage() == CodexCleanupStage::choosingList;
  // The controls are hidden rather than rebuilt outside the list stage, and refreshed only when
  // they are visible.
  listControls_->setVisible(list);
  if (list) listControls_->refresh();
  clear(stageBody_->layout());
  place(stageBody_->layout(), codex_stage_section::stageContent(*context_));

  clear(notesGroup_->layout());
  place(notesGroup_->layout(),
        disclosures_.group(
            "notes", pick(en, "Alcance, Papelera y recuperación", "Scope, Trash and recovery"),
            codex_project_list::notes(*context_)));

  const bool standalone = !hosted();
  close_->setText(pick(en, "Cerrar", "Close"));
  // Set again on every pass because QAbstractButton::setText() clears the shortcut when the text
  // defines none.
  close_->setShortcut(QKeySequence(Qt::Key_Escape));
  close_->setVisible(standalone);
  close_->setEnabled(!controller_->working());

  // alert_ shows whether a box is already open, so repeated redraws during one confirmation do not
  // stack boxes. In the opposite case reject() runs the finished handler within this pass, while
  // rendering_ is still set.
  if (controller_->confirm() && !alert_) {
    presentConfirmation();
  } else if (!controller_->confirm() && alert_) {
    // Withdrawn: the project changed under the alert.
    alert_->reject();
  }
  rendering_ = false;
}

void CodexProjectCleanupView::followPhase() {
  scrollToStage();
  const CodexCleanupPhase phase = session().phase();
  // The pointer is null when the last header drawn offered no review button.
  if (phase == CodexCleanupPhase::selected && reviewNow_ != nullptr) {
    reviewNow_->setFocus(Qt::OtherFocusReason);
  }
  // These three phases end a piece of work. Their heading is reported to assistive technology as
  // focused, while the keyboard focus stays where it was.
  const bool result = phase == CodexCleanupPhase::reviewed || phase == CodexCleanupPhase::failed ||
                      phase == CodexCleanupPhase::finished;
  if (result && stageTitle_ != nullptr) {
    QAccessibleEvent focus(stageTitle_, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
  }
}

void CodexProjectCleanupView::scrollToStage() {
  // The heading block comes first in the content, so its y is the top margin, 4. The scroll bar
  // limits the value to its range: content that fits without scrolling stays at 0.
  scroll_->verticalScrollBar()->setValue(stageBlock_->y());
}

void CodexProjectCleanupView::presentConfirmation() {
  const bool en = english();
  auto* box = new QMessageBox(this);
  box->setObjectName("confirmation");
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(pick(en, "¿Mover la selección a Papelera?", "Move selection to Trash?"));
  box->setText(box->windowTitle());
  box->setInformativeText(controller_->confirmationMessage());
  box->setTextFormat(Qt::PlainText);
  QPushButton* moveButton =
      box->addButton(pick(en, "Mover a Papelera", "Move to Trash"), QMessageBox::DestructiveRole);
  moveButton->setObjectName("confirmMove");
  QPushButton* cancel = box->addButton(pick(en, "Cancelar", "Cancel"), QMessageBox::RejectRole);
  cancel->setObjectName("cancelMove");
  // Return falls on Cancel, so moving takes a deliberate choice of the other button.
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  box->setAttribute(Qt::WA_DeleteOnClose);
  alert_ = box;
  connect(box, &QMessageBox::finished, this, [this, box, moveButton] {
    // Anything but a click on the move button counts as a cancel. That includes reject() called
    // from render(), where no button was clicked.
    const bool confirmed = box->clickedButton() == moveButton;
    // Cleared before the controller is told, because its answer may cause a redraw, which must not
    // find the finished box and reject it.
    alert_ = nullptr;
    if (confirmed) {
      controller_->confirmMove();
    } else {
      controller_->cancelMove();
    }
  });
  // open() returns at once and the answer arrives through finished; exec() would hold up the
  // render() that called this.
  box->open();
}

void CodexProjectCleanupView::showInFileManager(QPushButton* button, const std::string& folder) {
  // The callback keeps its own copy of the folder and reads the language when it runs. Without a
  // reveal service it returns no request.
  RevealButton::attach(button, [this, folder] {
    std::optional<RevealButton::Request> request;
    if (services_.reveal) request = revealRequest(this, english(), folder, services_.reveal);
    return request;
  });
}

}  // namespace quarvel
