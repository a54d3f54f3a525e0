// Clock: the time the programs see — the tick count, the local date and time,
// and the pauses between steps — behind one small interface, so that the
// scheduler, retry loops and the windows' pauses can run in simulated time
// under test (ManualClock in tests/support) while the product uses the
// system's clock.
//
// Implementations are safe for concurrent use from any number of threads
// without external synchronisation. The object returned by SystemClock()
// belongs to the platform layer and lives as long as the process.
#pragma once

#include <chrono>
#include <cstdint>

namespace qgx::platform {

class TEvent;

class Clock {
 public:
  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  virtual ~Clock() = default;

  // Milliseconds since an arbitrary origin; wraps at 2^32 as the platform's
  // tick count does, so callers compare ticks by unsigned difference.
  virtual std::uint32_t TickCount() = 0;

  // The local date and time now, as a day count (foundation/base/DateTime's
  // TDateTime: days since 1899-12-30, the fraction the time of day).
  virtual double Now() = 0;

  // Waits for the given time, or until stop (when given) is set. True when
  // stop was set, false when the whole time passed. A zero or negative time
  // only tests stop.
  bool SleepFor(std::chrono::milliseconds duration, TEvent* stop = nullptr) { return SleepOrStop(duration, stop); }

 protected:
  // SleepFor, as each clock waits.
  virtual bool SleepOrStop(std::chrono::milliseconds duration, TEvent* stop) = 0;
};

// The system's clock: a monotonic tick count, the local time zone's wall
// clock, and real waits.
Clock& SystemClock();

}  // namespace qgx::platform
