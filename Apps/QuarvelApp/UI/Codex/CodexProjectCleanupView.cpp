#include "UI/Codex/CodexProjectCleanupView.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

#include "Platform/CodexProjectDecisionsObject.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelCodex/CodexCleanupFailure.h"
#include "QuarvelCodex/CodexProjectDisposition.h"
#include "QuarvelSystem/PathText.h"
#include "UI/Codex/CodexProjectCleanupTexts.h"
#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/RevealButton.h"
#include "UI/Pages/ModuleWidgets.h"
#include "UI/Pages/MoveJournalText.h"
#include "UI/Pages/NoFileManagerNotice.h"
#include "UI/Pages/RecoveryFolderText.h"
#include "UI/Shell/AppNotifications.h"
#include "UI/Shell/AppFileDialog.h"
#include "UI/Shell/ModulePresentation.h"
#include "UI/Shell/OutcomeHeadline.h"
#include "UI/Shell/SymbolIcons.h"

namespace quarvel {
namespace {

namespace texts = codex_project_texts;
using texts::pick;

const QColor blue(0x1E, 0x6F, 0xD9);
const QColor orange(0xE6, 0x7E, 0x22);
const QColor green(0x2E, 0x9E, 0x44);

QString qt(const std::string& text) {
  return QString::fromStdString(text);
}

QString lastComponent(const std::string& path) {
  const std::string trimmed = withoutTrailingSlashes(path);
  const auto slash = trimmed.rfind('/');
  return qt(slash == std::string::npos ? trimmed : trimmed.substr(slash + 1));
}

// A block on a faint tint of one colour with a rounded border of it.
class TintedBox : public QWidget {
 public:
  TintedBox(QColor color, qreal fill, qreal border, qreal width = 1)
      : color_(color), fill_(fill), border_(border), width_(width) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = width_ / 2;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8, 8);
    QColor fill = color_;
    fill.setAlphaF(fill_);
    painter.fillPath(shape, fill);
    QColor stroke = color_;
    stroke.setAlphaF(border_);
    painter.setPen(QPen(stroke, width_));
    painter.drawPath(shape);
  }

 private:
  QColor color_;
  qreal fill_;
  qreal border_;
  qreal width_;
};

QColor secondary(const QWidget& widget) {
  return widget.palette().color(QPalette::WindowText);
}

QLabel* wrapped(const QString& text, const char* name = nullptr) {
  QLabel* label = moduleWidgets::wrappedLabel();
  label->setText(text);
  if (name != nullptr) label->setObjectName(name);
  return label;
}

QLabel* caption(const QString& text, const char* name = nullptr) {
  QLabel* label = moduleWidgets::captionLabel();
  label->setText(text);
  if (name != nullptr) label->setObjectName(name);
  return label;
}

QLabel* selectable(QLabel* label) {
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QLabel* headline(const QString& text, const char* name = nullptr) {
  QLabel* label = wrapped(text, name);
  label->setFont(moduleWidgets::headlineFont(label->font()));
  return label;
}

QLabel* painted(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

QLabel* icon(std::string_view symbol, int size = 16) {
  auto* label = new QLabel;
  label->setPixmap(SymbolIcons::icon(symbol).pixmap(size, size));
  label->setFixedWidth(size + 2);
  return label;
}

// A symbol beside a text, as one row.
QWidget* symbolLabel(std::string_view symbol, QLabel* text) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  line->addWidget(icon(symbol), 0, Qt::AlignTop);
  line->addWidget(text, 1);
  return row;
}

// The page's status box: a symbol and a text on a tint of the colour.
QWidget* status(const QString& text, std::string_view symbol, const QColor& color,
                const char* name = "status") {
  auto* box = new TintedBox(color, 0.08, 0.35);
  box->setObjectName(name);
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(10, 10, 10, 10);
  line->setSpacing(6);
  line->addWidget(icon(symbol), 0, Qt::AlignTop);
  QLabel* label = wrapped(text, "statusText");
  line->addWidget(label, 1);
  box->setAccessibleName(text);
  return box;
}

QWidget* progress(const QString& text, const char* name) {
  auto* row = new QWidget;
  row->setObjectName(name);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QProgressBar;
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setMaximumWidth(120);
  bar->setAccessibleName(text);
  line->addWidget(bar, 0, Qt::AlignTop);
  line->addWidget(wrapped(text, "progressText"), 1);
  return row;
}

QPushButton* button(const QString& text, const char* name) {
  auto* pushed = new QPushButton(text);
  pushed->setObjectName(name);
  return pushed;
}

QWidget* column(int spacing, std::initializer_list<QWidget*> children = {}) {
  auto* box = new QWidget;
  auto* lines = new QVBoxLayout(box);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(spacing);
  for (QWidget* child : children) lines->addWidget(child);
  return box;
}

void clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Out of the page at once; deleted later, since it may be the sender
      // of the signal that asked for the redraw.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
}

}  // namespace

