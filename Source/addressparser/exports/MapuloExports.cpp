// MapuloExports: the 23 exported functions of libMapulo.so and the one
// process-wide parser behind them.
//
// Every function converts its texts at the boundary (ANSI is CP950, wide is
// UTF-16), never lets an exception out, and bounds every write into a
// caller's buffer by what the interface promises that buffer holds.
#include "addressparser/exports/Mapulo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "addressparser/exports/RoutingText.h"
#include "addressparser/exports/SegmentInfo.h"
#include "addressparser/parse/AddressParser.h"
#include "addressparser/parse/LibraryBuffers.h"
#include "addressparser/parse/ParseDriver.h"
#include "addressparser/record/ParseResult.h"
#include "platform/CodePage.h"

namespace {

using qgx::addressparser::AddressParser;
using qgx::addressparser::AnsiPrefixLength;
using qgx::addressparser::BasePostCodeText;
using qgx::addressparser::Buffers;
using qgx::addressparser::DashPostCodeText;
using qgx::addressparser::FieldText;
using qgx::addressparser::kParsedAddressUnits;
using qgx::addressparser::kSegmentCount;
using qgx::addressparser::ParseAddressCore;
using qgx::addressparser::ParseResult;
using qgx::addressparser::ResetParseResult;
using qgx::addressparser::SegmentInfo;
using qgx::addressparser::SetField;
using qgx::addressparser::StoreText;

namespace cp = qgx::platform;

// An ANSI input is converted into 1,024 units (256 for the routing texts).
constexpr std::size_t kAnsiInputUnits = 1023;
// The routing lookups cut an ANSI address to this many UTF-16 units, so a 300-character address is
// parsed as its first 255 characters.
constexpr std::size_t kRoutingInputUnits = 255;
// Enough bytes for that many double-byte characters; nothing beyond is read.
constexpr std::size_t kAnsiInputBytes = 2 * (kAnsiInputUnits + 1);
// A wide input is scanned for its terminator over at most this many units, so a longer or
// unterminated text is taken as its first 1,023 units.
constexpr std::size_t kWideInputUnits = 1023;
// What an ANSI output buffer holds, with its terminator.
constexpr std::size_t kAnsiOutputBytes = 1024;

constexpr std::int32_t kSuccess = 1;
constexpr std::int32_t kFailure = -1;

constexpr char kTrue[] = "true";
constexpr char kFalse[] = "false";

// The one parser of the process, empty at first use. Every export reads or replaces it here, and
// whether it is set decides whether a prepare is refused and whether a parse can run.
std::unique_ptr<AddressParser>& Current() {
  static std::unique_ptr<AddressParser> parser;
  return parser;
}

// Reads at most 2,048 bytes even when no terminator comes, converts the bytes from CP950 and cuts
// the result to units. A null text gives an empty address.
std::u16string AnsiIn(const char* text, std::size_t units = kAnsiInputUnits) {
  if (text == nullptr) return {};
  std::u16string wide = cp::AnsiToUtf16(std::string_view(text, strnlen(text, kAnsiInputBytes)));
  if (wide.size() > units) wide.resize(units);
  return wide;
}

std::u16string_view WideIn(const char16_t* text) {
  if (text == nullptr) return {};
  std::size_t n = 0;
  while (n < kWideInputUnits && text[n] != u'\0') ++n;
  return std::u16string_view(text, n);
}

// A null destination is skipped, so hosts may pass null for outputs they do not want. The text is
// cut at the length AnsiPrefixLength gives for 1,023 bytes and then terminated.
void AnsiOut(char* destination, std::u16string_view text) {
  if (destination == nullptr) return;
  const std::string ansi = cp::Utf16ToAnsi(text);
  const std::size_t n = AnsiPrefixLength(ansi, kAnsiOutputBytes - 1);
  std::memcpy(destination, ansi.data(), n);
  destination[n] = '\0';
}

// Writes at most width units including the terminator: with a width of 32, a 40-unit text becomes
// its first 31 units and a NUL.
void WideOut(char16_t* destination, std::u16string_view text, std::size_t width) {
  if (destination == nullptr) return;
  const std::size_t n = std::min(text.size(), width - 1);
  std::copy_n(text.data(), n, destination);
  destination[n] = u'\0';
}

// Takes the width from the field's own array length N, so each wide output is bounded by the field
// it copies.
template <std::size_t N>
void WideOut(char16_t* destination, const char16_t (&field)[N]) {
  WideOut(destination, FieldText(field), N);
}

// Runs the parse driver on the current parser. Without one the record tells
// the caller that the parse failed (error code "D").
bool Parse(std::u16string_view address, ParseResult& record) {
  AddressParser* parser = Current().get();
  if (parser == nullptr) {
    ResetParseResult(record);
    // The input, cut to kParsedAddressUnits, is kept so the failed record still shows the address
    // that was asked for.
    SetField(record.InputAddress, address.substr(0, kParsedAddressUnits));
    SetField(record.ErrorCode, u"D");
    return false;
  }
  return ParseAddressCore(*parser, address, record);
}

std::int32_t Result(bool found) { return found ? kSuccess : kFailure; }

std::int32_t ParseInto(std::u16string_view address, void* result) {
  ParseResult record;
  const bool found = Parse(address, record);
  // The whole record is copied whether the parse found a post code or not. A null result only
  // skips the copy, and the return value still reports the parse.
  if (result != nullptr) std::memcpy(result, &record, sizeof record);
  return Result(found);
}

std::int32_t SegmentsAnsi(std::u16string_view address, char* const (&outputs)[kSegmentCount]) {
  ParseResult record;
  const bool found = Parse(address, record);
  const auto segments = SegmentInfo(record);
  // Every ANSI segment is bounded by the common 1,023-byte limit, not by its segment width.
  for (std::size_t i = 0; i < kSegmentCount; ++i) AnsiOut(outputs[i], segments[i].text);
  return Result(found);
}

std::int32_t SegmentsWide(std::u16string_view address, char16_t* const (&outputs)[kSegmentCount]) {
  ParseResult record;
  const bool found = Parse(address, record);
  const auto segments = SegmentInfo(record);
  for (std::size_t i = 0; i < kSegmentCount; ++i) {
    WideOut(outputs[i], segments[i].text, segments[i].width);
  }
  return Result(found);
}

// The post code of a full parse of address, as ANSI text.
std::string ParsedPostCode(std::u16string_view address) {
  ParseResult record;
  // The found flag is ignored: whatever PostCode holds after the parse, possibly nothing, is the
  // answer.
  Parse(address, record);
  return cp::Utf16ToAnsi(FieldText(record.PostCode));
}

// The base name of a mapping code, through the base-name buffer as
// Kemu5GetBaseNameW answers it.
std::string BaseNameOf(std::string_view mappingCode) {
  AddressParser* parser = Current().get();
  // The post code itself is the mapping code here. Storing the name overwrites text that
  // Kemu5GetBaseNameW returned earlier.
  const std::string name = parser != nullptr ? parser->LookupBaseName(cp::AnsiToUtf16(mappingCode)) : std::string();
  return StoreText(Buffers().baseName, name);
}

const char* BasePostCode(std::u16string_view address) {
  auto& buffer = Buffers().routingText;
  // Cleared first so that an address without a post code answers "" and not the previous routing
  // text.
  StoreText(buffer, "");
  const std::string postCode = ParsedPostCode(address);
  if (postCode.empty()) return buffer;
  return StoreText(buffer, BasePostCodeText(BaseNameOf(postCode), postCode));
}

// Runs lookup on the current parser and stores its text in buffer; "" when
// there is no parser or the lookup fails.
template <std::size_t N, class Lookup>
const char* Answer(char (&buffer)[N], Lookup lookup) {
  // Cleared before the lookup and again on any exception, so a failing call never hands back the
  // previous call's text.
  StoreText(buffer, "");
  try {
    AddressParser* parser = Current().get();
    if (parser != nullptr) StoreText(buffer, lookup(*parser));
  } catch (...) {
    StoreText(buffer, "");
  }
  return buffer;
}

}  // namespace

