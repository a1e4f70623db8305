#pragma once

#include <QObject>
#include <QUuid>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelApplications/ApplicationComparison.h"
#include "QuarvelApplications/ApplicationInventory.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/SystemResult.h"
#include "QuarvelTrash/StrandedMoves.h"

namespace quarvel {

// The state behind the installed-applications page: one inventory reading
// at a time on a worker thread (with the version comparisons of its
// result), the page's selection, type filter and search text, and the
// dropping of an installation once it was moved to the Trash. Main thread
// only; every change of its state is announced with changed().
//
//   Not read (no result) --scan()--> Reading (busy) --result--> Read
//
// scan() acts only when not busy. A reading the user cancels through
// token() ends early and its partial result is applied like any other.
class ApplicationsInventoryModel : public QObject {
  Q_OBJECT

 public:
  // Performs one reading; must poll the token. Runs on a worker thread.
  using Scanner = std::function<ApplicationInventoryResult(const ApplicationInventoryOptions&,
                                                           const DiagnosticCancellation&)>;

  // What the model calls out to; an empty member takes the production one.
  struct Services {
    Scanner scanner;  // the inventory, without a last-use reader
    // The options of a reading of the user's computer in a language
    // (userOptions()).
    std::function<ApplicationInventoryOptions(const std::string& language)> userOptions;
    // What interrupted moves left in the folders applications are removed
    // from (the user's); read with each reading.
    std::function<SystemResult<StrandedMoves>()> stranded;
  };

  explicit ApplicationsInventoryModel(Services services = {}, QObject* parent = nullptr);
  // A reading in progress runs to its end; its result finds no model.
  ~ApplicationsInventoryModel() override;

  // The user's home with this platform's roots, the executables of their
  // running processes and the language of localised names ("es" or "en").
  static ApplicationInventoryOptions userOptions(const Environment& environment,
                                                 const std::string& language,
                                                 const std::string& procRoot = "/proc");

  const std::optional<ApplicationInventoryResult>& result() const { return result_; }
  const std::map<std::string, ApplicationComparison>& comparisons() const { return comparisons_; }
  // The recovery folders the last reading found beside the applications.
  const StrandedMoves& stranded() const { return stranded_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& selectedID() const { return selectedID_; }
  // "all", "mac", "web", "formula", "cask" or "brew" (anything with a
  // Homebrew token); any other value lets nothing through.
  const std::string& filter() const { return filter_; }
  const std::string& search() const { return search_; }
  // The running reading's token, for the page's Cancel; none when idle.
  const std::shared_ptr<DiagnosticCancellation>& token() const { return token_; }
  const QUuid& generation() const { return generation_; }

  void setSelectedID(std::optional<std::string> id);
  void setFilter(std::string filter);
  void setSearch(std::string search);
  // The language readings without options name applications in.
  void setLanguage(std::string language);

  // The installations that pass the filter and the search, in inventory order.
  std::vector<InstalledApplication> visible() const;
  // The selected installation of the whole result, even when hidden.
  std::optional<InstalledApplication> selected() const;

  // Asks the running reading to stop. One whose worker is stuck in the kernel
  // (a folder on a file system that stopped answering) is left behind after
  // stopGrace: the page gets an empty cancelled result and the worker's late
  // one is dropped.
  void cancel();
  static constexpr std::chrono::seconds stopGrace{10};

  // Starts one reading and returns at once; ignored while busy. No options:
  // the user's computer.
  void scan(std::optional<ApplicationInventoryOptions> options = std::nullopt);
  // Drops an installation that was moved to the Trash and compares again.
  void removeObservedItem(const std::string& id);

 signals:
  void changed();

 private:
  struct Reading {
    ApplicationInventoryResult result;
    std::map<std::string, ApplicationComparison> comparisons;
    StrandedMoves stranded;
  };
  void apply(const QUuid& generation, Reading reading);

  Services services_;
  std::optional<ApplicationInventoryResult> result_;
  std::map<std::string, ApplicationComparison> comparisons_;
  StrandedMoves stranded_;
  bool busy_ = false;
  std::optional<std::string> selectedID_;
  std::string filter_ = "all";
  std::string search_;
  std::shared_ptr<DiagnosticCancellation> token_;
  QUuid generation_ = QUuid::createUuid();
  std::string language_ = "en";
};

}  // namespace quarvel
