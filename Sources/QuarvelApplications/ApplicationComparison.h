#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// How one installation compares with the comparable members of its family.
struct ApplicationComparison {
  enum class Case {
    possibleOlder,         // a comparable member declares a higher version
    sameVersion,           // none is newer; one declares the same version text
    differentVariant,      // the family has members, none comparable
    insufficientEvidence,  // too small a family, or versions give no verdict
  };

  Case kind = Case::insufficientEvidence;
  std::string version;    // possibleOlder: the newer member's version
  std::string otherPath;  // possibleOlder, sameVersion: that member's path

  static ApplicationComparison possibleOlder(std::string version, std::string otherPath) {
    return {Case::possibleOlder, std::move(version), std::move(otherPath)};
  }
  static ApplicationComparison sameVersion(std::string otherPath) {
    return {Case::sameVersion, {}, std::move(otherPath)};
  }
  static ApplicationComparison differentVariant() { return {Case::differentVariant, {}, {}}; }
  static ApplicationComparison insufficientEvidence() {
    return {Case::insufficientEvidence, {}, {}};
  }

  bool operator==(const ApplicationComparison&) const = default;
};

std::string_view toString(ApplicationComparison::Case kind);

}  // namespace quarvel
