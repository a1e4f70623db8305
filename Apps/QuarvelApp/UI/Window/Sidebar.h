#pragma once

#include <QList>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <vector>

#include "QuarvelDiagnostics/DiagnosticSection.h"
#include "UI/Shell/CleaningCategory.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace quarvel {

class DashboardView;
class PlannedCategoryRow;
class ScopedKeyboardShortcut;
class SidebarEntry;

// The window's navigation column, 228 wide: the overview, the available and
// planned categories, the folded group of earlier tools (the four readings
// with Ctrl+1–4, modules, history, keyboard guide, privacy), the assistant
// and settings buttons, the language picker and, in a local test build, the
// build line. It keeps no state of its own: it shows the window's and
// changes it. Everything is locked while a page is busy, a reading runs or
// a Trash review is being prepared.
class Sidebar : public QWidget {
  Q_OBJECT

 public:
  // The home's three groups one after the other, not declaration order.
  static constexpr std::array availableCategories = {
      CleaningCategory::temporary, CleaningCategory::browsers,     CleaningCategory::python,
      CleaningCategory::java,      CleaningCategory::applications, CleaningCategory::codex,
      CleaningCategory::docker,    CleaningCategory::trash};
  static constexpr std::array plannedCategories = {CleaningCategory::chatgpt,
                                                   CleaningCategory::whatsapp};

  explicit Sidebar(DashboardView& window, QWidget* parent = nullptr);

  SidebarEntry* overviewEntry() const { return overview_; }
  SidebarEntry* categoryEntry(CleaningCategory category) const;
  QList<PlannedCategoryRow*> plannedRows() const { return planned_; }
  QToolButton* toolsToggle() const { return toolsToggle_; }
  SidebarEntry* readingEntry(DiagnosticSection section) const;
  SidebarEntry* modulesEntry() const { return modules_; }
  SidebarEntry* historyEntry() const { return history_; }
  SidebarEntry* keyboardEntry() const { return keyboard_; }
  SidebarEntry* privacyEntry() const { return privacy_; }
  QPushButton* assistantButton() const { return assistant_; }
  QPushButton* settingsButton() const { return settings_; }
  QComboBox* languagePicker() const { return picker_; }
  // Only in a local test build.
  QLabel* buildLine() const { return buildLine_; }
  QList<QLabel*> headings() const { return headings_; }

  // A page is busy, a reading runs or a Trash review is being prepared.
  bool locked() const;

 private:
  SidebarEntry* addEntry(QWidget* parent, std::string_view symbol, std::function<QString()> label,
                         std::function<void()> action);
  QLabel* addHeading(QWidget* parent, const QString& spanish, const QString& english);
  void addShortcut(const QKeySequence& keys, QAbstractButton& button);
  void retranslate();
  void showSelection();
  void refresh();

  DashboardView& window_;
  std::vector<std::function<void()>> retranslators_;
  QList<ScopedKeyboardShortcut*> shortcuts_;
  QWidget* list_ = nullptr;
  QWidget* controls_ = nullptr;
  SidebarEntry* overview_ = nullptr;
  std::map<CleaningCategory, SidebarEntry*> categories_;
  QWidget* plannedBox_ = nullptr;
  QList<PlannedCategoryRow*> planned_;
  QToolButton* toolsToggle_ = nullptr;
  std::map<DiagnosticSection, SidebarEntry*> readings_;
  SidebarEntry* modules_ = nullptr;
  SidebarEntry* history_ = nullptr;
  SidebarEntry* keyboard_ = nullptr;
  SidebarEntry* privacy_ = nullptr;
  QPushButton* assistant_ = nullptr;
  QPushButton* settings_ = nullptr;
  QLabel* pickerLabel_ = nullptr;
  QComboBox* picker_ = nullptr;
  QLabel* buildLine_ = nullptr;
  QList<QLabel*> headings_;
};

}  // namespace quarvel
