// Arbitrary bytes as the settings file: read as the host's start reads it,
// either settings or an error naming the file, never both and never neither.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tolvex/TolvexSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto settings = TolvexSettings::parse(text, "fuzz.json", &error);
  if (settings.has_value() == !error.empty() || (!settings && error.find("fuzz.json") == std::string::npos)) {
    std::fprintf(stderr, "settings and error disagree: %s\n", error.c_str());
    std::abort();
  }
  // The application id names folders: whatever is accepted stays a plain name.
  if (settings && (settings->appId.find('/') != std::string::npos)) {
    std::fprintf(stderr, "an application id that is no plain name was accepted\n");
    std::abort();
  }
  return 0;
}
