// Sends one GET through the SDK's transport to the address it is given and
// prints the answer's status (0: none): run with a proxy in its environment,
// which the SDK reads when its first request is made.
#include <cstdio>
#include <memory>
#include <string>

#include "net/TolvexNetwork.h"
#include "runtime/TolvexRuntime.h"
#include "scratch_files.h"
#include "tolvex/headless/headless_host.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  const tolvex::testing::TempDir directory("tolvex-proxy-helper");
  tolvex::headless::HeadlessHost::Options options;
  options.dataDir = directory.path();
  options.virtualClock = false;
  auto host = std::make_shared<tolvex::headless::HeadlessHost>(options);
  tolvex::installRuntime(host, TolvexSettings{});
  long status = 0;
  TolvexNetwork::sendSyncRequest(argv[1], "GET", std::nullopt,
                                 [&](const TolvexHTTPResponse* response, const TolvexNetwork::Bytes*,
                                     const tolvex::JSON*, const std::string*) {
                                   if (response) status = response->statusCode;
                                 });
  std::printf("%ld\n", status);
  return 0;
}
