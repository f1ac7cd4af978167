/*
 * Starts helper programs as child processes and judges them by exit code and printed output,
 * because process exit and the environment read at the first request can't be tried repeatedly
 * inside one test process. Local servers stand in for the network: one leaves requests open, the
 * other acts as the proxy.
 */
#include <gtest/gtest.h>

#include "child_process.h"
#include "local_servers.h"

namespace tolvex::testing {
namespace {

TEST(NetworkProcessExitTest, ExitsCleanlyWithRequestsInFlightAndTimersPending) {
  SilentServer silent;
  const ProcessResult result = runProcess({TOLVEX_NET_EXIT_HELPER, silent.baseURL()}, std::chrono::seconds(30));
  // exitCode is empty when a signal ended the child, so the test has to stop here before the next
  // line dereferences it.
  ASSERT_TRUE(result.exitCode) << "ended by a signal\n" << result.err;
  EXPECT_EQ(*result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "requests in flight\n") << result.err;
}

// The transport tells libcurl once that there is no proxy when the
// environment names none; one it names is still used.
TEST(NetworkProxyTest, AProxyTheEnvironmentNamesCarriesTheRequests) {
  ScriptedServer proxy([](const ReceivedRequest&) { return ScriptedServer::Answer{203, "{}"}; });
  const std::string url = "http://proxied.invalid/through";
  struct Case {
    const char* variable;
    int status;  // 0: no answer, the name does not resolve
  };
  for (const Case c : {Case{"http_proxy", 203}, Case{"all_proxy", 203}, Case{"ALL_PROXY", 203},
                       Case{"HTTP_PROXY", 0}}) {
    SCOPED_TRACE(c.variable);
    EnvironmentChanges environment = {{"http_proxy", std::nullopt}, {"https_proxy", std::nullopt},
                                      {"HTTPS_PROXY", std::nullopt}, {"all_proxy", std::nullopt},
                                      {"ALL_PROXY", std::nullopt}, {"HTTP_PROXY", std::nullopt},
                                      {"no_proxy", std::nullopt}, {"NO_PROXY", std::nullopt}};
    environment[c.variable] = proxy.baseURL();
    const ProcessResult result = runProcess({TOLVEX_NET_PROXY_HELPER, url}, std::chrono::seconds(30), environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, std::to_string(c.status) + "\n") << result.err;
  }
  const auto requests = proxy.requests();
  // Three of the four cases expect 203 and so reach the proxy. libcurl ignores HTTP_PROXY in
  // capitals, so that run looks up proxied.invalid itself and prints 0.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests.front().header("Host"), "proxied.invalid");
}

}  // namespace
}  // namespace tolvex::testing
