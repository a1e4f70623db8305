/*
 * Builds the navigation column once and then keeps it in step with the window through signals. The
 * constructor creates the widgets without their translated texts and collects functions that write
 * them; retranslate() runs those, rebuilds the planned rows and ends with showSelection() and
 * refresh(). A click on an entry changes the window's page, model or category, and the highlights
 * and the lock follow when the window signals a change, not from the click itself.
 */
#include "UI/Window/Sidebar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/LanguageSettingsObject.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "UI/Keyboard/AppKeyboardShortcut.h"
#include "UI/Keyboard/ScopedKeyboardShortcut.h"
#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/DashboardModel.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/Shell/ModuleNavigation.h"
#include "UI/Shell/PlannedCategoryRow.h"
#include "UI/Shell/SymbolIcons.h"
#include "UI/Shell/TextStyle.h"
#include "UI/Window/DashboardView.h"
#include "UI/Window/SidebarEntry.h"

namespace quarvel {
namespace {

// The position in this array is the row in the picker: the activated handler turns a row into a
// language, showSelection() a language into a row, and retranslate() writes rows 0, 1 and 2 by
// number. A change of order here has to be repeated there.
constexpr std::array pickerLanguages = {AppLanguage::system, AppLanguage::spanish,
                                        AppLanguage::english};

// Installs the column as the widget's own layout, so the widget must not have one yet. The margins
// are zeroed because a layout otherwise takes them from the style.
QVBoxLayout* columnOf(QWidget* widget, int spacing) {
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

void makeTransparent(QWidget& widget) {
  widget.setAutoFillBackground(false);
}

}  // namespace

// The window is kept by reference and used by the handlers for the sidebar's whole life, so it
// must outlive the sidebar.
Sidebar::Sidebar(DashboardView& window, QWidget* parent) : QWidget(parent), window_(window) {
  setObjectName(QStringLiteral("sidebar"));
  setFixedWidth(DashboardView::sidebarWidth);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, CategoryTheme::sidebar().resolve(*this));
  colours.setColor(QPalette::Highlight, CategoryTheme::accent().resolve(*this));
  setPalette(colours);

  // The list's scroll bar stays visible and lies in the right padding, so the
  // list is as wide as everything else.
  auto* scroll = new QScrollArea(this);
  // The cap keeps the column's right margin from going negative. With an extent of 14 that margin
  // is 4, and the header, the controls and the build line add 14 of their own, so they still end
  // 18 from the edge; with 24, bar is 18 and the margin 0.
  const int bar = std::min(18, scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18 - bar, 18);
  column->setSpacing(10);
  QWidget* header =
      makeSymbolLabel("cross.case.fill", QStringLiteral("Quarvel"), TextStyle::title2, this);
  header->setContentsMargins(0, 0, bar, 10);
  column->addWidget(header);

  scroll->setFrameShape(QFrame::NoFrame);
  // The list takes the viewport's width and needs no horizontal bar. The vertical one is always on
  // because its width is already taken out of the margin; a bar that came and went would change
  // the width of the entries.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->viewport()->setAutoFillBackground(false);
  auto* list = new QWidget(scroll);
  makeTransparent(*list);
  QVBoxLayout* entries = columnOf(list, 6);
  list_ = list;

  // Returns a function instead of a text so that the language is chosen at each call and
  // retranslate() can relabel the same entry.
  const auto direct = [this](QString spanish, QString english) {
    return [this, spanish, english] { return window_.directText(spanish, english); };
  };
  DashboardWindowState& state = window_.state();

