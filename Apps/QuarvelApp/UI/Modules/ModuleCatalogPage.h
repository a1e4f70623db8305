#pragma once

#include <QWidget>

#include <set>
#include <string>
#include <vector>

#include "UI/Modules/ModuleRegistry.h"

class QLabel;
class QPushButton;

namespace quarvel {

// The root page of the modules host: the four optional modules, whether each
// is installed, and the buttons that install, uninstall or open one. Registry
// calls are short and run synchronously; the page never reports busy.
class ModuleCatalogPage : public QWidget {
  Q_OBJECT

 public:
  ModuleCatalogPage(ModuleRegistry registry, bool english, QWidget* parent = nullptr);

  void setEnglish(bool english);

  // The ids whose marker reads back as the module's bytes.
  const std::set<std::string>& installed() const { return installed_; }
  const QString& message() const { return message_; }

  void refresh();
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

  ModuleRegistry registry_;
  bool english_;
  std::set<std::string> installed_;
  QString message_;

  QLabel* title_;
  QLabel* intro_;
  std::vector<Row> rows_;
  QLabel* messageLabel_;
};

}  // namespace quarvel
