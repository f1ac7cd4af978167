#include "net/TolvexHttpExchange.h"

#include <memory>
#include <utility>

#include "net/TolvexCurlEngine.h"
#include "net/TolvexHTTPTransfer.h"

namespace tolvex::net {

CurlHttpExchange::CurlHttpExchange(double timeoutSeconds) : timeoutSeconds_(timeoutSeconds) {}

void CurlHttpExchange::send(platform::HttpExchangeRequest request,
                           std::function<void(const platform::HttpExchangeResponse&)> done) {
  net::HTTPRequest transferRequest{std::move(request.url), std::move(request.method), std::move(request.headers),
                                   std::move(request.body)};
  // Straight onto the engine: TolvexNetwork::sendAsyncRequest would log the body.
  net::CurlEngine::shared().start(std::make_unique<net::HTTPTransfer>(
      std::move(transferRequest),
      [done = std::move(done)](const TolvexHTTPResponse* response, const TolvexNetwork::Bytes* data,
                               const tolvex::JSON* /*json*/, const std::string* /*error*/) {
        platform::HttpExchangeResponse answer;
        if (response) {
          answer.connected = true;
          answer.status = response->statusCode;
          if (data) answer.body.assign(data->begin(), data->end());
        }
        if (done) done(answer);
      },
      timeoutSeconds_));
}

}  // namespace tolvex::net
