/*
 * Builds each kind of sheet with its payload and derives the text identity that tells one sheet
 * from another. The constructor is private, so outside code starts from a factory, and id() then
 * forms the text from the kind and, where there is one, the payload's UUID.
 */
#include "UI/Shell/DashboardPanel.h"

namespace quarvel {

QString uuidText(const QUuid& uuid) {
  return uuid.toString(QUuid::WithoutBraces).toUpper();
}

DashboardPanel DashboardPanel::report(QUuid exportID, std::any exportRecord) {
  return {Kind::report, exportID, std::move(exportRecord)};
}

DashboardPanel DashboardPanel::trash(QUuid planID, QString scopeRoot, std::any plan) {
  return {Kind::trash, planID, std::move(plan), std::move(scopeRoot)};
}

DashboardPanel DashboardPanel::backup(std::optional<QUuid> planID, std::any plan) {
  return {Kind::backup, planID, std::move(plan)};
}

DashboardPanel DashboardPanel::permanent(QUuid planID, QString scopeRoot, std::any plan) {
  return {Kind::permanent, planID, std::move(plan), std::move(scopeRoot)};
}

DashboardPanel DashboardPanel::retention() {
  return {Kind::retention, std::nullopt, {}};
}

QString DashboardPanel::id() const {
  switch (kind_) {
    case Kind::report:
    case Kind::trash: return uuidText(payloadID_.value_or(QUuid()));
    case Kind::backup:
      // Without a plan the id is the constant "backup-restore", so two such panels count as the
      // same sheet.
      return QStringLiteral("backup-") +
             (payloadID_ ? uuidText(*payloadID_) : QStringLiteral("restore"));
    case Kind::permanent:
      return QStringLiteral("permanent-") + uuidText(payloadID_.value_or(QUuid()));
    case Kind::retention: return QStringLiteral("retention");
  }
  return {};
}

}  // namespace quarvel
