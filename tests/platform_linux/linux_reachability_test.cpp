/*
 * Checks how LinuxReachability turns a host string into not reachable, WiFi or cellular, and how
 * long it keeps an answer. An injected interface lister decides the kind of link and, through
 * CountingLister, reveals how often a probe was made. After followChanges an answer is kept until
 * the change source becomes readable, which takes a turn of the run loop to notice. One test
 * drives this with a socket pair, another with real kernel notifications in a forked child.
 */
#include "tolvex/linux/linux_reachability.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "tolvex/linux/poll_run_loop.h"

namespace tolvex::linux_host {
namespace {

TEST(LinuxReachability, HostForms) {
  const std::vector<std::pair<std::string, int>> cases{
      {"127.0.0.1", platform::kReachableViaWiFi},
      {"127.0.0.1:8443", platform::kReachableViaWiFi},
      {"[127.0.0.1]:80", platform::kReachableViaWiFi},
      {"localhost", platform::kReachableViaWiFi},
      {"nonexistent.invalid", platform::kNotReachable},
      {"127.0.0.1:not-a-port", platform::kNotReachable},
      {"", platform::kNotReachable},
      {"[", platform::kNotReachable},
  };
  LinuxReachability reachability;
  for (const auto& [host, status] : cases) {
    SCOPED_TRACE(host);
    EXPECT_EQ(reachability.status(host), status);
  }
}

TEST(LinuxReachability, BracketedIpv6Loopback) {
  LinuxReachability reachability;
  // The bare address tells whether this machine has IPv6 loopback at all, so that a failure below
  // can only come from parsing the brackets or the port.
  if (reachability.status("::1") == platform::kNotReachable) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  EXPECT_EQ(reachability.status("[::1]:443"), platform::kReachableViaWiFi);
  EXPECT_EQ(reachability.status("[::1]"), platform::kReachableViaWiFi);
}

TEST(LinuxReachability, RouteThroughACellularInterfaceAnswersCellular) {
  LinuxReachability reachability([] {
    return std::vector<platform::NetworkInterface>{
        {"eth0", platform::NetworkInterface::Kind::other, "192.0.2.1"},
        {"wwan0", platform::NetworkInterface::Kind::cellular, "127.0.0.1"},
    };
  });
  EXPECT_EQ(reachability.status("127.0.0.1"), platform::kReachableViaCellular);
}

// Every probe of 127.0.0.1 asks the lister which interface the route leaves by.
struct CountingLister {
  // The returned function points back to this object, which must therefore outlive the
  // LinuxReachability using it; the tests declare it first. With an empty list the answer stays
  // WiFi.
  InterfaceLister lister() {
    return [this] {
      ++probes;
      return std::vector<platform::NetworkInterface>{};
    };
  }
  int probes = 0;
};

TEST(LinuxReachability, AFollowedAnswerIsKeptUntilTheSourceReportsAChange) {
  CountingLister counting;
  LinuxReachability reachability(counting.lister());
  PollRunLoop loop(PollRunLoop::ClockMode::real);
  int sides[2];
  // A socket pair plays the kernel: sides[0] goes to the reachability object as its change source,
  // and the test reports changes by writing to sides[1].
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sides), 0);
  common::UniqueFd kernel(sides[1]);
  reachability.followChanges(loop, [&] { return common::UniqueFd(sides[0]); });

  EXPECT_EQ(reachability.status("127.0.0.1"), platform::kReachableViaWiFi);
  EXPECT_EQ(reachability.status("127.0.0.1"), platform::kReachableViaWiFi);
  loop.runFor(0.05);
  EXPECT_EQ(counting.probes, 1);

  // Two messages are queued before the loop turns. They may cost just one new probe: the count
  // goes from 1 to 2 on the next read, and the read after that uses the kept answer.
  ASSERT_EQ(::send(kernel.get(), "x", 1, 0), 1);
  ASSERT_EQ(::send(kernel.get(), "y", 1, 0), 1);
  loop.runFor(0.05);
  EXPECT_EQ(reachability.status("127.0.0.1"), platform::kReachableViaWiFi);
  EXPECT_EQ(reachability.status("127.0.0.1"), platform::kReachableViaWiFi);
  EXPECT_EQ(counting.probes, 2);

  // Without its source nothing says when an answer goes stale: every read probes.
  kernel.reset();
  // The closed end is noticed only when the loop turns. The two reads then probe once each, taking
  // the count from 2 to 4.
  loop.runFor(0.05);
  reachability.status("127.0.0.1");
  reachability.status("127.0.0.1");
  EXPECT_EQ(counting.probes, 4);
}

TEST(LinuxReachability, UnfollowedEveryReadProbes) {
  CountingLister counting;
  LinuxReachability reachability(counting.lister());
  reachability.status("127.0.0.1");
  reachability.status("127.0.0.1");
  EXPECT_EQ(counting.probes, 2);
}

// The kernel's own notifications, in a network namespace of a child process:
// its loopback starts down, and bringing it up must reach a kept answer.
TEST(LinuxReachability, TheKernelsRouteNotificationsReachAKeptAnswer) {
  // Exit codes carry the child's result to the parent: 77 means the test cannot run here, while 1,
  // 2 and 3 tell which step failed.
  enum : int { kPassed = 0, kNoNamespace = 77 };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The first attempt needs privileges; the second creates a user namespace along with it, which
    // grants them inside. The child leaves through _exit, so it does not run the exit handlers or
    // flush the buffers copied from the test process.
    if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) ::_exit(kNoNamespace);
    PollRunLoop loop(PollRunLoop::ClockMode::real);
    LinuxReachability reachability;
    reachability.followChanges(loop);
    // Besides checking that loopback starts down, this read creates the kept answer that the
    // notification must later discard.
    if (reachability.status("127.0.0.1") != platform::kNotReachable) ::_exit(1);
    const common::UniqueFd control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(control.get(), SIOCGIFFLAGS, &request) != 0) ::_exit(2);
    // The flags were read first so that adding IFF_UP leaves the others as they were.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (::ioctl(control.get(), SIOCSIFFLAGS, &request) != 0) ::_exit(kNoNamespace);
    // The predicate reads the status again and again, but a kept answer would go on saying "not
    // reachable" until a notification arrives. Success within five seconds thus shows the
    // notification got through.
    const bool reached = loop.runUntil([&] { return reachability.status("127.0.0.1") == platform::kReachableViaWiFi; }, 5);
    ::_exit(reached ? kPassed : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no network namespace can be made here";
  EXPECT_EQ(WEXITSTATUS(status), kPassed);
}

}  // namespace
}  // namespace tolvex::linux_host
