/*
 * Answers questions about the device from the Windows API: system version, processor, languages,
 * region, network interfaces and dates. Each call asks the system afresh and keeps nothing, and a
 * failed query becomes an empty or missing value rather than an exception. The language and region
 * answers share the user's default locale name.
 */
#include "tolvex/windows/windows_device_facts.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "tolvex/common/windows_text.h"
#include "tolvex/windows/locale_dates.h"

// Reports the running system's version, whereas GetVersionEx answers according to the
// application's manifest.
extern "C" NTSYSAPI LONG NTAPI RtlGetVersion(PRTL_OSVERSIONINFOW version);

namespace tolvex::windows_host {
namespace {

std::string defaultLocaleName() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  return length > 1 ? common::narrowed(std::wstring_view(name, static_cast<std::size_t>(length - 1))) : std::string();
}

// The texts of a double-NUL-terminated list.
std::vector<std::string> splitNulList(const std::wstring& list) {
  std::vector<std::string> items;
  for (std::size_t start = 0; start < list.size() && list[start] != L'\0';) {
    // For "ko-KR\0en-US\0\0" the first NUL is at 5, so the next item starts at 6; its NUL is at
    // 11, and the NUL at 12 ends the loop. Without a closing NUL, the rest of the list is the last
    // item.
    const std::size_t end = list.find(L'\0', start);
    items.push_back(common::narrowed(std::wstring_view(list).substr(start, end - start)));
    start = end == std::wstring::npos ? list.size() : end + 1;
  }
  return items;
}

// Mobile broadband (GSM, CDMA), which MinGW's headers do not name.
constexpr DWORD kMobileBroadbandGsm = 243;
constexpr DWORD kMobileBroadbandCdma = 244;

platform::NetworkInterface::Kind kindOf(DWORD type) {
  switch (type) {
    case IF_TYPE_IEEE80211:
      return platform::NetworkInterface::Kind::wifi;
    case kMobileBroadbandGsm:
    case kMobileBroadbandCdma:
      return platform::NetworkInterface::Kind::cellular;
    default:
      return platform::NetworkInterface::Kind::other;
  }
}

}  // namespace

std::string WindowsDeviceFacts::systemVersion() const {
  RTL_OSVERSIONINFOW version{};
  // The call needs the structure's size filled in beforehand.
  version.dwOSVersionInfoSize = sizeof version;
  if (RtlGetVersion(&version) != 0) return {};
  return fmt::format("{}.{}.{}", version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber);
}

std::string WindowsDeviceFacts::machine() const {
  SYSTEM_INFO info{};
  // The native call names the x64 processor even to a 32-bit x86 process, where GetSystemInfo
  // would name x86.
  GetNativeSystemInfo(&info);
  switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
      return "x86_64";
    case PROCESSOR_ARCHITECTURE_ARM64:
      return "aarch64";
    case PROCESSOR_ARCHITECTURE_INTEL:
      return "i686";
    default:
      return "unknown";
  }
}

std::vector<std::string> WindowsDeviceFacts::preferredLanguages() const {
  ULONG count = 0;
  ULONG size = 0;
  std::vector<std::string> languages;
  // The first call, without a buffer, only reports the size in characters that the second one
  // needs.
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) != 0 && size > 0) {
    std::wstring list(size, L'\0');
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, list.data(), &size) != 0) languages = splitNulList(list);
  }
  // The locale's language goes last as a fallback and is skipped when already listed. It also
  // keeps the list from being empty when the language query fails.
  if (const std::string locale = defaultLocaleName();
      !locale.empty() && std::find(languages.begin(), languages.end(), locale) == languages.end()) {
    languages.push_back(locale);
  }
  return languages;
}

std::optional<std::string> WindowsDeviceFacts::regionCode() const {
  // "ko-KR", "zh-Hant-TW", "sr-Latn-RS": the region is the two-letter part after the language.
  const std::string locale = defaultLocaleName();
  for (std::size_t start = locale.find('-'); start != std::string::npos;) {
    const std::size_t end = locale.find('-', start + 1);
    // For "zh-Hant-TW" the first part, "Hant", has four letters and is passed over; the next,
    // "TW", is returned. "en" has no hyphen and "es-419" no two-character part, so both give
    // nullopt.
    const std::string part = locale.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    if (part.size() == 2) return part;
    start = end;
  }
  return std::nullopt;
}

std::optional<std::vector<platform::NetworkInterface>> WindowsDeviceFacts::interfaces() const {
  constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::unique_ptr<unsigned char[]> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // The list may grow between the two calls.
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer = std::make_unique<unsigned char[]>(size);
    // On overflow the call writes the needed size into size, which the next attempt allocates.
    // After three overflows the result is still an error and the answer is nullopt.
    result = GetAdaptersAddresses(AF_INET, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
  }
  // No addresses at all is a valid, empty answer; nullopt means that the query failed.
  if (result == ERROR_NO_DATA) return std::vector<platform::NetworkInterface>{};
  if (result != NO_ERROR) return std::nullopt;
  std::vector<platform::NetworkInterface> found;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()); adapter != nullptr; adapter = adapter->Next) {
    if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    // An adapter with two IPv4 addresses gives two entries with the same name and kind. One
    // without an address gives none.
    for (auto* address = adapter->FirstUnicastAddress; address != nullptr; address = address->Next) {
      const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address->Address.lpSockaddr);
      char text[INET_ADDRSTRLEN] = {};
      if (ipv4->sin_family != AF_INET || inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) == nullptr) continue;
      found.push_back({common::narrowed(adapter->FriendlyName != nullptr ? adapter->FriendlyName : L""),
                       kindOf(adapter->IfType), text});
    }
  }
  return found;
}

std::string WindowsDeviceFacts::mediumDate(const platform::CalendarDay& day, const std::string& languageTag) const {
  return localeMediumDate(day, languageTag);
}

}  // namespace tolvex::windows_host
