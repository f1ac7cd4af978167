/*
 * Checks how device facts are derived: languages and region from the locale variables, the system
 * version from os-release files with the kernel release as a fallback. The sources come in through
 * a struct whose getenv function and file list a test can replace, which keeps the machine's own
 * settings out of the expected values. The tests run over tables of cases and build new facts for
 * each one.
 */
#include "tolvex/linux/linux_device_facts.h"

#include <sys/utsname.h>

#include <map>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_files.h"

namespace tolvex::linux_host {
namespace {

using ::testing::ElementsAre;
using Environment = std::map<std::string, std::string>;

// Facts over a fake environment; the map must outlive the facts.
LinuxDeviceFacts factsWith(const Environment& environment) {
  DeviceFactSources sources;
  // Behaves like the C function: null for an unset name, and otherwise a pointer into the map's
  // own string, which is why the map has to stay alive and unchanged.
  sources.getenv = [&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  };
  return LinuxDeviceFacts(std::move(sources));
}

// One LANG value with the single language tag expected from it; an empty region means that no
// region code is answered.
struct LocaleCase {
  std::string locale;
  std::string tag;
  std::optional<std::string> region;
};

TEST(LinuxDeviceFacts, PosixLocalesBecomeLanguageTagsAndRegions) {
  // A POSIX locale reads language_TERRITORY.codeset@modifier. The codeset is dropped, while a
  // modifier can become a script (sr_RS@latin gives sr-Latn-RS), a variant (ca_ES.UTF-8@valencia
  // gives ca-ES-valencia) or nothing (de_DE@euro gives de-DE). Letter case is normalised, so PT_br
  // gives pt-BR. C, POSIX, an empty value and a non-locale such as 1234 all give en without a
  // region.
  const std::vector<LocaleCase> cases{
      {"ko_KR.UTF-8", "ko-KR", "KR"},
      {"en_US", "en-US", "US"},
      // Chinese names its script, so that the string tables of zh-Hans and zh-Hant are found.
      {"zh_TW", "zh-Hant-TW", "TW"},
      {"zh_HK.UTF-8", "zh-Hant-HK", "HK"},
      {"zh_CN.GB18030@stroke", "zh-Hans-CN", "CN"},
      {"zh_SG", "zh-Hans-SG", "SG"},
      {"zh", "zh-Hans", std::nullopt},
      {"de_DE@euro", "de-DE", "DE"},
      {"sr_RS@latin", "sr-Latn-RS", "RS"},
      {"uz_UZ.UTF-8@cyrillic", "uz-Cyrl-UZ", "UZ"},
      {"ca_ES.UTF-8@valencia", "ca-ES-valencia", "ES"},
      {"es_419.UTF-8", "es-419", "419"},
      {"PT_br", "pt-BR", "BR"},
      {"fr", "fr", std::nullopt},
      {"C", "en", std::nullopt},
      {"C.UTF-8", "en", std::nullopt},
      {"POSIX", "en", std::nullopt},
      {"", "en", std::nullopt},
      {"1234", "en", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const Environment environment{{"LANG", c.locale}};
    const auto facts = factsWith(environment);
    EXPECT_THAT(facts.preferredLanguages(), ElementsAre(c.tag));
    EXPECT_EQ(facts.regionCode(), c.region);
  }
}

struct PrecedenceCase {
  std::string name;
  Environment environment;
  std::vector<std::string> languages;
  std::optional<std::string> region;
};

TEST(LinuxDeviceFacts, EnvironmentPrecedence) {
  // Languages and region can come from different variables. In the first case LANGUAGE supplies
  // fr-CA, fr and en-US, but the region is KR, from LANG. With LC_ALL=C the language is settled as
  // en, yet C has no region, so the search goes on to LANG and finds KR.
  const std::vector<PrecedenceCase> cases{
      {"LANGUAGE list first",
       {{"LANGUAGE", "fr_CA:fr::en_US"}, {"LANG", "ko_KR.UTF-8"}},
       {"fr-CA", "fr", "en-US"},
       "KR"},
      {"LANGUAGE drops repeats and non-locales",
       {{"LANGUAGE", "de:de_DE:not a locale!:de"}, {"LANG", "ko_KR"}},
       {"de", "de-DE"},
       "KR"},
      {"LANGUAGE with nothing usable falls back", {{"LANGUAGE", "::"}, {"LANG", "ja_JP"}}, {"ja-JP"}, "JP"},
      {"LC_ALL over LC_MESSAGES over LANG",
       {{"LC_ALL", "it_IT"}, {"LC_MESSAGES", "es_ES"}, {"LANG", "ko_KR"}},
       {"it-IT"},
       "IT"},
      {"empty LC_ALL is unset", {{"LC_ALL", ""}, {"LC_MESSAGES", "es_ES"}, {"LANG", "ko_KR"}}, {"es-ES"}, "ES"},
      {"region from the first locale that has one", {{"LC_ALL", "C"}, {"LANG", "ko_KR"}}, {"en"}, "KR"},
      {"nothing set", {}, {"en"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto facts = factsWith(c.environment);
    EXPECT_EQ(facts.preferredLanguages(), c.languages);
    EXPECT_EQ(facts.regionCode(), c.region);
  }
}

struct OsReleaseCase {
  std::string name;
  std::vector<std::optional<std::string>> files;  // none: the file does not exist
  std::optional<std::string> version;             // none: the kernel release
};

TEST(LinuxDeviceFacts, SystemVersionComesFromOsRelease) {
  // The search stops at the first file that exists, not at the first with a VERSION_ID: after
  // "ID=debian" the 40 in the second file is ignored and the kernel release is used. Surrounding
  // quotes are removed, and backslash escapes in double quotes are undone, so 1\"2\\3 becomes
  // 1"2\3.
  const std::vector<OsReleaseCase> cases{
      {"double quotes", {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"}, "12"},
      {"unquoted with comments", {"# comment\nID=ubuntu\nVERSION_ID=22.04\n"}, "22.04"},
      {"single quotes", {"VERSION_ID='3.19'"}, "3.19"},
      {"escapes", {"VERSION_ID=\"1\\\"2\\\\3\""}, "1\"2\\3"},
      {"first file missing", {std::nullopt, "VERSION_ID=40"}, "40"},
      {"first file wins even without the field", {"ID=debian\n", "VERSION_ID=40"}, std::nullopt},
      {"no file", {std::nullopt, std::nullopt}, std::nullopt},
  };
  // The kernel release differs between machines, so the expected fallback is asked for at run
  // time.
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir dir;
    DeviceFactSources sources;
    // Drops the default paths, or the os-release file of the machine running the test could
    // answer.
    sources.osReleaseFiles.clear();
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const auto path = dir.path() / ("os-release-" + std::to_string(i));
      if (c.files[i]) {
        testing::writeFile(path, *c.files[i]);
      }
      // The path is listed even when no file was written, which is how a case presents a missing
      // file.
      sources.osReleaseFiles.push_back(path);
    }
    const LinuxDeviceFacts facts(std::move(sources));
    EXPECT_EQ(facts.systemVersion(), c.version.value_or(names.release));
    // Alpine's 3.19, or no version at all, must not send the SDK down its old-system paths.
    EXPECT_TRUE(facts.isCurrentSystem());
  }
}

}  // namespace
}  // namespace tolvex::linux_host
