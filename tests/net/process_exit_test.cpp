/*
 * Starts a helper program with the URL of a local server and checks that it prints one line and
 * exits with code 0 instead of dying from a signal.
 */
#include <gtest/gtest.h>

#include "child_process.h"
#include "local_servers.h"

namespace tolvex::testing {
namespace {

TEST(NetworkProcessExitTest, ExitsCleanlyWithRequestsInFlightAndTimersPending) {
  SilentServer silent;
  const ProcessResult result = runProcess({TOLVEX_NET_EXIT_HELPER, silent.baseURL()}, std::chrono::seconds(30));
  ASSERT_TRUE(result.exitCode) << "ended by a signal\n" << result.err;
  EXPECT_EQ(*result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "requests in flight\n") << result.err;
}

}  // namespace
}  // namespace tolvex::testing
