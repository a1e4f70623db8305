/*
 * Lists the installed folders of a category model's report and lets the user ask for a new read.
 * The constructor builds the fixed note and button and ends with refresh(), which compares the
 * source's state with what is on screen and updates the button, the progress line and, if the
 * report differs, the rows. A click only starts a read through the source; its result appears at a
 * later refresh().
 */
#include "UI/DeveloperTools/InstallationListBlock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <utility>

#include "UI/Shell/TextStyle.h"
#include "UI/StorageAreas/StorageAreaModel.h"

namespace quarvel {

namespace {

// The folder's own name; a trailing "/" does not leave it empty.
QString lastComponent(const std::string& path) {
  std::filesystem::path folder(path);
  // "/opt/jdk/" has no filename, so its parent "/opt/jdk" is used and gives "jdk". The root "/"
  // still gives an empty name.
  if (!folder.has_filename()) folder = folder.parent_path();
  return QString::fromStdString(folder.filename().string());
}

QWidget* itemRow(const std::string& path, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("installation"));
  row->setProperty("path", QString::fromStdString(path));
  auto* lines = new QVBoxLayout(row);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(2);
  QWidget* title = makeSymbolLabel("lock.shield", lastComponent(path), TextStyle::caption, row);
  title->setObjectName(QStringLiteral("title"));
  lines->addWidget(title);
  QLabel* full = makeLabel(QString::fromStdString(path), TextStyle::caption, row);
  full->setObjectName(QStringLiteral("path"));
  full->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  makeSecondary(*full);
  lines->addWidget(full);
  return row;
}

}  // namespace

InstallationListBlock::InstallationListBlock(bool english, developer_texts::InventoryTexts texts,
                                             Source source, StorageAreaModel& cleanup,
                                             QWidget* parent)
    : QWidget(parent),
      english_(english),
      texts_(std::move(texts)),
      source_(std::move(source)),
      cleanup_(&cleanup) {
  setObjectName(QStringLiteral("installationsBlock"));
  column_ = new QVBoxLayout(this);
  // Set apart from the category text above and the read's details below.
  column_->setContentsMargins(0, 4, 0, 12);
  column_->setSpacing(8);

  QLabel* kept = makeLabel(texts_.kept, TextStyle::caption, this);
  kept->setObjectName(QStringLiteral("keptNote"));
  column_->addWidget(kept);

  inspect_ = new QPushButton(texts_.inspect, this);
  inspect_->setObjectName(QStringLiteral("inspect"));
  inspect_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  // The inventory follows the source the clean-up screen last chose.
  connect(inspect_, &QPushButton::clicked, this, [this] {
    // cleanup_ turns null when the clean-up model is destroyed; a click then does nothing.
    if (cleanup_) source_.scan(cleanup_->isDemo());
  });
  column_->addWidget(inspect_, 0, Qt::AlignLeft);

  // Has to come last, since refresh() uses the button and the column made above.
  refresh();
}

void InstallationListBlock::refresh() {
  const bool reading = source_.busy();
  // Either model being busy disables the button, and so does a clean-up model that is gone.
  inspect_->setEnabled(!reading && cleanup_ && !cleanup_->busy());

  // The progress line exists only while a read runs. Testing the pointer as well keeps repeated
  // calls during one read from adding a second line.
  if (reading && progress_ == nullptr) {
    progress_ = new QWidget(this);
    progress_->setObjectName(QStringLiteral("checking"));
    auto* line = new QHBoxLayout(progress_);
    line->setContentsMargins(0, 0, 0, 0);
    auto* indicator = new QProgressBar(progress_);
    // An empty range makes the bar a busy indicator with no percentage.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setMaximumWidth(120);
    indicator->setAccessibleName(developer_texts::checking(english_));
    line->addWidget(indicator);
    line->addWidget(makeLabel(developer_texts::checking(english_), TextStyle::caption, progress_),
                    1);
    // Index 2 is just after the note (0) and the button (1), which puts the line above any rows.
    column_->insertWidget(2, progress_);
  } else if (!reading && progress_ != nullptr) {
    // Deleting the widget also takes it out of the column, so index 2 is right again for the next
    // read.
    delete progress_;
    progress_ = nullptr;
  }

  // A report that was cleared counts as different too, so the old rows go away when a new read
  // resets it.
  if (source_.report() != shown_) rebuildRows();
}

void InstallationListBlock::rebuildRows() {
  // Keeps a copy, so the next refresh() can compare even after the model has replaced its report.
  shown_ = source_.report();
  // The partial note is a child of the rows and is destroyed with them, so both pointers must be
  // reset before the early return.
  delete rows_;
  rows_ = nullptr;
  partial_ = nullptr;
  // No report means no rows widget, while a report with no items still gets an empty one.
  if (!shown_) return;
  rows_ = new QWidget(this);
  rows_->setObjectName(QStringLiteral("installations"));
  auto* list = new QVBoxLayout(rows_);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(8);
  for (const PythonInventoryItem& item : shown_->items) list->addWidget(itemRow(item.path, rows_));
  // Roots that are simply absent prove nothing missing from the list.
  if (shown_->omissions > 0 || shown_->limited) {
    partial_ = makeLabel(texts_.partial, TextStyle::caption, rows_);
    partial_->setObjectName(QStringLiteral("partialNote"));
    list->addWidget(partial_);
  }
  column_->addWidget(rows_);
}

}  // namespace quarvel