CodexProjectCleanupView::Services CodexProjectCleanupView::systemServices() {
  Services services;
  services.controller = CodexProjectCleanupController::systemServices();
  services.session = CodexCleanupSession::systemServices();
  services.chooseFolder = [](QWidget* parent, bool english) -> std::optional<std::string> {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    prepareFileDialog(dialog, english);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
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
  if (session == nullptr) {
    ownSession_ =
        std::make_unique<CodexCleanupSession>(std::move(initialRoot), std::move(initialPlan),
                                              std::move(initialOutcomes), services_.session);
    session = ownSession_.get();
  }
  const AppInfo& info = services_.appInfo != nullptr ? *services_.appInfo : AppInfo::main();
  auto controllerServices = services_.controller;
  controllerServices.choose = [this]() -> std::optional<std::string> {
    if (!services_.chooseFolder) return std::nullopt;
    return services_.chooseFolder(this, this->english());
  };
  controller_ = new CodexProjectCleanupController(english, categoryMode, *session, decisions_,
                                                  std::move(initialDiscovery), initiallyManual,
                                                  std::move(controllerServices), info, this);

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
  listControls_ = new QWidget;
  listControls_->setObjectName("listControls");
  auto* controls = new QVBoxLayout(listControls_);
  controls->setContentsMargins(0, 0, 0, 0);
  controls->setSpacing(12);
  listCaption_ = caption({}, "listCaption");
  controls->addWidget(listCaption_);
  search_ = new QLineEdit;
  search_->setObjectName("search");
  search_->setClearButtonEnabled(true);
  connect(search_, &QLineEdit::textChanged, this,
          [this](const QString& text) { controller_->setQuery(text); });
  controls->addWidget(search_);
  auto* filterRow = new QHBoxLayout;
  showLabel_ = moduleWidgets::plainLabel();
  filter_ = new QComboBox;
  filter_->setObjectName("filter");
  connect(filter_, &QComboBox::activated, this, [this](int index) {
    controller_->setDispositionFilter(filter_->itemData(index).toString());
  });
  showLabel_->setBuddy(filter_);
  filterRow->addWidget(showLabel_);
  filterRow->addWidget(filter_);
  filterRow->addStretch(1);
  controls->addLayout(filterRow);
  unavailable_ = painted(wrapped({}, "decisionsUnavailable"), orange);
  controls->addWidget(unavailable_);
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
  stageColumn_->addStretch(1);

  scroll_ = moduleWidgets::scrollArea(content);
  page->addWidget(scroll_, 1);

  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  close_ = button({}, "close");
  connect(close_, &QPushButton::clicked, this, [this] { window()->close(); });
  footer->addWidget(close_);
  page->addLayout(footer);

  connect(controller_, &CodexProjectCleanupController::changed, this,
          &CodexProjectCleanupView::renderSoon);
  connect(controller_, &CodexProjectCleanupController::phaseChanged, this,
          &CodexProjectCleanupView::followPhase);
  connect(controller_, &CodexProjectCleanupController::revisionChanged, this,
          &CodexProjectCleanupView::scrollToStage);
  render();
}

CodexProjectCleanupView::~CodexProjectCleanupView() {
  // The controller reports to the host while it lives; it goes first.
  delete controller_;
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
  if (!hosted() && isWindow()) setFixedSize(standaloneSize);
  std::function<void(bool)> busy;
  if (const auto presentation = ModulePresentation::find(*this)) busy = presentation->busy;
  controller_->appeared(std::move(busy));
  render();
}

void CodexProjectCleanupView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;
  // Leaving the page stops nothing: the work lands on the session.
  controller_->disappeared();
}

