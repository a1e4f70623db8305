#include "QuarvelCacheCleanup/CacheCleanupPolicy.h"

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "QuarvelTrash/TrashFixtures.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

std::optional<CacheProvider> providerOf(const CacheCleanupPolicy& policy, const std::string& path,
                                        StorageAreaKind kind) {
  StorageAreaRow row;
  row.path = path;
  auto result = policy.provider(row, kind);
  if (!result) {
    EXPECT_EQ(result.error(), CacheCleanupError::protected_) << path;
    return std::nullopt;
  }
  return *result;
}

struct AllowCase {
  std::string path;  // relative to the table's folder named by `base`
  StorageAreaKind kind;
  std::optional<CacheProvider> expected;
};

// The rules are about names, so they hold for both platform tables; each case
// names which base folder its path starts from.
void checkTable(const PlatformLocations& locations) {
  const auto policy = CacheCleanupPolicy::forLocations(locations);
  const std::string pip = locations.pipCache;
  const std::string chromeCache = locations.chrome.at(0);
  const std::string chromeProfiles = locations.chrome.at(1);
  const std::string braveCache = locations.brave.at(0);
  const std::string braveProfiles = locations.brave.at(1);
  const std::string gradle = locations.home + "/.gradle/caches";
  using K = StorageAreaKind;
  using P = CacheProvider;
  const std::initializer_list<AllowCase> cases = {
      // pip: the folder itself and its three subfolders, under either kind.
      {pip, K::temporary, P::pip},
      {pip, K::python, P::pip},
      {pip + "/http", K::python, P::pip},
      {pip + "/http-v2", K::temporary, P::pip},
      {pip + "/wheels", K::python, P::pip},
      {pip + "/", K::python, std::nullopt},
      {pip + "/wheels/", K::python, std::nullopt},
      {pip + "/selfcheck", K::python, std::nullopt},
      {pip + "/wheels/ab", K::python, std::nullopt},
      {pip + "x", K::python, std::nullopt},
      {pip, K::browsers, std::nullopt},
      {pip, K::java, std::nullopt},
      {pip, K::trash, std::nullopt},
      // Browsers: a profile's cache folder under either base folder.
      {chromeCache + "/Default/Cache", K::browsers, P::chrome},
      {chromeProfiles + "/Profile 12/Code Cache", K::browsers, P::chrome},
      {chromeProfiles + "/Profile 0/GPUCache", K::browsers, P::chrome},
      {chromeCache + "/Default/Cache/", K::browsers, P::chrome},
      {chromeCache + "//Default//Cache", K::browsers, P::chrome},
      {braveCache + "/Default/GPUCache", K::browsers, P::brave},
      {braveProfiles + "/Profile 3/Cache", K::browsers, P::brave},
      {chromeCache + "/Profile /Cache", K::browsers, std::nullopt},
      {chromeCache + "/Profile 1a/Cache", K::browsers, std::nullopt},
      {chromeCache + "/Profile1/Cache", K::browsers, std::nullopt},
      {chromeCache + "/Guest Profile/Cache", K::browsers, std::nullopt},
      {chromeCache + "/Default/Cache/data", K::browsers, std::nullopt},
      {chromeCache + "/Default/Service Worker", K::browsers, std::nullopt},
      {chromeCache + "/Default", K::browsers, std::nullopt},
      {chromeCache, K::browsers, std::nullopt},
      {chromeCache + "/Default/Cache", K::java, std::nullopt},
      {chromeCache + "/Default/Cache", K::temporary, std::nullopt},
      {chromeCache + "x/Default/Cache", K::browsers, std::nullopt},
      // Gradle, through its own rule, only under java.
      {gradle + "/build-cache-1", K::java, P::java},
      {gradle + "/8.5/generated-gradle-jars", K::java, P::java},
      {gradle + "/build-cache-1", K::temporary, std::nullopt},
      {gradle + "/modules-2", K::java, std::nullopt},
      // "." and ".." pieces and NUL bytes refuse what would otherwise match.
      {chromeCache + "/Default/./Cache", K::browsers, std::nullopt},
      {chromeCache + "/Default/../Default/Cache", K::browsers, std::nullopt},
      {pip + "/../pip", K::python, std::nullopt},
      {pip + "/./http", K::python, std::nullopt},
      {gradle + "/../caches/build-cache-1", K::java, std::nullopt},
      {pip + std::string("\0", 1), K::python, std::nullopt},
      {chromeCache + std::string("/Default/Cache\0", 15), K::browsers, std::nullopt},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(providerOf(policy, item.path, item.kind), item.expected)
        << item.path << " as " << toString(item.kind);
  }
}

