#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quarvel {

class Localizer;
enum class DiagnosticSection;

// The diagnostics page's model as the window and the sidebar see it. Lives on
// the main thread; the window owns one for its whole life.
class DashboardModel : public QObject {
  Q_OBJECT

 public:
  explicit DashboardModel(QObject* parent = nullptr) : QObject(parent) {}

  // The folder chosen for the files reading, as a path.
  virtual std::optional<QString> folder() const = 0;
  // A new identifier each time a reading is published; none once cleared.
  virtual std::optional<QUuid> readingID() const = 0;
  // A reading runs.
  virtual bool isBusy() const = 0;

  // Ignored while busy or when the section is the current one; otherwise
  // publishes it and clears the previous result.
  virtual void select(DiagnosticSection section) = 0;
  // Ignored while busy; otherwise makes the folder the chosen one and clears
  // the previous result.
  virtual void chooseFolder(const QString& folder) = 0;
  // Why a reading may be unavailable on this machine, or nothing.
  virtual std::optional<QString> compatibilityNotice(const Localizer& localizer) const = 0;

 signals:
  void folderChanged();
  void readingIDChanged();
  void busyChanged();
};

}  // namespace quarvel
