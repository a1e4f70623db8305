/*
 * Checks how AppInfo reads an application's property list, in XML or binary form, and what the
 * window title makes of it. The parameterised cases go from property list bytes to
 * localValidation() and on to QuarvelApp::windowTitle, so the flag and the title are tested
 * together. The remaining tests cover typed lookups and the values built into the program.
 */
#include <gtest/gtest.h>

#include <plist/plist.h>

#include <cstdlib>
#include <string>

#include "App/QuarvelApp.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelCore/QuarvelVersion.h"

namespace quarvel {
namespace {

// Wraps the entries in a complete document without escaping them, so a caller writes markup
// characters as entities, such as &amp; for an ampersand.
std::string plistXml(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\"><dict>" +
         entries + "</dict></plist>";
}

// The dictionary takes ownership of the items set in it, so freeing root frees them too. The
// serialised bytes are a separate buffer with its own free, and they are copied by length because
// binary data may contain zero bytes.
std::string binaryPlistWithLocalValidation(bool value) {
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "QuarvelLocalValidation", plist_new_bool(value ? 1 : 0));
  plist_dict_set_item(root, "QuarvelStorageDemoRoot", plist_new_string("/sandbox/Demo/Storage"));
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  std::string result(bytes, length);
  free(bytes);
  plist_free(root);
  return result;
}

struct TitleCase {
  const char* name;
  std::string plist;
  bool localValidation;
};

// GoogleTest finds this by argument lookup and prints the short name in failures, in place of a
// dump of the struct's bytes.
void PrintTo(const TitleCase& test, std::ostream* out) {
  *out << test.name;
}

class WindowTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitleTest, FollowsTheLocalValidationBoolOnly) {
  const AppInfo info = AppInfo::fromPropertyList(GetParam().plist);
  EXPECT_EQ(info.localValidation(), GetParam().localValidation);
  EXPECT_EQ(QuarvelApp::windowTitle(info), GetParam().localValidation
                                               ? QStringLiteral("Quarvel \u00B7 Prueba local")
                                               : QStringLiteral("Quarvel"));
}

// A real boolean true turns the flag on, in XML and in binary alike. The text "true", the integer
// 1, a missing key, a root that is an array and input that does not parse all count as false. The
// last argument names each test after its case, so the names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Variants, WindowTitleTest,
    ::testing::Values(
        TitleCase{"BoolTrue", plistXml("<key>QuarvelLocalValidation</key><true/>"), true},
        TitleCase{"BoolFalse", plistXml("<key>QuarvelLocalValidation</key><false/>"), false},
        TitleCase{"Absent", plistXml("<key>CFBundleVersion</key><string>7</string>"), false},
        TitleCase{"TextTrue", plistXml("<key>QuarvelLocalValidation</key><string>true</string>"),
                  false},
        TitleCase{"IntegerOne", plistXml("<key>QuarvelLocalValidation</key><integer>1</integer>"),
                  false},
        TitleCase{"BinaryTrue", binaryPlistWithLocalValidation(true), true},
        TitleCase{"BinaryFalse", binaryPlistWithLocalValidation(false), false},
        TitleCase{"NotADictionary",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><true/></array></plist>",
                  false},
        TitleCase{"Garbage", "QuarvelLocalValidation = true", false},
        TitleCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A value of another type reads as no text, while an empty string stays an empty string: "" and
// nullopt are different answers. The boolean lookup is equally strict, so a path is not true.
TEST(AppInfoTest, TextsAreReadOnlyFromTextValues) {
  const AppInfo info = AppInfo::fromPropertyList(
      plistXml("<key>QuarvelStorageDemoRoot</key><string>/tmp/a &amp; b/Demo</string>"
               "<key>QuarvelStorageDemoToken</key><true/>"
               "<key>CFBundleVersion</key><string></string>"));
  EXPECT_EQ(info.text("QuarvelStorageDemoRoot"), "/tmp/a & b/Demo");
  EXPECT_EQ(info.text("QuarvelStorageDemoToken"), std::nullopt);
  EXPECT_EQ(info.text("CFBundleVersion"), "");
  EXPECT_EQ(info.text("QuarvelTrashDemoRoot"), std::nullopt);
  EXPECT_FALSE(info.isTrue("QuarvelStorageDemoRoot"));
  EXPECT_TRUE(info.isTrue("QuarvelStorageDemoToken"));
}

// Ties the embedded property list to the QuarvelVersion constants, so changing one without the
// other fails here.
TEST(AppInfoTest, TheBuiltInInfoPlistCarriesTheBundleVersions) {
  const AppInfo& info = AppInfo::main();
  EXPECT_EQ(info.text("CFBundleVersion"), std::string(QuarvelVersion::build));
  EXPECT_EQ(info.text("CFBundleShortVersionString"), std::string(QuarvelVersion::display));
  EXPECT_EQ(info.text("CFBundleName"), "Quarvel");
}

}  // namespace
}  // namespace quarvel