TEST(CacheCleanupPolicy, AllowListOfTheLinuxTable) {
  checkTable(PlatformLocations::forLinux("/home/ana", {}, 1000));
  // The XDG folders move the caches, and the allow-list follows them.
  checkTable(PlatformLocations::forLinux(
      "/home/ana", {{"XDG_CACHE_HOME", "/data/cache"}, {"XDG_CONFIG_HOME", "/data/config"}}, 1000));
}

TEST(CacheCleanupPolicy, FlatpakAndSnapBrowsersHaveTheSameAllowList) {
  const auto policy =
      CacheCleanupPolicy::forLocations(PlatformLocations::forLinux("/home/ana", {}, 1000));
  using K = StorageAreaKind;
  const std::initializer_list<AllowCase> cases = {
      {"/home/ana/.var/app/com.google.Chrome/cache/google-chrome/Default/Cache", K::browsers,
       CacheProvider::chrome},
      {"/home/ana/.var/app/com.google.Chrome/config/google-chrome/Profile 2/GPUCache", K::browsers,
       CacheProvider::chrome},
      {"/home/ana/.var/app/com.brave.Browser/cache/BraveSoftware/Brave-Browser/Default/Cache",
       K::browsers, CacheProvider::brave},
      {"/home/ana/snap/brave/common/.cache/BraveSoftware/Brave-Browser/Default/Code Cache",
       K::browsers, CacheProvider::brave},
      // The same names elsewhere in a sandbox, or another cache of it, are not.
      {"/home/ana/.var/app/org.chromium.Chromium/cache/google-chrome/Default/Cache", K::browsers,
       std::nullopt},
      {"/home/ana/.var/app/com.google.Chrome/cache/google-chrome/Default/History", K::browsers,
       std::nullopt},
      {"/home/ana/snap/brave/current/.cache/BraveSoftware/Brave-Browser/Default/Cache", K::browsers,
       std::nullopt},
      {"/home/ana/.var/app/com.google.Chrome/cache/google-chrome/Default/Cache", K::temporary,
       std::nullopt},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(providerOf(policy, item.path, item.kind), item.expected) << item.path;
  }
}

TEST(CacheCleanupPolicy, AllowListOfTheMacTable) {
  const auto mac = PlatformLocations::forMacOS("/Users/ana", {}, 501);
  checkTable(mac);
  const auto policy = CacheCleanupPolicy::forLocations(mac);
  EXPECT_EQ(providerOf(policy, "/Users/ana/Library/Caches/pip/wheels", StorageAreaKind::python),
            CacheProvider::pip);
  EXPECT_EQ(providerOf(policy,
                       "/Users/ana/Library/Application Support/Google/Chrome/Profile 12/Code Cache",
                       StorageAreaKind::browsers),
            CacheProvider::chrome);
  EXPECT_EQ(
      providerOf(policy, "/Users/ana/Library/Caches/BraveSoftware/Brave-Browser/Default/Cache",
                 StorageAreaKind::browsers),
      CacheProvider::brave);
}

TEST(CacheProvider, RawValuesRoundTripAndNothingElseParses) {
  for (auto provider :
       {CacheProvider::pip, CacheProvider::chrome, CacheProvider::brave, CacheProvider::java}) {
    EXPECT_EQ(cacheProviderFromString(toString(provider)), provider);
  }
  for (const char* text : {"", "Pip", "gradle", "chrome "}) {
    EXPECT_EQ(cacheProviderFromString(text), std::nullopt) << text;
  }
}

// validate ------------------------------------------------------------------

CacheCleanupPolicy policy() {
  return CacheCleanupPolicy::forLocations({});
}