  overview_ = addEntry(list, "square.grid.2x2",
                       direct(QStringLiteral("Vista general"), QStringLiteral("Overview")),
                       [&state] { state.setPrimaryPage(DashboardPage::categories); });
  entries->addWidget(overview_);
  QLabel* categoriesHeading =
      addHeading(list, QStringLiteral("CATEGOR\u00CDAS"), QStringLiteral("CATEGORIES"));
  categoriesHeading->setContentsMargins(0, 12, 0, 0);
  entries->addWidget(categoriesHeading);
  for (CleaningCategory category : availableCategories) {
    SidebarEntry* entry = addEntry(
        list, icon(category), [this, category] { return title(category, window_.english()); },
        [this, category] { window_.selectCategory(category, false); });
    categories_[category] = entry;
    entries->addWidget(entry);
  }
  QLabel* plannedHeading =
      addHeading(list, QStringLiteral("EN PREPARACI\u00D3N"), QStringLiteral("IN PREPARATION"));
  plannedHeading->setContentsMargins(0, 10, 0, 0);
  entries->addWidget(plannedHeading);
  plannedBox_ = new QWidget(list);
  makeTransparent(*plannedBox_);
  // The box stays empty here; retranslate() fills it through plannedBox_->layout(), so the layout
  // has to exist before the first call.
  columnOf(plannedBox_, 6);
  entries->addWidget(plannedBox_);

  toolsToggle_ = new QToolButton(list);
  toolsToggle_->setObjectName(QStringLiteral("previousTools"));
  toolsToggle_->setAutoRaise(true);
  toolsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolsToggle_->setArrowType(Qt::RightArrow);
  toolsToggle_->setFont(styledFont(toolsToggle_->font(), TextStyle::caption));
  auto* toolsRow = new QWidget(list);
  makeTransparent(*toolsRow);
  columnOf(toolsRow, 0)->addWidget(toolsToggle_);
  toolsRow->setContentsMargins(0, 12, 0, 0);
  entries->addWidget(toolsRow);
  auto* tools = new QWidget(list);
  makeTransparent(*tools);
  QVBoxLayout* toolEntries = columnOf(tools, 8);
  tools->setContentsMargins(0, 8, 0, 0);
  tools->setVisible(false);
  connect(toolsToggle_, &QToolButton::clicked, this, [this, tools] {
    // isHidden() tells whether the group itself is folded, while isVisible() would also be false
    // whenever a parent is not shown. The first click finds it hidden, so the arrow turns down and
    // the tools appear.
    const bool open = tools->isHidden();
    toolsToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    tools->setVisible(open);
  });
  entries->addWidget(tools);