extern "C" {

std::int32_t ConnectDatabase(const char* connectionText, const char* databaseKind) {
  try {
    if (Current() != nullptr) return kFailure;  // the current parser stays as it is
    // The parser is installed before ConnectAdo runs, so a failed or throwing connect still leaves
    // it in place. Every later connect or prepare is refused until a disconnect or close.
    Current() = std::make_unique<AddressParser>();
    return Result(Current()->ConnectAdo(AnsiIn(connectionText), AnsiIn(databaseKind)));
  } catch (...) {
    return kFailure;
  }
}

std::int32_t DisconnectDatabase() {
  try {
    if (Current() == nullptr) return kFailure;
    const bool closed = Current()->DisconnectAdo();
    // The parser is dropped whatever DisconnectAdo reports, and the return value only tells
    // whether it closed.
    Current().reset();
    return Result(closed);
  } catch (...) {
    // Even a throwing disconnect drops the parser, so a later connect or prepare can create a new
    // one.
    Current().reset();
    return kFailure;
  }
}

std::int32_t ParseAddress(const char* address, void* result) {
  try {
    // An exception before the copy leaves result unwritten, whereas a parse that finds no post
    // code still fills it.
    return ParseInto(AnsiIn(address), result);
  } catch (...) {
    return kFailure;
  }
}

std::int32_t ParseAddressRetSegmentInfo(const char* address, char* postCode, char* zipCode, char* cityName,
                                        char* cityAreaName, char* villageName, char* neighborNumber, char* roadName,
                                        char* sectionName, char* lane, char* alley, char* number, char* numberDash,
                                        char* floor, char* floorDash, char* reserved, char* errorCode) {
  try {
    // This order must match the one SegmentInfo fills, or each field would reach the wrong output.
    char* const outputs[kSegmentCount] = {postCode, zipCode,     cityName, cityAreaName, villageName, neighborNumber,
                                          roadName, sectionName, lane,     alley,        number,      numberDash,
                                          floor,    floorDash,   reserved, errorCode};
    return SegmentsAnsi(AnsiIn(address), outputs);
  } catch (...) {
    return kFailure;
  }
}

std::int32_t ParseAddressRetErrMsg(const char* address, char* postCode, char* zipCode, char* errorCode) {
  try {
    ParseResult record;
    const bool found = Parse(AnsiIn(address), record);
    AnsiOut(postCode, FieldText(record.PostCode));
    AnsiOut(zipCode, FieldText(record.ZipCode));
    AnsiOut(errorCode, FieldText(record.ErrorCode));
    return Result(found);
  } catch (...) {
    return kFailure;
  }
}

std::int32_t ParseAddressRetPostCode(const char* address, char* postCode, char* zipCode) {
  try {
    ParseResult record;
    const bool found = Parse(AnsiIn(address), record);
    AnsiOut(postCode, FieldText(record.PostCode));
    AnsiOut(zipCode, FieldText(record.ZipCode));
    return Result(found);
  } catch (...) {
    return kFailure;
  }
}

std::int32_t ParseString(const char* source, char* destination) {
  if (source == nullptr || destination == nullptr) return kFailure;
  // Needs no parser. At most 1,023 bytes of source are read even when no terminator comes, and
  // memmove lets source and destination overlap.
  const std::string_view text(source, strnlen(source, kAnsiOutputBytes - 1));
  const std::size_t n = AnsiPrefixLength(text, kAnsiOutputBytes - 1);
  std::memmove(destination, source, n);
  destination[n] = '\0';
  return kSuccess;
}

const char* Kemu5GetAddressDBVerW() {
  return Answer(Buffers().databaseVersion, [](AddressParser& p) { return p.GetDatabaseVersion(); });
}

const char* Kemu5DeliveryTimezoneW(const char* mappingCode, const char* timezoneCode) {
  // Both codes are converted inside the lambda, so a failed conversion is caught by Answer and
  // gives "".
  return Answer(Buffers().deliveryTimezone,
                [&](AddressParser& p) { return p.LookupDeliveryTimezone(AnsiIn(mappingCode), AnsiIn(timezoneCode)); });
}

const char* Kemu5GetBaseNameW(const char* mappingCode) {
  return Answer(Buffers().baseName, [&](AddressParser& p) { return p.LookupBaseName(AnsiIn(mappingCode)); });
}

const char* Kemu5GetLibVerW() {
  // The library's own version needs no parser: hosts read it before preparing.
  try {
    return StoreText(Buffers().libraryVersion, AddressParser::GetLibraryVersion());
  } catch (...) {
    return StoreText(Buffers().libraryVersion, "");
  }
}

const char* Kemu5GetBasePostCodeW(const char* address) {
  try {
    // The address is cut to 255 units before parsing, while the wide form is bounded only by the
    // 1,023 units WideIn scans.
    return BasePostCode(AnsiIn(address, kRoutingInputUnits));
  } catch (...) {
    return StoreText(Buffers().routingText, "");
  }
}

const char* Kemu5GetNoticePost() {
  return Answer(Buffers().noticeBoard, [](AddressParser& p) { return p.GetNoticeBoard(); });
}

std::int32_t Kemu5PrepareW(const char* databasePath, const char* logFolder, const char* logFileName) {
  try {
    if (Current() != nullptr) return kFailure;  // the current parser stays as it is
    Current() = std::make_unique<AddressParser>();
    // As with ConnectDatabase, a failed open leaves the new parser in place, and later prepares
    // fail until Kemu5CloseW.
    return Result(Current()->OpenAddressDatabase(AnsiIn(databasePath), AnsiIn(logFolder), AnsiIn(logFileName)));
  } catch (...) {
    return kFailure;
  }
}

std::int32_t Kemu5CloseW() {
  try {
    if (Current() == nullptr) return kFailure;
    // Success only means that a parser existed and that closing did not throw. The parser is
    // dropped in both cases.
    Current()->CloseAddressDatabase();
    Current().reset();
    return kSuccess;
  } catch (...) {
    Current().reset();
    return kFailure;
  }
}

const char* Kemu5GetBaseDistanceW(const char* mappingCode) {
  return Answer(Buffers().baseDistance, [&](AddressParser& p) { return p.LookupBaseDistance(AnsiIn(mappingCode)); });
}

const char* Kemu5GetDashPostCodeW(const char* address) {
  auto& buffer = Buffers().routingText;
  try {
    StoreText(buffer, "");
    const std::string postCode = ParsedPostCode(AnsiIn(address, kRoutingInputUnits));
    // A post code that is empty, or whose length is neither three nor five, gives "".
    const std::string text = DashPostCodeText(BaseNameOf(postCode), postCode);
    return StoreText(buffer, text);
  } catch (...) {
    return StoreText(buffer, "");
  }
}

const char* Kemu5IsSpecialZip(const char* zipCode) {
  try {
    AddressParser* parser = Current().get();
    // Without a parser the answer is "false", never "". Both answers are literals that no later
    // call overwrites.
    return parser != nullptr && parser->IsSpecialZip(AnsiIn(zipCode)) ? kTrue : kFalse;
  } catch (...) {
    return kFalse;
  }
}

std::int32_t ParseAddressUTF8(const char16_t* address, void* result) {
  try {
    return ParseInto(WideIn(address), result);
  } catch (...) {
    return kFailure;
  }
}

std::int32_t ParseAddressRetPostCodeUTF8(const char16_t* address, char16_t* postCode, char16_t* zipCode) {
  try {
    ParseResult record;
    const bool found = Parse(WideIn(address), record);
    // Each wide output is bounded by its record field's array length, not by one common limit as
    // on the ANSI side.
    WideOut(postCode, record.PostCode);
    WideOut(zipCode, record.ZipCode);
    return Result(found);
  } catch (...) {
    return kFailure;
  }
}

const char* Kemu5GetBasePostCodeWUTF8(const char16_t* address) {
  try {
    return BasePostCode(WideIn(address));
  } catch (...) {
    return StoreText(Buffers().routingText, "");
  }
}

std::int32_t ParseAddressRetErrMsgUTF8(const char16_t* address, char16_t* postCode, char16_t* zipCode,
                                       char16_t* errorCode) {
  try {
    ParseResult record;
    const bool found = Parse(WideIn(address), record);
    WideOut(postCode, record.PostCode);
    WideOut(zipCode, record.ZipCode);
    WideOut(errorCode, record.ErrorCode);
    return Result(found);
  } catch (...) {
    return kFailure;
  }
}

std::int32_t ParseAddressRetSegmentInfoUTF8(const char16_t* address, char16_t* postCode, char16_t* zipCode,
                                            char16_t* cityName, char16_t* cityAreaName, char16_t* villageName,
                                            char16_t* neighborNumber, char16_t* roadName, char16_t* sectionName,
                                            char16_t* lane, char16_t* alley, char16_t* number, char16_t* numberDash,
                                            char16_t* floor, char16_t* floorDash, char16_t* reserved,
                                            char16_t* errorCode) {
  try {
    // Same order as SegmentInfo, as in the ANSI form.
    char16_t* const outputs[kSegmentCount] = {
        postCode, zipCode, cityName, cityAreaName, villageName, neighborNumber, roadName, sectionName,
        lane,     alley,   number,   numberDash,   floor,       floorDash,      reserved, errorCode};
    return SegmentsWide(WideIn(address), outputs);
  } catch (...) {
    return kFailure;
  }
}

}  // extern "C"
