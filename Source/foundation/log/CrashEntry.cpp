#include "foundation/log/CrashEntry.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/OwnFile.h"

namespace qgx {

namespace {

// Two slots, so that the handler never reads one while it is rewritten.
struct CrashSlot {
  char path[4096];
  char head[512];
};
CrashSlot g_slots[2];
std::atomic<int> g_active{-1};
std::atomic<long> g_utcOffset{0};
std::atomic<int32_t> g_level{0};

void CopyBounded(char* out, std::size_t size, const std::string& text) {
  std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// A line built without allocation.
struct SignalText {
  char buf[1024];
  std::size_t len = 0;
  void Add(const char* text) {
    while (*text != '\0' && len < sizeof buf) buf[len++] = *text++;
  }
  void AddNumber(long long value, int width) {
    char digits[24];
    int n = 0;
    unsigned long long v =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0 && n < 24);
    while (n < width && n < 24) digits[n++] = '0';
    if (value < 0 && len < sizeof buf) buf[len++] = '-';
    while (n > 0 && len < sizeof buf) buf[len++] = digits[--n];
  }
};

// yyyymmdd-hhnnss.zzz of local time, from the prepared offset (localtime_r
// is not async-signal-safe).
void AddTimeStamp(SignalText& line) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  long long secs = static_cast<long long>(ts.tv_sec) + g_utcOffset.load();
  long long days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  long long rest = secs - days * 86400;
  // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
  long long z = days + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long day = doy - (153 * mp + 2) / 5 + 1;
  long long month = mp < 10 ? mp + 3 : mp - 9;
  long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  line.AddNumber(year, 4);
  line.AddNumber(month, 2);
  line.AddNumber(day, 2);
  line.Add("-");
  line.AddNumber(rest / 3600, 2);
  line.AddNumber(rest / 60 % 60, 2);
  line.AddNumber(rest % 60, 2);
  line.Add(".");
  line.AddNumber(ts.tv_nsec / 1000000, 3);
}

void OnCrashSignal(int sig) {
  const int savedErrno = errno;
  const int slot = g_active.load();
  if (slot >= 0 && g_level.load() > 0) {
    SignalText line;
    line.Add("[");
    AddTimeStamp(line);
    line.Add(g_slots[slot].head);
    line.AddNumber(static_cast<long long>(gettid()), 0);
    line.Add("] SYS> Application Force Terminate.\r\n");
    // A file this entry starts is the owner's alone, as every file of the
    // log, and only the program's own file is written (no link is followed).
    int fd = platform::OpenOwnFile(g_slots[slot].path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd >= 0) {
      ssize_t ignored = write(fd, line.buf, line.len);
      (void)ignored;
      close(fd);
    }
  }
  errno = savedErrno;
  // SA_RESETHAND has restored the default action: this ends the process.
  raise(sig);
}

}  // namespace

void PrepareCrashEntry(const std::string& file, const std::string& head, int32_t level) {
  const int next = g_active.load() == 0 ? 1 : 0;
  CopyBounded(g_slots[next].path, sizeof g_slots[next].path, file);
  CopyBounded(g_slots[next].head, sizeof g_slots[next].head, head);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  g_utcOffset.store(local.tm_gmtoff);
  g_level.store(level);
  g_active.store(next);
}

void InstallCrashSignalHandler() {
  struct sigaction action {};
  action.sa_handler = OnCrashSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGSEGV, &action, nullptr);
}

}  // namespace qgx
