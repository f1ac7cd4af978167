#include "net/TolvexHttpExchange.h"

#include <utility>

#include "net/TolvexHttpEngine.h"

namespace tolvex::net {

EngineHttpExchange::EngineHttpExchange(double timeoutSeconds) : timeoutSeconds_(timeoutSeconds) {}

void EngineHttpExchange::send(platform::HttpExchangeRequest request,
                           std::function<void(const platform::HttpExchangeResponse&)> done) {
  net::HTTPRequest transferRequest{std::move(request.url), std::move(request.method), std::move(request.headers),
                                   std::move(request.body)};
  // Straight onto the engine: TolvexNetwork::sendAsyncRequest would log the body.
  HttpEngine::shared().start(
      std::move(transferRequest), timeoutSeconds_,
      [done = std::move(done)](const TolvexHTTPResponse* response, const TolvexNetwork::Bytes* data,
                               const tolvex::JSON* /*json*/, const std::string* /*error*/) {
        platform::HttpExchangeResponse answer;
        if (response) {
          answer.connected = true;
          answer.status = response->statusCode;
          if (data) answer.body.assign(data->begin(), data->end());
        }
        if (done) done(answer);
      });
}

}  // namespace tolvex::net
