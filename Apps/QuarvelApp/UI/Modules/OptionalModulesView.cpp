/*
 * Hosts the module pages in a stack under a header, and follows the navigation object for which
 * pages exist, which one is shown and whether work is running. Clicks in the header only ask the
 * navigation to move; its signals come back here and drive the building of pages, the switch of
 * the stack and the new breadcrumb. Each page sits in its own container, which carries the page's
 * presentation and is what the map and the stack hold. Changes of page or language rebuild the
 * header, while busy changes only toggle widgets that already exist.
 */
#include "UI/Modules/OptionalModulesView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "QuarvelCodex/CodexInventory.h"
#include "UI/Codex/CodexProjectCleanupView.h"
#include "UI/Docker/DockerCategoryModel.h"
#include "UI/Docker/DockerCategoryView.h"
#include "UI/Modules/ModuleCatalogPage.h"
#include "UI/Modules/ModulePreparationPage.h"
#include "UI/Pages/ModuleWidgets.h"
#include "UI/Shell/ModuleNavigation.h"
#include "UI/Shell/ModulePresentation.h"
#include "UI/Shell/SymbolIcons.h"

namespace quarvel {
namespace {

QLabel* symbolLabel(std::string_view symbol, int size) {
  auto* label = new QLabel;
  label->setPixmap(SymbolIcons::icon(symbol).pixmap(size, size));
  return label;
}

}  // namespace

OptionalModulesView::OptionalModulesView(ModuleNavigation& navigation, std::string moduleFolder,
                                         PlatformLocations locations, Localizer localizer,
                                         QWidget* parent, AssistedMetadataView::Services services,
                                         CodexPageSetup codex,
                                         std::optional<DockerCategoryReading> dockerReading)
    : QWidget(parent),
      navigation_(navigation),
      moduleFolder_(std::move(moduleFolder)),
      locations_(std::move(locations)),
      localizer_(std::move(localizer)),
      services_(std::move(services)),
      codex_(std::move(codex)),
      dockerReading_(std::move(dockerReading)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 16, 16, 16);
  // The same 16 between the Back button and the breadcrumb: a disabled
  // button draws no frame, and the style's spacing left the title against it.
  header->setSpacing(16);
  back_ = new QPushButton(SymbolIcons::icon("chevron.left"), {});
  back_->setObjectName("back");
  back_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
  connect(back_, &QPushButton::clicked, &navigation_, &ModuleNavigation::back);
  header->addWidget(back_);
  breadcrumb_ = new QHBoxLayout;
  header->addLayout(breadcrumb_);
  header->addStretch(1);
  busyNotice_ = new QWidget;
  busyNotice_->setObjectName("busyNotice");
  auto* notice = new QHBoxLayout(busyNotice_);
  notice->setContentsMargins(0, 0, 0, 0);
  notice->addWidget(symbolLabel("lock", 12));
  busyText_ = moduleWidgets::captionLabel();
  busyText_->setWordWrap(false);
  notice->addWidget(busyText_);
  header->addWidget(busyNotice_);
  column->addLayout(header);

  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  column->addWidget(divider);

  stack_ = new QStackedWidget;
  column->addWidget(stack_, 1);

  connect(&navigation_, &ModuleNavigation::mountedChanged, this, &OptionalModulesView::mountPages);
  connect(&navigation_, &ModuleNavigation::currentChanged, this, &OptionalModulesView::showCurrent);
  // A page reports "not busy" from its hide event, while Qt walks the
  // hidden tree: this slot must never delete a widget.
  connect(&navigation_, &ModuleNavigation::busyPagesChanged, this,
          &OptionalModulesView::updateBusy);
  // The signals report only later changes, so the pages already mounted and the current one are
  // set up by hand.
  mountPages();
  showCurrent();
}

OptionalModulesView::~OptionalModulesView() {
  // A page that dies busy reports "not busy" from its destructor; by then
  // this host is no longer whole to hear it. The pages go first, while the
  // Docker model they use is still here.
  disconnect(&navigation_, nullptr, this, nullptr);
  // Left to the base class, the stack would be deleted only after the members, the Docker model
  // among them, had been destroyed.
  delete stack_;
}

// Any language other than Spanish is shown in English by the pages that take only this flag.
bool OptionalModulesView::english() const {
  return localizer_.language() != AppLanguage::spanish;
}

QWidget* OptionalModulesView::page(ModulePage page) const {
  const auto found = pages_.find(page);
  if (found == pages_.end()) return nullptr;
  // The map holds containers, so the page is looked up as the container's direct child widget. The
  // layout is not a widget and is not found.
  const auto children =
      found->second->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  return children.isEmpty() ? nullptr : children.front();
}

void OptionalModulesView::setLocalizer(const Localizer& localizer) {
  localizer_ = localizer;
  for (const auto& [kind, container] : pages_) {
    // A cast to another class gives null, so each page receives only the calls its own class has.
    // A new kind of page with translated text needs a line here, or it keeps its old language.
    QWidget* shown = page(kind);
    if (auto* catalog = qobject_cast<ModuleCatalogPage*>(shown)) catalog->setEnglish(english());
    if (auto* metadata = qobject_cast<AssistedMetadataView*>(shown))
      metadata->setLocalizer(localizer);
    if (auto* planned = qobject_cast<ModulePreparationPage*>(shown)) planned->setEnglish(english());
    if (auto* codex = qobject_cast<CodexInventoryView*>(shown)) codex->setLocalizer(localizer);
    if (auto* projects = qobject_cast<CodexProjectCleanupView*>(shown)) {
      projects->setEnglish(english());
    }
    if (auto* docker = qobject_cast<DockerCategoryView*>(shown)) docker->setEnglish(english());
  }
  rebuildHeader();
}