void CodexProjectCleanupView::closeEvent(QCloseEvent* event) {
  if (controller_->working()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void CodexProjectCleanupView::renderSoon() {
  if (editingNote_) return;
  render();
}

void CodexProjectCleanupView::render() {
  if (rendering_ || controller_ == nullptr) return;
  rendering_ = true;
  const bool en = english();
  reviewNow_ = nullptr;
  // New sections of a shown page are shown at once, not on the next pass.
  const auto place = [this](QLayout* layout, QWidget* section) {
    layout->addWidget(section);
    if (isVisible()) section->show();
  };
  clear(headerColumn_);
  place(headerColumn_, header());

  clear(stageBlock_->layout());
  place(stageBlock_->layout(), stageHeading());

  const bool list = controller_->stage() == CodexCleanupStage::choosingList;
  listControls_->setVisible(list);
  if (list) updateListControls();
  clear(stageBody_->layout());
  place(stageBody_->layout(), stageContent());

  clear(notesGroup_->layout());
  place(
      notesGroup_->layout(),
      disclosure("notes", pick(en, "Alcance, Papelera y recuperación", "Scope, Trash and recovery"),
                 notes()));

  const bool standalone = !hosted();
  close_->setText(pick(en, "Cerrar", "Close"));
  close_->setShortcut(QKeySequence(Qt::Key_Escape));
  close_->setVisible(standalone);
  close_->setEnabled(!controller_->working());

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
  if (phase == CodexCleanupPhase::selected && reviewNow_ != nullptr) {
    reviewNow_->setFocus(Qt::OtherFocusReason);
  }
  const bool result = phase == CodexCleanupPhase::reviewed || phase == CodexCleanupPhase::failed ||
                      phase == CodexCleanupPhase::finished;
  if (result && stageTitle_ != nullptr) {
    QAccessibleEvent focus(stageTitle_, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
  }
}

void CodexProjectCleanupView::scrollToStage() {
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
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  box->setAttribute(Qt::WA_DeleteOnClose);
  alert_ = box;
  connect(box, &QMessageBox::finished, this, [this, box, moveButton] {
    const bool confirmed = box->clickedButton() == moveButton;
    alert_ = nullptr;
    if (confirmed) {
      controller_->confirmMove();
    } else {
      controller_->cancelMove();
    }
  });
  box->open();
}

QWidget* CodexProjectCleanupView::header() {
  return controller_->categoryMode() ? categoryHeader() : legacyHeader();
}

QWidget* CodexProjectCleanupView::categoryHeader() {
  const bool en = english();
  const bool working = controller_->working();
  const auto& root = session().root();
  QWidget* box = column(10);
  box->setObjectName("categoryHeader");
  auto* lines = static_cast<QVBoxLayout*>(box->layout());

  auto* top = new QHBoxLayout;
  QLabel* title = moduleWidgets::titleLabel();
  title->setText(QStringLiteral("Codex"));
  title->setObjectName("title");
  QFont large = title->font();
  large.setPointSizeF(large.pointSizeF() * 1.3);
  title->setFont(large);
  top->addWidget(icon("command", 28));
  top->addWidget(title);
  top->addStretch(1);
  QPushButton* discover = button(
      root ? pick(en, "Cambiar proyecto", "Change project") : pick(en, "Analizar", "Analyze"),
      "discover");
  discover->setEnabled(!working);
  connect(discover, &QPushButton::clicked, controller_, &CodexProjectCleanupController::discover);
  top->addWidget(discover);
  if (controller_->demoRoot()) {
    QPushButton* demo = button(QStringLiteral("Demo"), "demo");
    demo->setEnabled(!working);
    connect(demo, &QPushButton::clicked, controller_, &CodexProjectCleanupController::runDemo);
    top->addWidget(demo);
  }
  lines->addLayout(top);

  lines->addWidget(wrapped(pick(en,
                                "Elige un proyecto y descubre qué generados puedes limpiar. Tu "
                                "código y conversaciones se conservan.",
                                "Choose a project and find build files you can clean. Your code "
                                "and conversations are kept."),
                           "introduction"));

  QPushButton* choose = button(pick(en, "Elegir proyecto…", "Choose project…"), "choose");
  choose->setEnabled(!working);
  connect(choose, &QPushButton::clicked, controller_, &CodexProjectCleanupController::choose);
  QWidget* other = column(6, {choose});
  static_cast<QVBoxLayout*>(other->layout())->setAlignment(choose, Qt::AlignLeft);
  lines->addWidget(disclosure("otherLocation",
                              pick(en, "Elegir otra ubicación", "Choose another location"), other));

  if (root) {
    lines->addWidget(selectionBanner(*root));
    lines->addWidget(decisionControls(*root));
    QWidget* note = reminderField(
        *root, pick(en, "¿Para qué sirve este proyecto?", "What is this project for?"));
    note->setEnabled(!working);
    QWidget* reminder = column(4, {note});
    QLabel* saved = caption(pick(en, "Se guarda automáticamente solo en este equipo.",
                                 "Saved automatically on this computer only."));
    reminder->layout()->addWidget(saved);
    lines->addWidget(disclosure("reminder", pick(en, "Recordatorio", "Reminder"), reminder));
    const bool blocked = controller_->blocked();
    if (blocked) {
      lines->addWidget(
          status(decisions_.unavailable()
                     ? pick(en, "Tus marcas no se pudieron verificar · limpieza bloqueada",
                            "Your decisions could not be verified · cleanup blocked")
                     : pick(en, "Conservado · limpieza bloqueada", "Kept · cleanup blocked"),
                 "lock.shield", blue, "blockedNotice"));
    }
    if (!working) {
      QPushButton* again = button(pick(en, "Volver a analizar", "Analyze again"), "analyzeAgain");
      again->setEnabled(!blocked);
      connect(again, &QPushButton::clicked, controller_, &CodexProjectCleanupController::review);
      lines->addWidget(again, 0, Qt::AlignLeft);
    }
  }
  return box;
}

QWidget* CodexProjectCleanupView::legacyHeader() {
  const bool en = english();
  const bool working = controller_->working();
  const auto& root = session().root();
  QWidget* box = column(10);
  box->setObjectName("legacyHeader");
  auto* lines = static_cast<QVBoxLayout*>(box->layout());
  QLabel* title = moduleWidgets::titleLabel();
  title->setObjectName("title");
  title->setText(
      pick(en, "Proyectos · revisión de generados", "Projects · generated folders review"));
  title->setAccessibleName(title->text());
  lines->addWidget(title);
  lines->addWidget(wrapped(pick(en,
                                "Encuentra un proyecto y revisa .build o node_modules. El proyecto "
                                "completo y los datos internos de Codex no se eliminan.",
                                "Find a project and review .build or node_modules. The full "
                                "project and Codex internal data are not deleted."),
                           "introduction"));
  auto* manual = new QCheckBox(pick(en, "Elegir carpeta manualmente", "Choose folder manually"));
  manual->setObjectName("manual");
  manual->setChecked(controller_->manual());
  manual->setEnabled(!working);
  connect(manual, &QCheckBox::toggled, controller_, &CodexProjectCleanupController::setManual);
  lines->addWidget(manual);

  auto* row = new QHBoxLayout;
  QPushButton* first = nullptr;
  if (controller_->manual()) {
    first = button(pick(en, "Elegir proyecto…", "Choose project…"), "choose");
    connect(first, &QPushButton::clicked, controller_, &CodexProjectCleanupController::choose);
  } else {
    first = button(root ? pick(en, "Volver a proyectos", "Back to projects")
                        : pick(en, "Buscar proyectos", "Find projects"),
                   "discover");
    connect(first, &QPushButton::clicked, controller_, &CodexProjectCleanupController::discover);
  }
  first->setEnabled(!working);
  row->addWidget(first);
  reviewNow_ = button(pick(en, "Revisar ahora", "Review now"), "reviewNow");
  reviewNow_->setEnabled(root.has_value() && !working);
  connect(reviewNow_, &QPushButton::clicked, controller_, &CodexProjectCleanupController::review);
  row->addWidget(reviewNow_);
  if (controller_->discovering()) {
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(60);
    row->addWidget(bar);
    QPushButton* cancel = button(pick(en, "Cancelar búsqueda", "Cancel search"), "cancelSearch");
    connect(cancel, &QPushButton::clicked, controller_,
            &CodexProjectCleanupController::cancelSearch);
    row->addWidget(cancel);
  }
  row->addStretch(1);
  lines->addLayout(row);
  if (root) lines->addWidget(selectionBanner(*root));
  return box;
}

QWidget* CodexProjectCleanupView::selectionBanner(const std::string& folder) {
  const bool en = english();
  auto* banner = new TintedBox(blue, 0.09, 0.55, 1.5);
  banner->setObjectName("selectionBanner");
  auto* lines = new QVBoxLayout(banner);
  lines->setContentsMargins(10, 10, 10, 10);
  lines->setSpacing(4);
  QLabel* name =
      headline(pick(en, "Proyecto seleccionado: ", "Selected project: ") + lastComponent(folder),
               "selectedName");
  lines->addWidget(symbolLabel("checkmark.circle.fill", name));
  QString accessible = name->text();
  if (!controller_->categoryMode()) {
    lines->addWidget(selectable(caption(qt(folder), "selectedPath")));
    accessible += ", " + qt(folder);
  }
  banner->setAccessibleName(accessible);
  return banner;
}

QWidget* CodexProjectCleanupView::decisionControls(const std::string& folder) {
  const bool en = english();
  auto* row = new QWidget;
  row->setObjectName("decisionControls");
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  QLabel* label = moduleWidgets::plainLabel(pick(en, "Estado", "Status"));
  auto* picker = new QComboBox;
  picker->setObjectName("status");
  label->setBuddy(picker);
  const CodexProjectDisposition current = decisions_.decision(folder).disposition;
  for (CodexProjectDisposition disposition : allCodexProjectDispositions) {
    picker->addItem(qt(std::string(title(disposition, en))),
                    qt(std::string(toString(disposition))));
    if (disposition == current) picker->setCurrentIndex(picker->count() - 1);
  }
  picker->setToolTip(pick(en,
                          "Conservar bloquea la limpieza. En pausa y Revisar después no autorizan "
                          "borrar nada.",
                          "Keep blocks cleanup. On hold and Review later do not authorize "
                          "deletion."));
  picker->setEnabled(!controller_->working());
  connect(picker, &QComboBox::activated, this, [this, picker, folder](int index) {
    const auto chosen =
        codexProjectDispositionFromString(picker->itemData(index).toString().toStdString());
    if (!chosen) return;
    // A refused change draws the stored value again.
    QTimer::singleShot(0, this, [this, folder, chosen] {
      decisions_.set(folder, chosen, std::nullopt);
      render();
    });
  });
  line->addWidget(label);
  line->addWidget(picker);
  line->addStretch(1);
  return row;
}

QWidget* CodexProjectCleanupView::reminderField(const std::string& folder,
                                                const QString& placeholder) {
  auto* field = new QLineEdit;
  field->setObjectName("reminder");
  field->setPlaceholderText(placeholder);
  field->setAccessibleName(placeholder);
  field->setText(qt(decisions_.decision(folder).note));
  connect(field, &QLineEdit::textEdited, this, [this, field, folder](const QString& text) {
    // Stored at every keystroke; the field shows what the store kept.
    editingNote_ = true;
    decisions_.set(folder, std::nullopt, text.toStdString());
    const QString kept = qt(decisions_.decision(folder).note);
    if (kept != field->text()) field->setText(kept);
  });
  connect(field, &QLineEdit::editingFinished, this, [this] {
    if (!editingNote_) return;
    editingNote_ = false;
    QTimer::singleShot(0, this, &CodexProjectCleanupView::render);
  });
  return field;
}

QWidget* CodexProjectCleanupView::stageHeading() {
  const bool en = english();
  QWidget* box = column(4);
  stageTitle_ = headline(controller_->stageTitle(), "stageTitle");
  stageTitle_->setAccessibleName(stageTitle_->text());
  stageTitle_->setFocusPolicy(Qt::TabFocus);
  const auto& outcomes = session().outcomes();
  if (controller_->stage() == CodexCleanupStage::finished && !outcomes.empty()) {
    const auto moved = std::ranges::count_if(outcomes, &TrashMoveOutcome::moved);
    box->layout()->addWidget(makeOutcomeHeadline("checkmark.circle", stageTitle_, moved,
                                                 static_cast<std::int64_t>(outcomes.size())));
  } else {
    box->layout()->addWidget(stageTitle_);
  }
  const auto& reviewedAt = session().reviewedAt();
  if (!controller_->categoryMode() && reviewedAt) {
    box->layout()->addWidget(caption(pick(en, "Revisión", "Review") + " #" +
                                         QString::number(session().revision()) + " · " +
                                         texts::dateLabel(reviewedAt, en),
                                     "reviewLine"));
  }
  return box;
}

QWidget* CodexProjectCleanupView::stageContent() {
  const bool en = english();
  switch (controller_->stage()) {
    case CodexCleanupStage::discovering:
      return progress(pick(en, "Leyendo ubicaciones conocidas. No se mueve ningún archivo.",
                           "Reading known locations. No files are moved."),
                      "discoveryProgress");
    case CodexCleanupStage::choosingList: return discoveryResults();
    case CodexCleanupStage::choosingManual:
      return wrapped(pick(en,
                          "Elegir carpeta no inicia la revisión ni selecciona archivos para "
                          "limpiar.",
                          "Choosing a folder does not start review or select files for cleanup."),
                     "manualNote");
    case CodexCleanupStage::selected: {
      const auto& root = session().root();
      if (root && controller_->protectedByDecisions(*root)) {
        return wrapped(pick(en,
                            "Cambia la marca si quieres volver a revisarlo. No se movió ningún "
                            "archivo.",
                            "Change the status if you want to review it again. No files were "
                            "moved."),
                       "blockedNote");
      }
      // The category page has no Review now; its button is Analyze again.
      return status(controller_->categoryMode()
                        ? pick(en,
                               "Pulsa Volver a analizar para comprobar este proyecto. La lista de "
                               "búsqueda no es una autorización para limpiar.",
                               "Press Analyze again to check this project. The search list is not "
                               "cleanup authorization.")
                        : pick(en,
                               "Pulsa Revisar ahora para comprobar este proyecto. La lista de "
                               "búsqueda no es una autorización para limpiar.",
                               "Press Review now to check this project. The search list is not "
                               "cleanup authorization."),
                    "info.circle", blue, "invitation");
    }
    case CodexCleanupStage::reviewing:
      return progress(pick(en,
                           "Revisando archivos, Git y procesos abiertos. La revisión anterior ya "
                           "no es válida.",
                           "Checking files, Git and open processes. The previous review is no "
                           "longer valid."),
                      "reviewProgress");
    case CodexCleanupStage::reviewed:
      if (const auto& plan = session().plan()) return reviewContent(*plan);
      return new QWidget;
    case CodexCleanupStage::moving: {
      QWidget* box = column(8);
      box->layout()->addWidget(progress(
          pick(en, "Puedes detener los elementos pendientes después de terminar el actual.",
               "You can stop pending items after the current one finishes."),
          "moveProgress"));
      QPushButton* stop = button(
          pick(en, "Detener después del elemento actual", "Stop after current item"), "stop");
      connect(stop, &QPushButton::clicked, controller_, &CodexProjectCleanupController::stop);
      box->layout()->addWidget(stop);
      static_cast<QVBoxLayout*>(box->layout())->setAlignment(stop, Qt::AlignLeft);
      return box;
    }
    case CodexCleanupStage::finished: {
      QWidget* box = column(12);
      if (!session().error().isEmpty()) {
        box->layout()->addWidget(status(session().error(), "pause.circle", orange, "stopped"));
      }
      box->layout()->addWidget(outcomeRows());
      // Each mode names the buttons its own header shows.
      box->layout()->addWidget(status(
          controller_->categoryMode()
              ? pick(en,
                     "Para comprobar lo que queda o una carpeta recuperada, pulsa Volver a "
                     "analizar. Cambiar proyecto hace una búsqueda nueva; no reutiliza el "
                     "inventario anterior.",
                     "To check remaining or restored folders, press Analyze again. Change "
                     "project runs a new search; it does not reuse the previous inventory.")
              : pick(en,
                     "Para comprobar lo que queda o una carpeta recuperada, pulsa Revisar ahora. "
                     "Volver a proyectos hace una búsqueda nueva; no reutiliza el inventario "
                     "anterior.",
                     "To check remaining or restored folders, press Review now. Back to projects "
                     "runs a new search; it does not reuse the previous inventory."),
          "arrow.clockwise", blue, "afterMove"));
      return box;
    }
    case CodexCleanupStage::failed: {
      QWidget* failure = status(session().error(), "exclamationmark.triangle", orange, "failure");
      if (session().errorDetail().isEmpty()) return failure;
      QWidget* box = column(6);
      box->layout()->addWidget(failure);
      QLabel* holders = moduleWidgets::captionLabel();
      holders->setText(session().errorDetail());
      holders->setTextInteractionFlags(Qt::TextSelectableByMouse);
      holders->setObjectName("holders");
      box->layout()->addWidget(holders);
      return box;
    }
  }
  return new QWidget;
}

void CodexProjectCleanupView::showInFileManager(QPushButton* button, const std::string& folder) {
  RevealButton::attach(button, [this, folder] {
    std::optional<RevealButton::Request> request;
    if (services_.reveal) request = revealRequest(this, english(), folder, services_.reveal);
    return request;
  });
}

void CodexProjectCleanupView::updateListControls() {
  const bool en = english();
  const bool category = controller_->categoryMode();
  listCaption_->setText(pick(en,
                             "Orden por modificación reciente observada, no frecuencia de uso. "
                             "Las fechas no prueban abandono ni autorizan borrar.",
                             "Sorted by observed recent modification, not usage frequency. Dates "
                             "do not prove abandonment or authorize deletion."));
  listCaption_->setVisible(!category);
  search_->setPlaceholderText(
      category ? pick(en, "Buscar proyecto o recordatorio", "Search project or reminder")
               : pick(en, "Buscar por nombre o ruta", "Search by name or path"));
  search_->setAccessibleName(search_->placeholderText());
  if (search_->text() != controller_->query()) search_->setText(controller_->query());
  showLabel_->setText(pick(en, "Mostrar", "Show"));
  showLabel_->setVisible(category);
  filter_->setVisible(category);
  filter_->clear();
  filter_->addItem(pick(en, "Todos", "All"), QStringLiteral("all"));
  filter_->addItem(pick(en, "Sin conservados", "Exclude kept"), QStringLiteral("available"));
  for (CodexProjectDisposition disposition : allCodexProjectDispositions) {
    filter_->addItem(qt(std::string(title(disposition, en))),
                     qt(std::string(toString(disposition))));
  }
  filter_->setCurrentIndex(std::max(0, filter_->findData(controller_->dispositionFilter())));
  unavailable_->setText(pick(en,
                             "No se pudieron verificar tus marcas. La limpieza permanece "
                             "bloqueada.",
                             "Your decisions could not be verified. Cleanup remains blocked."));
  unavailable_->setVisible(category && decisions_.unavailable());
}

QWidget* CodexProjectCleanupView::discoveryResults() {
  const bool en = english();
  QWidget* box = column(12);
  box->setObjectName("discoveryResults");
  const auto& report = controller_->discovery();
  if (!report) return box;
  auto* lines = static_cast<QVBoxLayout*>(box->layout());
  const auto state = texts::discoveryState(*report, en);
  lines->addWidget(status(state.text, state.symbol, state.warning ? orange : blue, "searchState"));
  lines->addWidget(caption(texts::discoveryCounts(*report, en), "counts"));
  if (report->projects.empty()) {
    lines->addWidget(wrapped(pick(en,
                                  "No encontramos proyectos aquí. Activa Elegir carpeta "
                                  "manualmente para otra ubicación.",
                                  "No projects found here. Enable Choose folder manually for "
                                  "another location."),
                             "noProjects"));
  }
  if (controller_->queryMatchesNoPath()) {
    lines->addWidget(wrapped(
        pick(en, "Ningún proyecto coincide con este filtro.", "No projects match this filter."),
        "noPathMatch"));
  }
  const auto visible = controller_->visibleProjects();
  if (!report->projects.empty() && visible.empty()) {
    lines->addWidget(
        wrapped(pick(en, "No hay proyectos con este filtro.", "No projects match this filter."),
                "noneVisible"));
  }
  for (const CodexDiscoveredProject& project : visible) lines->addWidget(projectRow(project));

  QWidget* limits = column(6);
  limits->layout()->addWidget(
      caption(pick(en,
                   "Orden por modificación observada, no por frecuencia de uso. Las fechas no "
                   "prueban abandono. Conservar bloquea la limpieza; tus marcas y notas quedan "
                   "solo en este equipo.",
                   "Sorted by observed modification, not usage frequency. Dates do not prove "
                   "abandonment. Keep blocks cleanup; your notes and decisions stay on this "
                   "computer.")));
  for (const std::string& location : report->locations) {
    limits->layout()->addWidget(selectable(caption(qt(location), "location")));
  }
  limits->layout()->addWidget(caption(
      pick(en,
           "Hasta 20,000 entradas, 5 niveles, 200 proyectos y 8 segundos. Sin enlaces, red, "
           "dependencias o contenidos. Rutas personalizadas necesitan selección manual. El "
           "acceso de carpeta es orientativo; puede cambiar por herramientas o esta búsqueda.",
           "Up to 20,000 entries, 5 levels, 200 projects and 8 seconds. No links, network, "
           "dependencies or contents. Custom locations need manual selection. Folder access is "
           "indicative; tools or this search may update it.")));
  lines->addWidget(disclosure(
      "limits", pick(en, "Dónde buscamos y límites", "Search locations and limits"), limits));
  return box;
}

QWidget* CodexProjectCleanupView::projectRow(const CodexDiscoveredProject& project) {
  const bool en = english();
  const bool category = controller_->categoryMode();
  const bool working = controller_->working();
  const bool keptOrUnknown = controller_->protectedByDecisions(project.root);
  auto* row = new TintedBox(secondary(*this), 0.04, 0.22);
  row->setObjectName("projectRow");
  row->setProperty("root", qt(project.root));
  auto* lines = new QVBoxLayout(row);
  lines->setContentsMargins(12, 12, 12, 12);
  lines->setSpacing(5);
  lines->addWidget(symbolLabel(project.isProtected ? "lock.shield" : "folder",
                               headline(lastComponent(project.root), "projectName")));
  if (category) {
    lines->addWidget(decisionControls(project.root));
    if (keptOrUnknown) {
      lines->addWidget(
          symbolLabel("lock.shield", painted(caption(pick(en, "Limpieza bloqueada por tus marcas",
                                                          "Cleanup blocked by your decisions"),
                                                     "blockedByDecisions"),
                                             blue)));
    }
    const std::string note = decisions_.decision(project.root).note;
    if (!note.empty()) lines->addWidget(wrapped(qt(note), "note"));
    lines->addWidget(caption(pick(en, "Modificación observada: ", "Observed modification: ") +
                             texts::dateLabel(project.latestObservedModification, en)));
    QWidget* details = column(4);
    details->layout()->addWidget(selectable(caption(qt(project.root), "path")));
    details->layout()->addWidget(
        caption(project.gitDetected ? pick(en, "Git detectado · revisión de seguridad pendiente",
                                           "Git detected · safety review pending")
                                    : pick(en, "Git no verificado", "Git not verified")));
    details->layout()->addWidget(caption(
        pick(en,
             "El tamaño de los generados se comprueba al revisar. Las fechas no prueban desuso. "
             "Conservar también protege proyectos anidados relacionados.",
             "Generated folder sizes are checked on review. Dates do not prove disuse. Keep also "
             "protects related nested projects.")));
    QWidget* note_field =
        reminderField(project.root, pick(en, "Recordatorio: ¿para qué sirve este proyecto?",
                                         "Reminder: what is this project for?"));
    note_field->setEnabled(!working);
    details->layout()->addWidget(note_field);
    details->layout()->addWidget(caption(pick(en, "Carpeta creada: ", "Folder created: ") +
                                         texts::dateLabel(project.created, en)));
    details->layout()->addWidget(
        caption(pick(en, "Acceso de carpeta (sistema): ", "Folder access (system): ") +
                texts::dateLabel(project.accessed, en)));
    lines->addWidget(
        disclosure("details:" + qt(project.root), pick(en, "Detalles", "Details"), details));
  } else {
    lines->addWidget(selectable(caption(qt(project.root), "path")));
    lines->addWidget(caption(pick(en, "Carpeta creada: ", "Folder created: ") +
                             texts::dateLabel(project.created, en)));
    lines->addWidget(caption(pick(en, "Modificación observada: ", "Observed modification: ") +
                             texts::dateLabel(project.latestObservedModification, en)));
    lines->addWidget(caption(pick(en, "Acceso de carpeta (sistema): ", "Folder access (system): ") +
                             texts::dateLabel(project.accessed, en)));
  }
  QString generated;
  if (project.generatedFolders.empty()) {
    generated =
        pick(en, "Sin generados compatibles detectados", "No supported generated folders found");
  } else if (category) {
    generated = pick(en, "Archivos generados detectados", "Generated files found");
  } else {
    QStringList names;
    for (const std::string& name : project.generatedFolders) names << qt(name);
    generated = names.join(QStringLiteral(", "));
  }
  lines->addWidget(symbolLabel("shippingbox", caption(generated, "generated")));
  if (project.isProtected) {
    lines->addWidget(caption(pick(en,
                                  "Protegido · interno, worktree o contexto no verificable. "
                                  "Limpieza deshabilitada.",
                                  "Protected · internal, worktree or unverifiable context. "
                                  "Cleanup disabled."),
                             "protected"));
  }
  auto* buttons = new QHBoxLayout;
  QPushButton* first =
      category ? button(pick(en, "Analizar", "Analyze"), "analyze")
               : button(pick(en, "Seleccionar proyecto", "Select project"), "selectProject");
  first->setEnabled(!project.isProtected && !keptOrUnknown && !working);
  connect(first, &QPushButton::clicked, this,
          [this, root = project.root] { controller_->chooseProject(root); });
  buttons->addWidget(first);
  if (!category) {
    QPushButton* reveal =
        button(pick(en, "Mostrar en el gestor de archivos", "Show in file manager"), "reveal");
    showInFileManager(reveal, project.root);
    buttons->addWidget(reveal);
  }
  buttons->addStretch(1);
  lines->addLayout(buttons);
  return row;
}

QWidget* CodexProjectCleanupView::reviewContent(const CodexCleanupPlan& plan) {
  const bool en = english();
  const bool category = controller_->categoryMode();
  const auto& selected = session().selected();
  QWidget* box = column(12);
  box->setObjectName("reviewContent");
  auto* lines = static_cast<QVBoxLayout*>(box->layout());
  // What an interrupted move left in the project comes first, with the way
  // to the page that puts it back.
  for (const std::string& folder : plan.stranded.recoveryFolders) {
    QWidget* line = status(recoveryInProjectText(folder, en), "exclamationmark.triangle", orange,
                           "interruptedMove");
    lines->addWidget(line);
    QPushButton* open = button(openTrashPageButton(en), "openTrashPage");
    connect(open, &QPushButton::clicked, this,
            [] { AppNotifications::shared().postOpenTrashPage(); });
    lines->addWidget(open, 0, Qt::AlignLeft);
  }
  if (plan.items.empty() && plan.blocked.empty()) {
    lines->addWidget(status(pick(en, "Este proyecto no tiene generados compatibles para limpiar.",
                                 "This project has no supported generated files to clean."),
                            "info.circle", blue, "nothingToClean"));
  }
  if (category && !plan.items.empty()) {
    const std::int64_t total = std::accumulate(
        plan.items.begin(), plan.items.end(), std::int64_t{0},
        [](std::int64_t sum, const TrashReviewItem& item) { return sum + item.logicalBytes; });
    QLabel* sum = moduleWidgets::titleLabel();
    sum->setObjectName("total");
    sum->setText(pick(en, "Puedes limpiar ", "You can clean ") + texts::fileBytes(total));
    lines->addWidget(sum);
  }
  if (category && plan.items.size() >= 3) {
    auto* all = new QCheckBox(
        pick(en, "Seleccionar todos los generados aptos", "Select all eligible generated folders"));
    all->setObjectName("selectAll");
    all->setChecked(controller_->allSelected());
    connect(all, &QCheckBox::clicked, controller_, &CodexProjectCleanupController::setAllSelected);
    lines->addWidget(all);
  }
  for (const TrashReviewItem& item : plan.items) lines->addWidget(itemCard(item));
  for (const auto& [name, failure] : plan.blocked) {
    // A recovery folder is named by its path.
    const QString why = failure == CodexCleanupFailure::recoveryFolder && plan.stranded.blocks()
                            ? recoveryFolderText(plan.stranded.recoveryFolders.front(), en)
                            : qt(std::string(message(failure, en)));
    lines->addWidget(status(qt(name) + " · " + why, "lock.shield", orange, "refused"));
  }
  if (!plan.items.empty()) {
    if (category) {
      QPushButton* move = button(pick(en, "Enviar a Papelera…", "Move to Trash…"), "moveToTrash");
      move->setEnabled(!selected.empty());
      connect(move, &QPushButton::clicked, controller_,
              &CodexProjectCleanupController::requestMove);
      lines->addWidget(move, 0, Qt::AlignLeft);
    } else {
      auto* acknowledge = new QCheckBox(
          pick(en,
               "He cerrado los procesos del proyecto y revisado que no hay trabajo propio que "
               "deba conservar aquí.",
               "I have closed project processes and checked that no work of my own needs to be "
               "kept here."));
      acknowledge->setObjectName("acknowledge");
      acknowledge->setChecked(session().acknowledged());
      acknowledge->setEnabled(!selected.empty());
      connect(acknowledge, &QCheckBox::clicked, controller_,
              &CodexProjectCleanupController::setAcknowledged);
      lines->addWidget(acknowledge);
      QPushButton* proceed =
          button(pick(en, "Continuar con la selección…", "Continue with selection…"), "continue");
      proceed->setEnabled(!selected.empty() && session().acknowledged());
      connect(proceed, &QPushButton::clicked, controller_,
              &CodexProjectCleanupController::requestMove);
      lines->addWidget(proceed, 0, Qt::AlignLeft);
    }
  }
  return box;
}

QWidget* CodexProjectCleanupView::itemCard(const TrashReviewItem& item) {
  const bool en = english();
  const bool category = controller_->categoryMode();
  const bool chosen = session().selected().contains(item.name);
  auto* card =
      chosen ? new TintedBox(blue, 0.09, 0.55) : new TintedBox(secondary(*this), 0.04, 0.2);
  card->setObjectName("itemCard");
  card->setProperty("name", qt(item.name));
  auto* line = new QHBoxLayout(card);
  line->setContentsMargins(10, 10, 10, 10);
  auto* toggle = new QCheckBox;
  toggle->setObjectName("itemToggle");
  toggle->setChecked(chosen);
  line->addWidget(toggle, 0, Qt::AlignTop);
  QString folder;
  if (category) {
    folder = item.name == ".build"
                 ? pick(en, "Compilaciones temporales", "Temporary builds")
                 : pick(en, "Dependencias regenerables", "Regenerable dependencies");
  } else {
    folder = qt(item.name);
  }
  QWidget* label = column(4);
  QLabel* title = headline(folder + " · " + texts::fileBytes(item.logicalBytes), "itemTitle");
  title->setBuddy(toggle);
  label->layout()->addWidget(title);
  if (!category) {
    label->layout()->addWidget(caption(QString::number(item.fileCount) + " " +
                                       pick(en, "entradas revisadas", "entries checked")));
    label->layout()->addWidget(caption(item.name == ".build"
                                           ? QStringLiteral("Package.swift + Package.resolved")
                                           : QStringLiteral("package.json + lockfile")));
  }
  line->addWidget(label, 1);
  toggle->setAccessibleName(title->text());
  connect(toggle, &QCheckBox::clicked, this,
          [this, name = item.name](bool on) { controller_->setItemSelected(name, on); });
  return card;
}

QWidget* CodexProjectCleanupView::outcomeRows() {
  const bool en = english();
  QWidget* box = column(10);
  box->setObjectName("outcomes");
  for (const TrashMoveOutcome& outcome : session().outcomes()) {
    QWidget* entry = column(8);
    entry->setObjectName("outcome");
    entry->layout()->addWidget(
        outcome.moved
            ? status(qt(outcome.name) + " · " + pick(en, "Movido a Papelera", "Moved to Trash"),
                     "checkmark.circle", green, "outcomeStatus")
            : status(qt(outcome.name) + " · " +
                         (outcome.cacheFailure == CacheCleanupError::journal
                              ? notRecordedText(false, en)
                              : pick(en, "No movido. Revisa de nuevo.", "Not moved. Review again.")),
                     "exclamationmark.triangle", orange, "outcomeStatus"));
    if (outcome.recoveryURL) {
      entry->layout()->addWidget(
          wrapped(pick(en, "Conservado en recuperación. No borres esta carpeta:",
                       "Preserved for recovery. Do not delete this folder:"),
                  "recoveryWarning"));
      entry->layout()->addWidget(selectable(caption(qt(*outcome.recoveryURL), "recoveryPath")));
      QPushButton* reveal = button(pick(en, "Mostrar recuperación en el gestor de archivos",
                                        "Show recovery in file manager"),
                                   "revealRecovery");
      showInFileManager(reveal, *outcome.recoveryURL);
      entry->layout()->addWidget(reveal);
      static_cast<QVBoxLayout*>(entry->layout())->setAlignment(reveal, Qt::AlignLeft);
    }
    box->layout()->addWidget(entry);
  }
  return box;
}

QWidget* CodexProjectCleanupView::notes() {
  const bool en = english();
  QWidget* box = column(8);
  box->setObjectName("notes");
  box->layout()->setContentsMargins(0, 6, 0, 0);
  box->layout()->addWidget(caption(pick(
      en,
      "Solo .build/node_modules inmediatos, con manifiesto y versiones registrados en Git. "
      "Revisión completa hasta 100,000 entradas, 40 niveles y 10 segundos. Enlaces internos se "
      "mueven como enlaces, sin leer sus destinos.",
      "Immediate .build/node_modules only, with Git-tracked manifest and lockfile. Complete "
      "review up to 100,000 entries, 40 levels and 10 seconds. Internal links move as links "
      "without reading targets.")));
  box->layout()->addWidget(caption(pick(
      en,
      "Papelera es independiente del respaldo. No se vacía ni hay eliminación definitiva. Mover "
      "no libera espacio todavía. Reinstalar o recompilar puede necesitar red y tiempo.",
      "Trash is independent of backup. No emptying or permanent deletion. Moving does not free "
      "space yet. Reinstalling or rebuilding may require networking and time.")));
  box->layout()->addWidget(caption(pick(
      en,
      "Para recuperar, arrastra la carpeta desde Papelera a su proyecto sin sobrescribir otra. No "
      "borres rutas de recuperación Quarvel. Las verificaciones observan el uso en ese momento, no "
      "garantizan que no aparezcan escritores después.",
      "To recover, drag the folder from Trash to its project without overwriting another. Do not "
      "delete Quarvel recovery paths. Checks observe current use, not future writers.")));
  return box;
}

QWidget* CodexProjectCleanupView::disclosure(const QString& key, const QString& title,
                                             QWidget* content) {
  auto* group = new QWidget;
  group->setObjectName("disclosure:" + key.section(':', 0, 0));
  auto* lines = new QVBoxLayout(group);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(6);
  auto* toggle = new QToolButton;
  toggle->setObjectName("disclosure");
  toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle->setAutoRaise(true);
  toggle->setText(title);
  const bool open = opened_.contains(key);
  toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  lines->addWidget(toggle, 0, Qt::AlignLeft);
  content->setVisible(open);
  lines->addWidget(content);
  connect(toggle, &QToolButton::clicked, this, [this, key, toggle, content] {
    const bool opening = !opened_.contains(key);
    if (opening) {
      opened_.insert(key);
    } else {
      opened_.erase(key);
    }
    toggle->setArrowType(opening ? Qt::DownArrow : Qt::RightArrow);
    content->setVisible(opening);
  });
  return group;
}

}  // namespace quarvel