  for (std::size_t index = 0; index < allDiagnosticSections.size(); ++index) {
    const DiagnosticSection section = allDiagnosticSections[index];
    SidebarEntry* entry = addEntry(
        tools, symbol(section),
        [this, section] {
          return QString::fromStdString(title(section, window_.languages().localizer()));
        },
        [this, &state, section] {
          state.setPrimaryPage(DashboardPage::diagnostics);
          window_.model().select(section);
        });
    readings_[section] = entry;
    toolEntries->addWidget(entry);
    // The digit is "1" plus the section's position.
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + int(index))), *entry);
  }
  // Only the pointer is kept, so the key must live as long as the entry, as a string literal does.
  const auto catalog = [this](const char* key) {
    return
        [this, key] { return QString::fromStdString(window_.languages().localizer().text(key)); };
  };
  modules_ = addEntry(
      tools, {},
      direct(QStringLiteral("M\u00F3dulos existentes"), QStringLiteral("Existing modules")),
      [this] { window_.openModules(); });
  history_ = addEntry(tools, {}, catalog("history.title"),
                      [&state] { state.setPrimaryPage(DashboardPage::history); });
  keyboard_ = addEntry(tools, {}, catalog("keyboard.title"),
                       [&state] { state.setPrimaryPage(DashboardPage::keyboardGuide); });
  privacy_ = addEntry(tools, {}, catalog("privacy.title"),
                      [&state] { state.setPrimaryPage(DashboardPage::privacyData); });
  for (SidebarEntry* entry : {modules_, history_, keyboard_, privacy_})
    toolEntries->addWidget(entry);
  addShortcut(keySequence(AppKeyboardShortcut::history), *history_);
  addShortcut(keySequence(AppKeyboardShortcut::guide), *keyboard_);
  // Takes up the spare height of a short list, so the entries stay together at the top.
  entries->addStretch(1);
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
  column->addSpacing(4);

  auto* controls = new QWidget(this);
  controls->setContentsMargins(0, 0, bar, 0);
  controls_ = controls;
  QVBoxLayout* bottom = columnOf(controls, 10);
  const auto button = [&](std::string_view symbolName, std::function<QString()> label,
                          DashboardPage page) {
    auto* pressed = new QPushButton(SymbolIcons::icon(symbolName), QString(), controls);
    connect(pressed, &QPushButton::clicked, this, [&state, page] { state.setPrimaryPage(page); });
    retranslators_.push_back([pressed, label] { pressed->setText(label()); });
    bottom->addWidget(pressed, 0, Qt::AlignLeft);
    return pressed;
  };
  assistant_ = button("sparkles", direct(QStringLiteral("Asistente"), QStringLiteral("Assistant")),
                      DashboardPage::assistant);
  settings_ = button("gearshape", direct(QStringLiteral("Ajustes"), QStringLiteral("Settings")),
                     DashboardPage::settings);

  auto* pickerRow = new QHBoxLayout;
  pickerRow->setSpacing(6);
  pickerLabel_ = makeLabel(QString(), TextStyle::caption, controls);
  pickerLabel_->setWordWrap(false);
  picker_ = new QComboBox(controls);
  picker_->setObjectName(QStringLiteral("language"));
  picker_->setFont(styledFont(picker_->font(), TextStyle::caption));
  picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The rows are added blank because setItemText() in retranslate() changes existing rows only.
  for (std::size_t index = 0; index < pickerLanguages.size(); ++index) picker_->addItem(QString());
  pickerLabel_->setBuddy(picker_);
  // activated is emitted when the user chooses a row, not by setCurrentIndex(), so showSelection()
  // cannot lead back into this handler.
  connect(picker_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < int(pickerLanguages.size())) {
      window_.languages().select(pickerLanguages[std::size_t(index)]);
    }
  });
  pickerRow->addWidget(pickerLabel_);
  pickerRow->addWidget(picker_, 1);
  bottom->addLayout(pickerRow);
  column->addWidget(controls);

  const AppInfo& info = window_.appInfo();
  if (info.localValidation()) {
    const QString version =
        QString::fromStdString(info.text(AppInfo::bundleVersionKey).value_or(std::string()));
    buildLine_ = makeLabel(QStringLiteral("LOCAL \u00B7 ") + version, TextStyle::caption2, this);
    buildLine_->setObjectName(QStringLiteral("buildLine"));
    buildLine_->setContentsMargins(0, 0, bar, 0);
    makeSecondary(*buildLine_);
    column->addWidget(buildLine_);
  }

  connect(&window_.languages(), &LanguageSettingsObject::selectionChanged, this,
          &Sidebar::showSelection);
  connect(&window_, &DashboardView::languageChanged, this, &Sidebar::retranslate);
  connect(&window_, &DashboardView::navigationStateChanged, this, &Sidebar::refresh);
  // Has to come after all the widgets are made, since it dereferences the toggle, the picker, the
  // planned box and both lockable containers.
  retranslate();  // shows the selection and the navigation state too
}

// Creates the entry but adds it to no layout; the caller does that. The label stays empty until
// retranslate() runs the stored function, which holds a raw pointer, so an entry made here must
// last as long as the sidebar uses retranslators_.
SidebarEntry* Sidebar::addEntry(QWidget* parent, std::string_view symbolName,
                                std::function<QString()> label, std::function<void()> action) {
  auto* entry = new SidebarEntry(symbolName, parent);
  connect(entry, &QAbstractButton::clicked, this, std::move(action));
  retranslators_.push_back([entry, label = std::move(label)] { entry->setLabel(label()); });
  return entry;
}

QLabel* Sidebar::addHeading(QWidget* parent, const QString& spanish, const QString& english) {
  QLabel* heading = makeLabel(QString(), TextStyle::caption2, parent);
  QFont font = heading->font();
  font.setWeight(QFont::DemiBold);
  heading->setFont(font);
  makeSecondary(*heading);
  retranslators_.push_back([this, heading, spanish, english] {
    heading->setText(window_.directText(spanish, english));
  });
  headings_.append(heading);
  return heading;
}

