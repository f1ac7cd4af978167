/*
 * Asks the configured service for the device's external address with an empty POST and stores the
 * body text in the current device record. A failed request or an unusable body leaves the record
 * as it was.
 */
#include <string>

#include "net/TolvexNetwork.h"
#include "runtime/TolvexRuntime.h"
#include "util/TolvexDeviceRecord.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

namespace {

// The JSON library's own UTF-8 check: serializing a text refuses invalid bytes.
bool isValidUTF8(const std::string& text) {
  try {
    (void)tolvex::JSON(text).dump();
    return true;
  } catch (const tolvex::JSON::exception&) {
    return false;
  }
}

}  // namespace

void TolvexUtil::getExternalIpAddress() {
  TolvexLog::pushLog("[getExternalIpAddress] started...");
  TolvexNetwork::sendAsyncRequest(
      tolvex::settings().externalIpURL, "POST",
      [](const TolvexHTTPResponse*, const TolvexNetwork::Bytes* data, const tolvex::JSON*, const std::string*) {
        if (!data) return;
        std::string address(data->begin(), data->end());
        if (!isValidUTF8(address)) return;
        // Line breaks go wherever they stand: "abc\n" becomes "abc", and a body of nothing else
        // becomes empty and is dropped below.
        std::erase_if(address, [](char c) { return c == '\n' || c == '\r'; });
        if (address.empty()) return;
        tolvex::currentDevice()->setExternalIpAddress(address);
      });
}
