/*
 * Answers questions about the machine and its user from replaceable sources: environment
 * variables, os-release files, the kernel's names and an interface lister. The constructor fills
 * in missing sources, so the methods call them unchecked. Nothing is cached here, so each question
 * reads its source again.
 */
#include "tolvex/linux/linux_device_facts.h"

#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "tolvex/common/atomic_file.h"
#include "locale_tags.h"
#include "tolvex/linux/locale_dates.h"
#include "os_release.h"

namespace tolvex::linux_host {
namespace {

constexpr std::array<const char*, 3> kLocaleVariables{"LC_ALL", "LC_MESSAGES", "LANG"};

utsname kernelNames() {
  utsname names{};
  uname(&names);
  return names;
}

}  // namespace

LinuxDeviceFacts::LinuxDeviceFacts(DeviceFactSources sources) : sources_(std::move(sources)) {
  if (!sources_.getenv) {
    sources_.getenv = [](const char* name) -> const char* { return std::getenv(name); };
  }
  if (!sources_.listInterfaces) {
    sources_.listInterfaces = [] { return listIpv4Interfaces(); };
  }
}

// Turns an unset variable into an empty one, so callers test only for emptiness. The view points
// at the source's own text, so it must be used before that variable changes.
std::string_view LinuxDeviceFacts::environment(const char* name) const {
  const char* value = sources_.getenv(name);
  return value != nullptr ? value : "";
}

std::string LinuxDeviceFacts::mediumDate(const platform::CalendarDay& day, const std::string& languageTag) const {
  return localeMediumDate(day, languageTag);
}

std::string LinuxDeviceFacts::systemVersion() const {
  for (const auto& file : sources_.osReleaseFiles) {
    const common::FileContents contents = common::readWholeFile(file);
    if (contents.outcome != common::FileContents::Outcome::ok) {
      continue;
    }
    // The first file that exists is the one that counts, with or without the field.
    if (auto version = osReleaseField(contents.bytes, "VERSION_ID"); version && !version->empty()) {
      return *version;
    }
    break;
  }
  // Reached when no file could be read or the first readable one has no usable VERSION_ID: the
  // kernel's release stands in.
  return kernelNames().release;
}

std::string LinuxDeviceFacts::machine() const { return kernelNames().machine; }

// LANGUAGE is a colon-separated list in order of preference and wins over the other variables.
// Empty entries are skipped and repeats dropped: "ko_KR.UTF-8::ko_KR.UTF-8" gives just "ko-KR".
std::vector<std::string> LinuxDeviceFacts::preferredLanguages() const {
  std::vector<std::string> tags;
  const auto add = [&tags](std::string_view locale) {
    auto tag = languageTagFromLocale(locale);
    if (tag && std::find(tags.begin(), tags.end(), *tag) == tags.end()) {
      tags.push_back(std::move(*tag));
    }
  };
  std::string_view list = environment("LANGUAGE");
  while (!list.empty()) {
    const auto colon = list.find(':');
    if (const auto entry = list.substr(0, colon); !entry.empty()) {
      add(entry);
    }
    list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
  }
  if (tags.empty()) {
    const auto variable = std::find_if(kLocaleVariables.begin(), kLocaleVariables.end(),
                                        [this](const char* name) { return !environment(name).empty(); });
    // The first non-empty variable decides, even if it yields no tag. With none set, the empty
    // name becomes "en".
    add(variable != kLocaleVariables.end() ? environment(*variable) : "");
  }
  if (tags.empty()) {
    tags.emplace_back("en");
  }
  return tags;
}

// Unlike the language, a variable without a territory is passed over: LC_ALL=C with
// LANG=ko_KR.UTF-8 gives "KR" here, though the language is "en".
std::optional<std::string> LinuxDeviceFacts::regionCode() const {
  for (const char* name : kLocaleVariables) {
    if (auto territory = localeTerritory(environment(name))) {
      return territory;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<platform::NetworkInterface>> LinuxDeviceFacts::interfaces() const {
  return sources_.listInterfaces();
}

}  // namespace tolvex::linux_host