void Sidebar::addShortcut(const QKeySequence& keys, QAbstractButton& button) {
  shortcuts_.append(new ScopedKeyboardShortcut(keys, button, *this, false));
}

bool Sidebar::locked() const {
  return !window_.moduleNavigation().busyPages().empty() || window_.model().isBusy() ||
         window_.state().preparingTrash();
}

void Sidebar::retranslate() {
  const bool english = window_.english();
  for (const auto& apply : retranslators_) apply();
  toolsToggle_->setText(window_.directText(QStringLiteral("Herramientas anteriores"),
                                           QStringLiteral("Previous tools")));
  const Localizer& localizer = window_.languages().localizer();
  pickerLabel_->setText(QString::fromStdString(localizer.text("language")));
  // The row numbers follow pickerLanguages. Only the system choice is translated; the two
  // languages carry their own names whatever language is in use.
  picker_->setItemText(0, QString::fromStdString(localizer.text("language.system")));
  picker_->setItemText(1, QStringLiteral("Espa\u00F1ol"));
  picker_->setItemText(2, QStringLiteral("English"));
  picker_->setAccessibleName(pickerLabel_->text());

  // The planned rows take their language when they are made.
  for (PlannedCategoryRow* row : planned_) delete row;
  // Deleting a row also takes it out of the box's layout, but planned_ would still hold the dead
  // pointers. Rows obtained from plannedRows() do not survive a language change.
  planned_.clear();
  for (CleaningCategory category : plannedCategories) {
    auto* row = new PlannedCategoryRow(category, english, plannedBox_);
    plannedBox_->layout()->addWidget(row);
    planned_.append(row);
  }
  // The highlight's accessible description is a translated text too, so refresh() has to run again
  // after a language change even if the page is the same.
  showSelection();
  refresh();
}

// Moves the picker to the language in use while its signals are blocked. A selection that is not
// in pickerLanguages leaves the current row as it was.
void Sidebar::showSelection() {
  const QSignalBlocker quiet(picker_);
  for (std::size_t index = 0; index < pickerLanguages.size(); ++index) {
    if (pickerLanguages[index] == window_.languages().selection())
      picker_->setCurrentIndex(int(index));
  }
}

void Sidebar::refresh() {
  const DashboardWindowState& state = window_.state();
  const DashboardPage page = state.primaryPage();
  const QString selected =
      window_.directText(QStringLiteral("Seleccionada"), QStringLiteral("Selected"));
  overview_->setHighlighted(page == DashboardPage::categories, selected);
  for (const auto& [category, entry] : categories_) {
    // The applications page lights its category whatever selectedCategory() holds, while the other
    // two pages go by the selection. On storageArea with docker selected only the docker entry
    // lights up; on history or settings no category does.
    const bool shown =
        (page == DashboardPage::applications && category == CleaningCategory::applications) ||
        ((page == DashboardPage::storageArea || page == DashboardPage::categoryPreparation) &&
         state.selectedCategory() == category);
    entry->setHighlighted(shown, selected);
  }

  // The list and the controls lock; the shortcuts stay on the sidebar itself,
  // and a locked entry ignores them.
  const bool enabled = !locked();
  // Disabling a container disables its children too, the tools toggle included. The scroll bar
  // belongs to the scroll area around the list, so a locked list can still be scrolled.
  list_->setEnabled(enabled);
  controls_->setEnabled(enabled);
  const bool live = window_.mainShortcutsEnabled();
  for (ScopedKeyboardShortcut* shortcut : shortcuts_) shortcut->setEnabled(live);
}

// Gives null for a category without an entry, such as the planned chatgpt. The lookup uses find()
// because operator[] would insert a null entry.
SidebarEntry* Sidebar::categoryEntry(CleaningCategory category) const {
  const auto found = categories_.find(category);
  return found == categories_.end() ? nullptr : found->second;
}

SidebarEntry* Sidebar::readingEntry(DiagnosticSection section) const {
  const auto found = readings_.find(section);
  return found == readings_.end() ? nullptr : found->second;
}

}  // namespace quarvel
