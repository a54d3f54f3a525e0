// Arbitrary ANSI (CP950) and UTF-16 text through every export that takes a
// text, on the fixture address database with the parse log on. Output
// buffers are allocated exactly as large as the interface promises, so a
// write past what it allows is an AddressSanitizer finding; the record's
// texts must stay terminated within their fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "addressparser/exports/Mapulo.h"
#include "addressparser/record/ParseResult.h"
#include "support/FixtureAddressDb.h"

namespace {

using qgx::addressparser::ParseResult;

void Check(bool condition) {
  if (!condition) std::abort();
}

template <std::size_t N>
void CheckTerminated(const char16_t (&field)[N]) {
  bool terminated = false;
  for (char16_t c : field) terminated = terminated || c == u'\0';
  Check(terminated);
}

void CheckRecord(const ParseResult& r) {
  CheckTerminated(r.InputAddress);
  CheckTerminated(r.WorkAddress);
  CheckTerminated(r.CityNo);
  CheckTerminated(r.ErrorCode);
  CheckTerminated(r.PostCode);
  CheckTerminated(r.FullAddress);
  Check(r.Position >= 0 && r.Position <= 127);
  Check(r.ErrorCode[0] == u'\0' || (r.ErrorCode[0] >= u'A' && r.ErrorCode[0] <= u'D'));
  Check(r.Reserved1[0] == u'\0');
}

// Heap buffers of exactly the promised sizes: ANSI 64 bytes for a code or a
// segment and 256 for the error code; wide 32 units and 128 for the error code.
struct AnsiOutputs {
  std::vector<std::unique_ptr<char[]>> buffers;
  AnsiOutputs() {
    for (int i = 0; i < 16; ++i) buffers.emplace_back(new char[i == 15 ? 256 : 64]);
  }
  char* operator[](int i) { return buffers[static_cast<std::size_t>(i)].get(); }
};

struct WideOutputs {
  std::vector<std::unique_ptr<char16_t[]>> buffers;
  WideOutputs() {
    for (int i = 0; i < 16; ++i) buffers.emplace_back(new char16_t[i == 15 ? 128 : 32]);
  }
  char16_t* operator[](int i) { return buffers[static_cast<std::size_t>(i)].get(); }
};

std::unique_ptr<qgx::test::FixtureAddressDb>& Db() {
  static std::unique_ptr<qgx::test::FixtureAddressDb> db;
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Db() = std::make_unique<qgx::test::FixtureAddressDb>();
  // Every parse logs; /dev/null keeps the log from growing during long runs.
  Check(Kemu5PrepareW(Db()->DbPath().c_str(), "/dev/", "null") == 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned mode = data[0];
  ++data;
  --size;
  const std::string ansi(reinterpret_cast<const char*>(data), size);  // NUL ends it early
  std::u16string wide(size / 2, u'\0');
  std::memcpy(wide.data(), data, wide.size() * 2);

  auto record = std::make_unique<ParseResult>();
  AnsiOutputs a;
  WideOutputs w;
  switch (mode % 12) {
    case 0:
      ParseAddress(ansi.c_str(), record.get());
      CheckRecord(*record);
      break;
    case 1:
      ParseAddressUTF8(wide.c_str(), record.get());
      CheckRecord(*record);
      break;
    case 2:
      ParseAddressRetSegmentInfo(ansi.c_str(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
                                 a[12], a[13], a[14], a[15]);
      Check(a[14][0] == '\0');
      break;
    case 3:
      ParseAddressRetSegmentInfoUTF8(wide.c_str(), w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10],
                                     w[11], w[12], w[13], w[14], w[15]);
      Check(w[14][0] == u'\0');
      break;
    case 4:
      ParseAddressRetErrMsg(ansi.c_str(), a[0], a[1], a[15]);
      ParseAddressRetPostCode(ansi.c_str(), a[0], a[1]);
      break;
    case 5:
      ParseAddressRetErrMsgUTF8(wide.c_str(), w[0], w[1], w[15]);
      ParseAddressRetPostCodeUTF8(wide.c_str(), w[0], w[1]);
      break;
    case 6:
      Check(std::strlen(Kemu5GetBasePostCodeW(ansi.c_str())) < 256);
      Check(std::strlen(Kemu5GetDashPostCodeW(ansi.c_str())) < 256);
      break;
    case 7: Check(std::strlen(Kemu5GetBasePostCodeWUTF8(wide.c_str())) < 256); break;
    case 8: {
      const std::size_t half = ansi.size() / 2;
      const std::string code = ansi.substr(0, half);
      const std::string zone = ansi.substr(half);
      Check(std::strlen(Kemu5DeliveryTimezoneW(code.c_str(), zone.c_str())) < 256);
      Check(std::strlen(Kemu5GetBaseNameW(code.c_str())) < 256);
      Check(std::strlen(Kemu5GetBaseDistanceW(code.c_str())) < 256);
      break;
    }
    case 9: {
      const std::string answer = Kemu5IsSpecialZip(ansi.c_str());
      Check(answer == "true" || answer == "false");
      break;
    }
    case 10: {
      std::unique_ptr<char[]> destination(new char[1024]);
      Check(ParseString(ansi.c_str(), destination.get()) == 1);
      Check(std::strlen(destination.get()) <= 1023);
      break;
    }
    default:
      Check(std::strlen(Kemu5GetNoticePost()) < 4096);
      Check(std::strcmp(Kemu5GetAddressDBVerW(), "11053112") == 0);
      break;
  }
  return 0;
}
