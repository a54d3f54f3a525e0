/*
 * The system's Clock: the tick count from steady_clock, Now as the local wall clock turned into a
 * day count, and waits on a stop event when one is given, else a plain sleep; SystemClock hands
 * out one shared instance.
 */
#include "platform/Clock.h"

#include <ctime>
#include <thread>

#include "platform/Event.h"

namespace qgx::platform {
namespace {

class SystemClockImpl final : public Clock {
 public:
  std::uint32_t TickCount() override {
    // Only the low 32 bits of steady_clock's milliseconds survive the cast, so the tick wraps
    // about every 49.7 days.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
  }

  double Now() override {
    // The day count is computed here rather than through foundation's
    // DateTime so that the platform layer stays below the foundation.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ts.tv_nsec / 1e9;
    return DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + seconds / 86400.0;
  }

  bool SleepOrStop(std::chrono::milliseconds duration, TEvent* stop) override {
    // Waiting on the event covers both the time and the stop; a negative time becomes zero, which
    // only tests it.
    if (stop != nullptr) return stop->WaitFor(duration.count() > 0 ? duration : std::chrono::milliseconds(0));
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
    return false;
  }

 private:
  // Days from 1899-12-30 to the given Gregorian day.
  static double DaysFromCivil(int y, int m, int d) {
    // Years start in March so leap days fall last; 1970-01-01 gives y=1969, doy 306, doe 135080,
    // unixDays 0, and so day 25569.
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long unixDays = static_cast<long>(era) * 146097 + doe - 719468;
    return static_cast<double>(unixDays + 25569);  // 1970-01-01 is day 25569
  }
};

}  // namespace

Clock& SystemClock() {
  static SystemClockImpl clock;
  return clock;
}

}  // namespace qgx::platform
