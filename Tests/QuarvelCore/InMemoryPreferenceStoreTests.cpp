/*
 * Checks a key-value store of strings held in memory: setting replaces, removing affects one key,
 * and keys match exactly by case.
 */
#include <gtest/gtest.h>

#include "QuarvelCore/InMemoryPreferenceStore.h"

namespace quarvel {
namespace {

TEST(InMemoryPreferenceStore, SetsReplacesAndRemovesOnlyTheGivenKey) {
  InMemoryPreferenceStore store;
  store.set("Quarvel.other", "kept");
  EXPECT_FALSE(store.get("Quarvel.language").has_value());

  store.set("Quarvel.language", "es");
  store.set("Quarvel.language", "en");
  EXPECT_EQ(store.get("Quarvel.language"), "en");

  store.set("Quarvel.empty", "");
  // Comparing with an optional separates a stored empty string from a missing key.
  EXPECT_EQ(store.get("Quarvel.empty"), "") << "an empty value is stored, not treated as absent";

  store.remove("Quarvel.language");
  // Removing a key that was never set is harmless; the snapshot below shows the other entries
  // untouched.
  store.remove("Quarvel.never-set");
  EXPECT_FALSE(store.get("Quarvel.language").has_value());
  EXPECT_EQ(store.snapshot(), (std::map<std::string, std::string, std::less<>>{
                                  {"Quarvel.empty", ""}, {"Quarvel.other", "kept"}}));
}

TEST(InMemoryPreferenceStore, KeysAreCaseSensitive) {
  InMemoryPreferenceStore store;
  store.set("Quarvel.language", "es");
  EXPECT_FALSE(store.get("quarvel.language").has_value());
}

}  // namespace
}  // namespace quarvel
