#include "tolvex/linux/linux_wall_clock.h"

#include <cmath>
#include <ctime>

namespace tolvex::linux_host {

double LinuxWallClock::unixTime() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int LinuxWallClock::utcOffsetSeconds(double unixTime) const {
  const auto seconds = static_cast<time_t>(std::floor(unixTime));
  tm local{};
  // localtime_r need not read TZ again by itself; tzset makes a changed TZ count.
  tzset();
  if (localtime_r(&seconds, &local) == nullptr) {
    return 0;
  }
  return static_cast<int>(local.tm_gmtoff);
}

}  // namespace tolvex::linux_host