TEST(CacheCleanupPolicyValidate, GivesTheIdentityOfAnAdmittedFolder) {
  TemporaryFolder temporary;
  const auto folder = temporary.folder("cache", 0700);
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  const auto identity = policy().validate(folder);
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(*identity, FileIdentity::of(status));
}

TEST(CacheCleanupPolicyValidate, RefusesFoldersThatFailARule) {
  struct Case {
    const char* name;
    std::function<std::string(const TemporaryFolder&)> make;
  };
  const std::initializer_list<Case> cases = {
      {"missing", [](const TemporaryFolder& t) { return (t / "absent").string(); }},
      {"a file", [](const TemporaryFolder& t) { return t.file("file").string(); }},
      {"a link as the last component",
       [](const TemporaryFolder& t) {
         t.folder("real", 0700);
         return t.link("real", "link").string();
       }},
      {"a link in a middle component",
       [](const TemporaryFolder& t) {
         t.folder("real/cache", 0700);
         t.link("real", "link");
         return (t / "link/cache").string();
       }},
      {"group-writable", [](const TemporaryFolder& t) { return t.folder("g", 0770).string(); }},
      {"other-writable", [](const TemporaryFolder& t) { return t.folder("o", 0707).string(); }},
      {"owned by another user",
       [](const TemporaryFolder& t) {
         const auto path = t.folder("other", 0700);
         if (::geteuid() == 0) testing::giveToOtherUser(path);
         return path.string();
       }},
      {"a relative path", [](const TemporaryFolder&) { return std::string("relative/cache"); }},
  };
  for (const auto& item : cases) {
    TemporaryFolder temporary;
    const std::string path = item.make(temporary);
    const auto result = policy().validate(path);
    ASSERT_FALSE(result.has_value()) << item.name;
    EXPECT_EQ(result.error(), CacheCleanupError::permissions) << item.name;
  }
}

TEST(CacheCleanupPolicyValidate, RefusesImmutableAndAppendOnlyFolders) {
  for (int attribute : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
    TemporaryFolder temporary;
    const auto folder = temporary.folder("cache", 0700);
    const testing::ScopedAttribute locked(folder, attribute);
    const auto result = policy().validate(folder);
    ASSERT_FALSE(result.has_value()) << attribute;
    EXPECT_EQ(result.error(), CacheCleanupError::permissions);
  }
}

TEST(CacheCleanupPolicyValidate, RefusesRemoteAndUnwritableVolumes) {
  TemporaryFolder temporary;
  const auto folder = temporary.folder("cache", 0700);
  auto remote = policy();
  remote.localVolume = [](int) -> SystemResult<bool> { return false; };
  EXPECT_EQ(remote.validate(folder).error(), CacheCleanupError::permissions);
  auto unknown = policy();
  unknown.localVolume = [](int) -> SystemResult<bool> { return std::unexpected(EIO); };
  EXPECT_EQ(unknown.validate(folder).error(), CacheCleanupError::permissions);

  // The kernel's own write check, as a user who owns a folder it may not write.
  TemporaryFolder shared(TemporaryFolder::Access::everyone);
  const auto locked = shared.folder("locked", 0500);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(locked.c_str(), testing::otherUser, 0), 0);
  }
  const int status = testing::runAsOtherUser([&] {
    const auto result = policy().validate(locked);
    return !result && result.error() == CacheCleanupError::permissions ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0700), 0);
  EXPECT_EQ(testing::runAsOtherUser([&] { return policy().validate(locked) ? 0 : 1; }), 0);
}

