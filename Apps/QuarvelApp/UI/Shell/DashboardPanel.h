#pragma once

#include <QString>
#include <QUuid>

#include <any>
#include <optional>

namespace quarvel {

// The sheet the main window shows. The payload is the record the sheet works
// on (the report, the reviewed plan), kept as the diagnostics page made it;
// the window itself reads only the identity, which decides whether a new
// panel replaces the shown sheet or keeps it.
class DashboardPanel {
 public:
  enum class Kind { report, trash, backup, permanent, retention };

  static DashboardPanel report(QUuid exportID, std::any exportRecord);
  // `scopeRoot` is the folder the plan acts in: it is chosen again after
  // the sheet has attempted its moves.
  static DashboardPanel trash(QUuid planID, QString scopeRoot, std::any plan);
  // Without a plan the backup sheet restores a chosen backup.
  static DashboardPanel backup(std::optional<QUuid> planID, std::any plan = {});
  static DashboardPanel permanent(QUuid planID, QString scopeRoot, std::any plan);
  static DashboardPanel retention();

  Kind kind() const { return kind_; }
  QString id() const;
  const std::any& payload() const { return payload_; }
  const std::optional<QUuid>& payloadID() const { return payloadID_; }
  const QString& scopeRoot() const { return scopeRoot_; }

 private:
  DashboardPanel(Kind kind, std::optional<QUuid> payloadID, std::any payload,
                 QString scopeRoot = {})
      : kind_(kind),
        payloadID_(payloadID),
        scopeRoot_(std::move(scopeRoot)),
        payload_(std::move(payload)) {}

  Kind kind_;
  std::optional<QUuid> payloadID_;
  QString scopeRoot_;
  std::any payload_;
};

// The platform's standard form: upper-case, with hyphens, without braces.
QString uuidText(const QUuid& uuid);

}  // namespace quarvel
