// A stand-in for libMapulo.so for the binding's tests. It answers from the
// texts it is given (a post code is the address itself, a base name is "B"
// and the code, ...), so that every caller can tell its own answer, keeps
// its answers in shared buffers as the real library does, and counts how
// many callers are inside it at once: each entry lingers a moment so that
// unserialised callers would overlap. Kemu5GetNoticePost answers
// "most=<the highest count seen>".
//
// Built twice: complete, and (FAKE_MAPULO_INCOMPLETE) without
// Kemu5GetBaseDistanceW. FAKE_MAPULO_CLOSE_RESULT in the environment sets the
// result of Kemu5CloseW; a missing database file makes the prepare fail.
// FAKE_MAPULO_TRACE names a file to which each ANSI parse appends its
// address as a line and each prepare the line "#prepare", so that a test
// sees the order of the parses and where a binding was made among them;
// while the file that FAKE_MAPULO_HOLD names is there, each ANSI parse
// waits after its trace (a minute at most), so that a test finds a parse
// under way.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<int> inside{0};
std::atomic<int> most{0};

class Entry {
 public:
  Entry() {
    const int now = ++inside;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ~Entry() { --inside; }
};

char resultBuffer[256];

const char* Answer(const std::string& text) {
  std::memset(resultBuffer, 0, sizeof resultBuffer);
  // Written slowly, so that two writers at once would leave a mixed text.
  for (std::size_t i = 0; i < text.size() && i + 1 < sizeof resultBuffer; ++i) {
    resultBuffer[i] = text[i];
    std::this_thread::yield();
  }
  return resultBuffer;
}

void Trace(const char* address) {
  const char* path = std::getenv("FAKE_MAPULO_TRACE");
  if (path == nullptr) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fputs(address, file);
    std::fputc('\n', file);
    std::fclose(file);
  }
}

// A parse's wait while the hold file is there.
void Hold() {
  if (const char* hold = std::getenv("FAKE_MAPULO_HOLD"))
    for (int i = 0; i < 60000 && ::access(hold, F_OK) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CopyOut(char* out, const char* text) {
  std::strncpy(out, text, 63);
  out[63] = '\0';
}

}  // namespace

FAKE_EXPORT const char* Kemu5GetLibVerW() { return "9.8.7.6"; }

FAKE_EXPORT std::int32_t Kemu5PrepareW(const char* databasePath, const char* logFolder, const char* logFileName) {
  Entry e;
  Trace("#prepare");
  std::string seen = std::string(databasePath) + "|" + logFolder + "|" + logFileName;
  Answer(seen);
  return ::access(databasePath, F_OK) == 0 ? 1 : -1;
}

FAKE_EXPORT const char* Kemu5GetAddressDBVerW() {
  Entry e;
  return Answer("11053112");
}

FAKE_EXPORT std::int32_t Kemu5CloseW() {
  const char* result = std::getenv("FAKE_MAPULO_CLOSE_RESULT");
  return result ? std::atoi(result) : 1;
}

FAKE_EXPORT std::int32_t ParseAddressRetPostCode(const char* address, char* postCode, char* zipCode) {
  Entry e;
  Trace(address);
  Hold();
  CopyOut(postCode, Answer(address));
  CopyOut(zipCode, "");
  return 1;
}

FAKE_EXPORT std::int32_t ParseAddressRetPostCodeUTF8(const char16_t* address, char16_t* postCode, char16_t* zipCode) {
  Entry e;
  // "u" before the address, so that callers see which entry answered.
  std::size_t n = 0;
  postCode[n++] = u'u';
  for (; address[n - 1] != u'\0' && n < 31; ++n) postCode[n] = address[n - 1];
  postCode[n] = u'\0';
  zipCode[0] = u'\0';
  return 1;
}

FAKE_EXPORT const char* Kemu5GetBasePostCodeW(const char* address) {
  Entry e;
  return Answer(std::string("+B") + address);
}

FAKE_EXPORT const char* Kemu5GetBaseNameW(const char* mappingCode) {
  Entry e;
  return Answer(std::string("B") + mappingCode);
}

FAKE_EXPORT const char* Kemu5DeliveryTimezoneW(const char* mappingCode, const char* timezoneCode) {
  Entry e;
  return Answer(std::string(mappingCode) + "/" + timezoneCode);
}

FAKE_EXPORT const char* Kemu5GetNoticePost() {
  Entry e;
  // snprintf rather than std::to_string, whose unique symbols would keep
  // this library loaded for good.
  char text[32];
  std::snprintf(text, sizeof text, "most=%d", most.load());
  return Answer(text);
}

#ifndef FAKE_MAPULO_INCOMPLETE
FAKE_EXPORT const char* Kemu5GetBaseDistanceW(const char* mappingCode) {
  Entry e;
  return Answer(std::string("D") + mappingCode);
}
#endif
