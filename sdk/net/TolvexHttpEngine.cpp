#include "net/TolvexHttpEngine.h"

namespace tolvex::net {

void handOver(const TolvexNetwork::Handler& handler, const TolvexHTTPResponse& response,
              const TolvexNetwork::Bytes& body) {
  if (!handler) return;
  std::string error;
  const std::optional<tolvex::JSON> json = TolvexNetwork::decodeJSON(body, &error);
  handler(&response, &body, json ? &*json : nullptr, json ? nullptr : &error);
}

void handOverNoAnswer(const TolvexNetwork::Handler& handler) {
  if (handler) handler(nullptr, nullptr, nullptr, nullptr);
  TolvexNetwork::showAlertNetworkError();
}

}  // namespace tolvex::net