TEST(CacheCleanupPolicyValidate, RefusesAReadOnlyMount) {
  TemporaryFolder temporary(TemporaryFolder::Access::everyone);
  const auto folder = temporary.folder("ro", 0700);
  const int status = testing::runInPrivateMounts([&] {
    if (!testing::mountForTest(folder, folder) ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return 248;
    }
    const auto result = policy().validate(folder);
    return !result && result.error() == CacheCleanupError::permissions ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// demo ------------------------------------------------------------------------

constexpr const char* token = "5F0B8A1C-2D3E-4F50-8172-93A4B5C6D7E8";

struct DemoSandbox {
  TemporaryFolder folder;
  std::string root = (folder / "Demo/Storage").string();
  std::string executable = (folder / "bin/quarvel").string();
  DemoSandbox() { folder.folder("Demo/Storage/Home", 0700); }
  CacheCleanupDemoSwitches switches() const { return {true, root, token}; }
};

TEST(CacheCleanupPolicyDemo, AcceptsTheExactMarkerBesideTheApp) {
  DemoSandbox sandbox;
  sandbox.folder.file("Demo/Storage/.quarvel-storage-demo", token, 0600);
  const auto demo = CacheCleanupPolicy::demo(sandbox.switches(), sandbox.executable);
  ASSERT_TRUE(demo.has_value());
  EXPECT_TRUE(demo->isDemo);
  EXPECT_EQ(demo->home, sandbox.root + "/Home");
  const auto expected =
      CacheCleanupPolicy::forLocations(PlatformLocations::current(demo->home, {}, ::geteuid()));
  EXPECT_EQ(demo->pipCache, expected.pipCache);
  EXPECT_TRUE(demo->pipCache.starts_with(demo->home + "/"));
  EXPECT_EQ(demo->chromeFolders, expected.chromeFolders);
}

TEST(CacheCleanupPolicyDemo, AnyFailedStepGivesNoPolicy) {
  struct Case {
    const char* name;
    std::function<void(DemoSandbox&, CacheCleanupDemoSwitches&, std::string&)> change;
  };
  const auto marker = [](DemoSandbox& s, std::string_view content) {
    s.folder.file("Demo/Storage/.quarvel-storage-demo", content, 0600);
  };
  const std::initializer_list<Case> cases = {
      {"switch off",
       [&](DemoSandbox& s, CacheCleanupDemoSwitches& w, std::string&) {
         marker(s, token);
         w.localValidation = false;
       }},
      {"no root",
       [&](DemoSandbox& s, CacheCleanupDemoSwitches& w, std::string&) {
         marker(s, token);
         w.root.reset();
       }},
      {"token not a UUID",
       [&](DemoSandbox& s, CacheCleanupDemoSwitches& w, std::string&) {
         marker(s, "not-a-uuid");
         w.token = "not-a-uuid";
       }},
      {"root not beside the app",
       [&](DemoSandbox& s, CacheCleanupDemoSwitches&, std::string& executable) {
         marker(s, token);
         executable = (s.folder / "elsewhere/bin/quarvel").string();
       }},
      {"no marker", [](DemoSandbox&, CacheCleanupDemoSwitches&, std::string&) {}},
      {"marker with a newline", [&](DemoSandbox& s, CacheCleanupDemoSwitches&,
                                    std::string&) { marker(s, std::string(token) + "\n"); }},
      {"marker of another token",
       [&](DemoSandbox& s, CacheCleanupDemoSwitches&, std::string&) {
         marker(s, "5F0B8A1C-2D3E-4F50-8172-93A4B5C6D7E9");
       }},
      {"marker as a link",
       [](DemoSandbox& s, CacheCleanupDemoSwitches&, std::string&) {
         s.folder.file("real-marker", token, 0600);
         s.folder.link("../../real-marker", "Demo/Storage/.quarvel-storage-demo");
       }},
      {"marker with two links",
       [&](DemoSandbox& s, CacheCleanupDemoSwitches&, std::string&) {
         marker(s, token);
         testing::hardLink(s.root + "/.quarvel-storage-demo", (s.folder / "second").string());
       }},
      {"marker of another owner",
       [&](DemoSandbox& s, CacheCleanupDemoSwitches&, std::string&) {
         marker(s, token);
         testing::giveToOtherUser(s.root + "/.quarvel-storage-demo");
       }},
  };
  for (const auto& item : cases) {
    DemoSandbox sandbox;
    auto switches = sandbox.switches();
    std::string executable = sandbox.executable;
    item.change(sandbox, switches, executable);
    EXPECT_FALSE(CacheCleanupPolicy::demo(switches, executable).has_value()) << item.name;
  }
}

}  // namespace
}  // namespace quarvel
