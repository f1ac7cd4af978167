/*
 * Checks the wall clock against the system clock, and its UTC offsets against time zones set
 * through TZ.
 */
#include "tolvex/linux/linux_wall_clock.h"

#include <chrono>
#include <ctime>

#include <gtest/gtest.h>

#include "scoped_env.h"

namespace tolvex::linux_host {
namespace {

TEST(LinuxWallClock, UnixTimeIsTheSystemTime) {
  // time() reads a coarse clock that may lag; system_clock reads CLOCK_REALTIME.
  const auto systemSeconds = [] {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  // Near 1.7e9 seconds neighbouring doubles lie about 2.4e-7 apart, so a microsecond of slack
  // covers rounding in the conversions.
  constexpr double kDoubleRounding = 1e-6;
  const LinuxWallClock clock;
  const double before = systemSeconds();
  const double now = clock.unixTime();
  const double after = systemSeconds();
  EXPECT_GE(now, before - kDoubleRounding);
  EXPECT_LE(now, after + kDoubleRounding);
}

TEST(LinuxWallClock, OffsetFollowsTzAndDaylightSaving) {
  constexpr double kJanuary2024 = 1704110400;  // 2024-01-01 12:00 UTC
  constexpr double kJuly2024 = 1719835200;     // 2024-07-01 12:00 UTC
  struct Case {
    const char* tz;
    double at;
    int offset;
  };
  // POSIX TZ strings count hours west of Greenwich as positive, the reverse of the expected
  // offsets: KST-9 gives 9 * 3600 = 32400. The M rules run daylight saving from March to November,
  // so the same zone gives -5 hours in January and -4 in July.
  const std::vector<Case> cases{
      {"UTC0", kJanuary2024, 0},
      {"KST-9", kJanuary2024, 9 * 3600},
      {"EST5EDT,M3.2.0,M11.1.0", kJanuary2024, -5 * 3600},
      {"EST5EDT,M3.2.0,M11.1.0", kJuly2024, -4 * 3600},
      {"IST-5:30", kJuly2024, 5 * 3600 + 1800},
  };
  const LinuxWallClock clock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    const testing::ScopedEnv tz("TZ", c.tz);
    EXPECT_EQ(clock.utcOffsetSeconds(c.at), c.offset);
  }
  // The last ScopedEnv has gone by now, so this makes the C library read TZ again instead of
  // keeping the last case's zone for later tests.
  tzset();
}

}  // namespace
}  // namespace tolvex::linux_host
