/*
 * Formats each holder as program and PID, in the order given, and joins the pieces behind a label
 * in the page's language.
 */
#include "UI/Pages/ProcessHoldersText.h"

#include <QStringList>

namespace quarvel {

QString processHoldersText(const std::vector<ProcessHolder>& holders, bool english) {
  // Without this an empty list would give “In use by: .”.
  if (holders.empty()) return {};
  QStringList named;
  for (const ProcessHolder& holder : holders) {
    named << QStringLiteral("%1 (PID %2)")
                 .arg(QString::fromStdString(holder.program))
                 .arg(static_cast<qlonglong>(holder.pid));
  }
  return (english ? QStringLiteral("In use by: ") : QStringLiteral("En uso por: ")) +
         named.join(QStringLiteral(", ")) + QLatin1Char('.');
}

}  // namespace quarvel
