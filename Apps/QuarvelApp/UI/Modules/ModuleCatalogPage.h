#pragma once

#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "UI/Modules/ModuleRegistry.h"

class QLabel;
class QPushButton;

namespace quarvel {

// The root page of the modules host: the four optional modules, whether each
// is installed, and the buttons that install, uninstall or open one. The
// registry's markers lie in the user's data folder, which may sit on a file
// system that stopped answering: every registry call runs in a task, and
// meanwhile the page's buttons wait (its busy state). It never reports busy
// to its host.
class ModuleCatalogPage : public QWidget {
  Q_OBJECT

 public:
  ModuleCatalogPage(ModuleRegistry registry, bool english, QWidget* parent = nullptr);

  void setEnglish(bool english);

  // The ids whose marker read back as the module's bytes, at the last read.
  const std::set<std::string>& installed() const { return installed_; }
  const QString& message() const { return message_; }
  // A read or a change runs.
  bool busy() const { return busy_; }

  // Reads the markers again in a task; after the running work when busy.
  void refresh();
  // Installs or uninstalls in a task, then reads again; nothing while busy.
  void change(const OptionalModule& module, bool install);
  // Asks the host for the module's page; nothing outside a host.
  void open(const OptionalModule& module);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Row {
    QPushButton* open;
    QPushButton* uninstall;
    QPushButton* install;
  };

  void retranslate();
  void update();
  // Runs `work` (a change or nothing) and a read of every marker in a task.
  void start(std::function<bool(const ModuleRegistry& registry)> work, bool reportsChange);

  ModuleRegistry registry_;
  bool english_;
  std::set<std::string> installed_;
  QString message_;
  bool busy_ = false;
  bool refreshAfter_ = false;

  QLabel* title_;
  QLabel* intro_;
  std::vector<Row> rows_;
  QLabel* messageLabel_;
};

}  // namespace quarvel
