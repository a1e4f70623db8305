#include "UI/Applications/ApplicationsFamilyList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "QuarvelApplications/ApplicationGrouping.h"
#include "UI/Applications/ApplicationsPageContext.h"
#include "UI/Applications/ApplicationsPageWidgets.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Shell/CategoryPageParts.h"
#include "UI/Shell/SymbolIcons.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using namespace applications_page_widgets;
using application_texts::pick;
using category_page::paintText;
using category_page::secondaryLabel;

namespace {

// The symbol of an installation's kind.
std::string_view kindSymbol(ApplicationKind kind) {
  switch (kind) {
    case ApplicationKind::web: return "globe";
    case ApplicationKind::formula: return "terminal";
    case ApplicationKind::mac:
    case ApplicationKind::cask: return "app";
  }
  return "app";
}

}  // namespace

ApplicationsFamilyList::ApplicationsFamilyList(const ApplicationsPageContext& page,
                                               std::set<std::string>& expanded, QWidget* parent)
    : QScrollArea(parent), page_(page) {
  const bool english = page_.english;
  setObjectName(QStringLiteral("familyList"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setMinimumWidth(270);
  auto* list = new QWidget(this);
  auto* layout = column(list, 1);
  const bool locked = page_.removal->locked();
  const std::vector<InstalledApplication> visible = page_.model->visible();
  for (const ApplicationGroup& group : ApplicationGrouping::groups(visible)) {
    if (group.installations.empty()) continue;
    if (group.installations.size() == 1) {
      layout->addWidget(installationButton(group.installations.front(), list));
      continue;
    }
    auto* members = new QWidget;
    auto* membersColumn = column(members, 1);
    for (const InstalledApplication& member : group.installations) {
      membersColumn->addWidget(installationButton(member, members));
    }
    auto* family = panel(list);
    family->setObjectName(QStringLiteral("family"));
    auto* familyColumn = column(family, 0, 12);
    auto* disclosure =
        new DisclosureGroup(QString::fromStdString(group.name) + QLatin1Char('\n') +
                                QString::number(group.installations.size()) + QLatin1Char(' ') +
                                pick(english, "installations · review differences",
                                     "instalaciones · revisar diferencias"),
                            members, family);
    disclosure->setObjectName(QString::fromStdString("family:" + group.id));
    disclosure->setOpen(expanded.contains(group.id));
    disclosure->setEnabled(!locked);
    connect(disclosure->header(), &QToolButton::clicked, &page_.page,
            [&expanded, disclosure, id = group.id] {
              if (disclosure->isOpen()) {
                expanded.insert(id);
              } else {
                expanded.erase(id);
              }
            });
    familyColumn->addWidget(disclosure);
    layout->addWidget(family);
  }
  layout->addStretch(1);
  setWidget(list);
}

QWidget* ApplicationsFamilyList::installationButton(const InstalledApplication& app,
                                                    QWidget* parent) {
  const bool english = page_.english;
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromStdString("installation:" + app.id()));
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  auto* layout = column(button, 0);
  QWidget* content = row(app, button);
  content->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(content);
  button->setMinimumHeight(content->sizeHint().height());
  button->setEnabled(!page_.removal->locked());
  button->setAccessibleName(QString::fromStdString(app.name) + QStringLiteral(", ") +
                            application_texts::origin(app.origin, english) + QStringLiteral(", ") +
                            (app.version ? QString::fromStdString(*app.version)
                                         : pick(english, "Version unknown", "Versión sin dato")) +
                            QStringLiteral(", ") + QString::fromStdString(app.path()));
  button->setAccessibleDescription(page_.model->selectedID() == app.id()
                                       ? pick(english, "Selected", "Seleccionada")
                                       : QString());
  connect(button, &QPushButton::clicked, &page_.page,
          [model = page_.model, removal = page_.removal, id = app.id()] {
            if (!model || !removal) return;
            removal->clearPlan();
            model->setSelectedID(id);
          });
  return button;
}

QWidget* ApplicationsFamilyList::row(const InstalledApplication& app, QWidget* parent) {
  const bool english = page_.english;
  const bool selected = page_.model->selectedID() == app.id();
  AdaptiveColor fill = CategoryTheme::panel();
  if (selected) {
    fill = CategoryTheme::accent();
    fill.light.setAlphaF(0.12f);
    fill.dark.setAlphaF(0.12f);
  }
  auto* line = panel(parent, fill);
  line->setObjectName(QStringLiteral("row"));
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(13, 13, 13, 13);
  layout->setSpacing(12);

  auto* symbol = new QLabel(line);
  symbol->setPixmap(SymbolIcons::icon(kindSymbol(app.kind)).pixmap(22, 22));
  symbol->setFixedWidth(25);
  layout->addWidget(symbol, 0, Qt::AlignTop);

  auto* texts = new QWidget(line);
  auto* textColumn = column(texts, 2);
  textColumn->addWidget(makeLabel(QString::fromStdString(app.name), TextStyle::headline, texts));
  textColumn->addWidget(secondaryLabel(application_texts::origin(app.origin, english) +
                                           QStringLiteral(" · ") +
                                           pick(english, "Version ", "Versión ") +
                                           (app.version ? QString::fromStdString(*app.version)
                                                        : pick(english, "unknown", "sin dato")),
                                       TextStyle::caption, texts));
  if (const auto label =
          application_texts::comparisonLabel(page_.model->comparisons(), app.id(), english)) {
    QLabel* path = secondaryLabel(QString(), TextStyle::caption, texts);
    path->setWordWrap(false);
    const QString full = QString::fromStdString(app.path());
    path->setToolTip(full);
    path->setText(path->fontMetrics().elidedText(full, Qt::ElideMiddle, 300));
    path->setObjectName(QStringLiteral("rowPath"));
    textColumn->addWidget(path);
    QLabel* comparison = makeLabel(*label, TextStyle::caption, texts);
    comparison->setObjectName(QStringLiteral("rowComparison"));
    paintText(*comparison, CategoryTheme::accent().resolve(page_.page));
    textColumn->addWidget(comparison);
  }
  if (app.running) {
    QLabel* open =
        makeLabel(pick(english, "Open according to the system", "Abierta según el sistema"),
                  TextStyle::caption, texts);
    paintText(*open, orange);
    textColumn->addWidget(open);
  }
  if (app.systemProtected) {
    textColumn->addWidget(secondaryLabel(pick(english, "System · protected", "Sistema · protegida"),
                                         TextStyle::caption, texts));
  }
  layout->addWidget(texts, 1);

  auto* trailing = new QWidget(line);
  auto* trailingColumn = column(trailing, 2);
  QLabel* used = makeLabel(app.lastUsed ? page_.date(*app.lastUsed, false)
                                        : pick(english, "No usage data", "Sin dato de uso"),
                           TextStyle::caption, trailing);
  used->setAlignment(Qt::AlignRight);
  trailingColumn->addWidget(used);
  QLabel* size = secondaryLabel(
      app.logicalBytes
          ? (app.sizeLimited ? QStringLiteral("≈ ") : QString()) +
                QString::fromStdString(page_.formats.locale.fileBytes(*app.logicalBytes))
          : pick(english, "Size not measured", "Tamaño no medido"),
      TextStyle::caption, trailing);
  size->setAlignment(Qt::AlignRight);
  size->setObjectName(QStringLiteral("rowSize"));
  trailingColumn->addWidget(size);
  layout->addWidget(trailing, 0, Qt::AlignTop);
  return line;
}

}  // namespace quarvel