// Can run repeatedly: kinds already in the map are skipped, and nothing is removed when a kind is
// no longer mounted. That is what keeps a page's state.
void OptionalModulesView::mountPages() {
  for (ModulePage kind : allModulePages) {
    if (!navigation_.mounted().contains(kind) || pages_.contains(kind)) continue;
    auto* container = new QWidget;
    // Goes on the container before the page becomes its child, so a page that looks for its
    // presentation there finds it from the start.
    ModulePresentation::install(*container, ModulePresentation::moduleHost(navigation_, kind));
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(build(kind));
    // Mounting does not make a page current; showCurrent enables the one that is.
    container->setEnabled(false);
    pages_[kind] = container;
    stack_->addWidget(container);
  }
}

// The new page has no parent yet; the container's layout in mountPages gives it one.
QWidget* OptionalModulesView::build(ModulePage kind) {
  switch (kind) {
    case ModulePage::catalog:
      return new ModuleCatalogPage(ModuleRegistry(moduleFolder_), english());
    case ModulePage::caches:
    case ModulePage::applications:
      return new AssistedMetadataView(kind == ModulePage::applications, locations_, localizer_,
                                      nullptr, services_);
    case ModulePage::docker:
      // Created when the Docker page is first built and owned by this host, because the page is
      // handed a reference to it. A supplied reading replaces the model's default one.
      if (!docker_) {
        docker_ = dockerReading_ ? std::make_unique<DockerCategoryModel>(*dockerReading_)
                                 : std::make_unique<DockerCategoryModel>();
      }
      return new DockerCategoryView(english(), *docker_);
    case ModulePage::codex:
      return new CodexInventoryView(
          localizer_, CodexInventory::defaultRoot(locations_.home, codex_.environment),
          std::nullopt, codex_.projectCleanup,
          codex_.services.value_or(CodexInventoryView::systemServices(locations_.home)));
    case ModulePage::codexProjects:
      // Its own session; the shared decisions store.
      return new CodexProjectCleanupView(
          english(), std::nullopt, std::nullopt, {}, std::nullopt, false, nullptr, false, nullptr,
          codex_.projectServices.value_or(CodexProjectCleanupView::systemServices()));
  }
  // Any kind without a case above gets the placeholder page.
  return new ModulePreparationPage(kind, english());
}

void OptionalModulesView::showCurrent() {
  // The change of page may be heard before the change of mounted pages, so containers are made
  // here first. The lookup with at() below throws if the current page has no container, so
  // navigation must have it mounted.
  mountPages();
  for (const auto& [kind, container] : pages_) {
    // Only the page shown takes input; the others keep their state, hidden.
    container->setEnabled(kind == navigation_.current());
  }
  stack_->setCurrentWidget(pages_.at(navigation_.current()));
  rebuildHeader();
  // The heading was just replaced, so focus goes to the new one. A language change also rebuilds
  // the header but leaves the focus alone.
  if (heading_ != nullptr) heading_->setFocus(Qt::OtherFocusReason);
}

void OptionalModulesView::rebuildHeader() {
  const bool en = english();
  back_->setText(moduleWidgets::pick(en, "Atrás", "Back"));
  busyText_->setText(moduleWidgets::pick(en, "Operación en curso", "Operation in progress"));

  // The list only borrows the buttons deleted below, so it is emptied first and holds no dangling
  // pointers.
  crumbs_.clear();
  // Taking an item out of a layout hands over the item but does not delete its widget, so both are
  // deleted here.
  while (QLayoutItem* item = breadcrumb_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const std::vector<ModulePage> steps = path(navigation_.current());
  // The last step becomes the heading and the earlier ones become buttons. For the steps catalog
  // and docker, the row is a catalog button, a chevron and the Docker heading.
  for (ModulePage step : steps) {
    if (step != ModulePage::catalog) breadcrumb_->addWidget(symbolLabel("chevron.right", 10));
    if (step == steps.back()) {
      heading_ = moduleWidgets::plainLabel(title(step, en));
      heading_->setObjectName("heading");
      heading_->setFont(moduleWidgets::headlineFont(heading_->font()));
      // Labels are outside the Tab order by default; this puts the heading in it.
      heading_->setFocusPolicy(Qt::TabFocus);
      breadcrumb_->addWidget(heading_);
    } else {
      auto* crumb = new QPushButton(title(step, en));
      // The length is passed along, so the text need not end in a zero byte.
      crumb->setObjectName(QString::fromUtf8(toString(step).data(), toString(step).size()));
      crumb->setFlat(true);
      // Moving to another page rebuilds the breadcrumb and deletes this very button. The queued
      // call lets the click finish before that happens.
      connect(
          crumb, &QPushButton::clicked, &navigation_, [this, step] { navigation_.go(step); },
          Qt::QueuedConnection);
      breadcrumb_->addWidget(crumb);
      crumbs_.push_back(crumb);
    }
  }
  // The new buttons start out enabled, so the busy state has to be applied to them again.
  updateBusy();
}

void OptionalModulesView::updateBusy() {
  const bool busy = navigation_.isBusy();
  // Back is off on the catalog page even when idle, since that is the root. While work runs, Back
  // and the breadcrumb buttons are all off.
  back_->setEnabled(navigation_.current() != ModulePage::catalog && !busy);
  for (QPushButton* crumb : crumbs_) crumb->setEnabled(!busy);
  busyNotice_->setVisible(busy);
}

}  // namespace quarvel
