#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "QuarvelLocalization/Localizer.h"
#include "QuarvelStorageAreas/StorageAreaLocation.h"
#include "QuarvelStorageAreas/StorageAreaReport.h"
#include "QuarvelStorageAreas/StorageAreaRow.h"
#include "QuarvelStorageAreas/StorageReadState.h"

// Texts and rules of the Trash inventory screen. Sizes use the file-style
// byte count of the given localizer (the system's locale, whatever the
// screen's language); every other text is an English/Spanish pair.
namespace quarvel::storage_area_texts {

inline std::string pick(bool english, std::string_view en, std::string_view es) {
  return std::string(english ? en : es);
}

std::string stateLabel(StorageReadState state, bool english);

// A row's owner or a location's label as shown; Spanish swaps the known
// owner names wherever they occur.
std::string ownerText(std::string_view owner, bool english);

// "≈ " before the size of a partial or cancelled row; "Not measured" without bytes.
std::string rowSizeText(const StorageAreaRow& row, bool english, const Localizer& sizes);

// Name, owner and state: what the row's card is announced as.
std::string rowAccessibleName(const StorageAreaRow& row, bool english);

// True when the row's own size includes bytes another row counted first.
bool showsSharedSizeNote(const StorageAreaRow& row);

// A read that was cut short, skipped entries or could not read a location.
bool isPartial(const StorageAreaReport& report);

std::string observedSizeText(const StorageAreaReport& report, bool english, const Localizer& sizes);
std::string statusText(const StorageAreaReport& report, bool english);
std::string observedItemsText(const StorageAreaReport& report, bool english);

// "<owner> · <state>" for one location of the coverage panel.
std::string locationLine(const StorageAreaLocation& location, bool english);
std::string countersText(const StorageAreaReport& report, bool english);

// Medium date and short time, "en_US" or "es_MX", in the given time zone
// ("Europe/Madrid"; the screen passes this computer's).
std::string readingDate(std::chrono::system_clock::time_point moment, bool english,
                        std::string_view timeZoneIdentifier);
std::string readingTimeText(std::chrono::system_clock::time_point moment, bool english,
                            std::string_view timeZoneIdentifier);

}  // namespace quarvel::storage_area_texts
