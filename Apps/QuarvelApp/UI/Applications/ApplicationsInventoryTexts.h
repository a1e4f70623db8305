#pragma once

#include <QString>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "QuarvelApplications/ApplicationComparison.h"
#include "QuarvelApplications/ApplicationKind.h"
#include "QuarvelApplications/ApplicationRemovalError.h"

namespace quarvel::application_texts {

inline QString pick(bool english, const char* en, const char* es) {
  return QString::fromUtf8(english ? en : es);
}

// "Application", "Homebrew tool", ...: the Type fact.
QString kindLabel(ApplicationKind kind, bool english);

// The display label of a stored origin; an origin the table does not know
// is shown as it is.
QString origin(const std::string& stored, bool english);

// The one-line label of an installation's comparison; none without an
// entry or with too little evidence.
std::optional<QString> comparisonLabel(const std::map<std::string, ApplicationComparison>& all,
                                       const std::string& id, bool english);

// Medium date, with the short time when `time`, in en_US or es_MX and the
// given time zone ("Europe/Madrid").
QString date(std::chrono::system_clock::time_point moment, bool time, bool english,
             std::string_view timeZone);

// The notice of a failed pre-flight.
QString preparationNotice(const ApplicationRemovalFailure& failure, bool english);

// The notices of a move; the moved and unfinished ones end with the path.
QString movedNotice(const std::string& path, bool english);
QString notConfirmedNotice(bool english);
QString unfinishedNotice(const std::string& path, bool english);

}  // namespace quarvel::application_texts
